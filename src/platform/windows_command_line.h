#pragma once
// The command line of a Windows program: the arguments written so that the
// system's own splitting gives them back one by one. Plain text logic, so both
// systems build and test it; the Windows process start and the installer
// hand-off write their command lines with it.
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::platform {

// The usual Windows quoting of one argument: in double quotes when empty or holding
// a space, a tab or a slash; backslashes are doubled before a double quote and
// before the closing quote, and a double quote inside is preceded by a backslash.
std::string quote_windows_argument(std::string_view arg);

// The program (in double quotes, as the system reads a program's path: without
// escapes) followed by each argument quoted as above, joined with single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace velmoran::platform
