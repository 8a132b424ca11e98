#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

// A copy of the hold inside the started program, closed by the system when that
// program ends. A program the shell started elevated refuses it: the hold then
// ends with this process.
void hand_hold_to(HANDLE process, const HeldFile& installer) {
  for (auto handle : installer.native_handles()) {
    HANDLE copy = nullptr;
    (void)::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(handle), process, &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
  }
}

}  // namespace

std::optional<int> open_with_shell(const std::string& program, const std::string& parameters,
                                   const HeldFile* installer) {
  const std::wstring file = widen(program);
  const std::wstring arguments = widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Started before the call returns (the program ends right after), with no
  // message box of the shell's own; the started program's handle comes back.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) {
    OwnedHandle process(info.hProcess);
    if (process && installer) hand_hold_to(process.get(), *installer);
    return std::nullopt;
  }
  // On failure the shell leaves its error code (at most 32) in hInstApp.
  const auto code = static_cast<int>(reinterpret_cast<std::intptr_t>(info.hInstApp));
  return code > 0 && code <= 32 ? code : static_cast<int>(::GetLastError());
}

}  // namespace velmoran::platform
