#pragma once
// The hand-off for a copy installed by the system's package tool: the verified
// package goes to that tool (directly for the administrator, else through pkexec,
// which asks for the password), and when it has installed it the new version is
// started in this one's place. A cancelled prompt or a failing tool leaves the
// program running and the installed version untouched.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "platform/run_process.h"
#include "updater/handoff/installer_handoff.h"
#include "updater/offered_update.h"

namespace velmoran::updater {

enum class PackageFormat { Deb, Rpm };

// A Debian package is an ar archive whose first member is debian-binary; an RPM
// package starts with its lead's magic. Anything else is refused.
Result<void> recognise_package(PackageFormat format, std::string_view bytes);

// The system's package tool as it is run: an argument vector, never a shell line.
struct PackageToolCommand {
  std::string program;            // an absolute path
  std::vector<std::string> args;  // without argv[0]
  std::string tool;               // the package tool's name, for failure texts
  bool through_pkexec = false;
};

inline constexpr const char* kPkexec = "/usr/bin/pkexec";
inline constexpr const char* kCancelledText = "the installation was cancelled";

// The command that installs the package file `package` (an absolute path) together
// with any dependencies it newly needs: apt-get for a Debian package; dnf, zypper
// or yum for an RPM, whichever is there. `as_root`: run it directly, else through
// pkexec. `available` tells whether an executable is at a path.
Result<PackageToolCommand> package_install_command(PackageFormat format, const std::string& package, bool as_root,
                                                   const std::function<bool(const std::string&)>& available);

// The last line of a tool's output that is not blank, trimmed and cut to a
// readable length.
std::string last_output_line(std::string_view output);

// What the end of the tool means: nothing when it succeeded; "the installation was
// cancelled" when the password prompt was dismissed; else the exit status (or the
// signal) and the tool's last line of output.
Result<void> package_tool_verdict(const PackageToolCommand& command, const platform::ProcessOutcome& outcome);

// What the package hand-off needs of the system; tests give stand-ins.
struct PackageHost {
  bool running_as_root = false;
  std::function<bool(const std::string& path)> available;
  std::function<Result<platform::ProcessOutcome>(const std::string& program, const std::vector<std::string>& args)>
      run_tool;
};

// The system's own: the effective user, executables on disk, the real process start.
PackageHost system_package_host();

// Recognises and writes the package to a private temporary folder, runs the tool
// and waits for it, removes the copy, and on success cleans up, starts the newly
// installed `executable` with the program's arguments (when restart after install
// is on) and ends with 0. Returns only with an error; the program then runs on.
Result<void> hand_off_package(PackageFormat format, const OfferedUpdate& update, std::string_view bytes,
                              const std::filesystem::path& executable, const PackageHost& host,
                              const ProcessExit& exit);

}  // namespace velmoran::updater
