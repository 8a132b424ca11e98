#include "platform/browser_opener.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

Result<void> open_in_browser(const std::string& address) {
  // The shell's "open" action on the address: the user's default browser.
  const std::wstring target = widen(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&info)) return fail(windows_error_text(::GetLastError()));
  return {};
}

}  // namespace velmoran::platform
