#include "platform/shell_open.h"

namespace velmoran::platform {

// A Windows installer is started by the Windows shell alone.
std::optional<int> open_with_shell(const std::string&, const std::string&, const HeldFile*) { return 31; }

}  // namespace velmoran::platform
