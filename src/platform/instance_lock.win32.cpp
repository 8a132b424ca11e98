#include "platform/instance_lock.h"

#include <windows.h>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

Result<std::optional<InstanceLock>> InstanceLock::try_take(const std::filesystem::path& file) {
  // Opened with no sharing: a second process's open fails until the first handle
  // closes, which the system does when the process ends. A reparse point by the
  // name is opened as itself, never followed; the handle is not inherited.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return std::optional<InstanceLock>();
    return fail("cannot open " + narrow(file.wstring()) + ": " + windows_error_text(error));
  }
  OwnedHandle owned(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return fail(narrow(file.wstring()) + " is not a regular file");
  return std::optional<InstanceLock>(InstanceLock(reinterpret_cast<std::intptr_t>(owned.release())));
}

void InstanceLock::release() {
  if (handle_ == -1) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace velmoran::platform
