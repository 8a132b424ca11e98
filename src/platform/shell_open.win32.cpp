#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

std::optional<int> open_with_shell(const std::string& program, const std::string& parameters) {
  const std::wstring file = widen(program);
  const std::wstring arguments = widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Started before the call returns (the program ends right after), with no
  // message box of the shell's own.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return std::nullopt;
  // On failure the shell leaves its error code (at most 32) in hInstApp.
  const auto code = static_cast<int>(reinterpret_cast<std::intptr_t>(info.hInstApp));
  return code > 0 && code <= 32 ? code : static_cast<int>(::GetLastError());
}

}  // namespace velmoran::platform
