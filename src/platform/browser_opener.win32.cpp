#include "platform/browser_opener.h"

#include "platform/shell_open.h"
#include "platform/wide_text.win32.h"

namespace velmoran::platform {

Result<void> open_in_browser(const std::string& address) {
  // The shell's "open" action on the address: the user's default browser.
  if (auto code = open_with_shell(address, "")) return fail(windows_error_text(static_cast<DWORD>(*code)));
  return {};
}

}  // namespace velmoran::platform
