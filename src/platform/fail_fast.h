#pragma once
#include <source_location>
#include <string>
#include <string_view>

namespace velmoran::platform {

// Ends the process at once for an unrecoverable error: the message and where it
// happened go to the standard error stream, then the process aborts without
// unwinding, running destructors or at-exit handlers.
[[noreturn]] void fail_fast(std::string_view message,
                            std::source_location where = std::source_location::current());

// The text fail_fast writes: the message, then "  at FILE:LINE", each on a line.
std::string fail_fast_text(std::string_view message, std::source_location where);

}  // namespace velmoran::platform
