#include "platform/held_file.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

Result<HeldFile> HeldFile::hold(const std::filesystem::path& path, std::string_view expected) {
  // Others may read, nothing more: no writing, no renaming, no deleting while this
  // handle is open. A link at the path is opened as itself and refused.
  OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
  if (!file) return fail(windows_error_text(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return fail(windows_error_text(::GetLastError()));
  const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || size != expected.size())
    return fail(changed_on_disk_text(path));
  char buffer[64 * 1024];
  std::size_t done = 0;
  while (true) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail(windows_error_text(::GetLastError()));
    if (got == 0) break;
    if (got > expected.size() - done || std::memcmp(buffer, expected.data() + done, got) != 0)
      return fail(changed_on_disk_text(path));
    done += got;
  }
  if (done != expected.size()) return fail(changed_on_disk_text(path));
  return HeldFile(reinterpret_cast<std::intptr_t>(file.release()));
}

void HeldFile::release() {
  if (std::exchange(open_, false)) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace velmoran::platform
