#include "platform/held_file.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

// Checks that `file` holds exactly `expected`, reading it from its start.
Result<bool> holds_exactly(HANDLE file, std::string_view expected) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return fail(windows_error_text(::GetLastError()));
  const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || size != expected.size())
    return false;
  char buffer[64 * 1024];
  std::size_t done = 0;
  while (true) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return fail(windows_error_text(::GetLastError()));
    if (got == 0) break;
    if (got > expected.size() - done || std::memcmp(buffer, expected.data() + done, got) != 0) return false;
    done += got;
  }
  return done == expected.size();
}

}  // namespace

Result<HeldFile> HeldFile::hold(const std::filesystem::path& path, std::string_view expected) {
  // Others may read the file, nothing more: no writing, renaming or deleting while
  // this handle is open. A link at the path is opened as itself and refused.
  OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr));
  if (!file) return fail(windows_error_text(::GetLastError()));
  HeldFile held(std::vector<std::intptr_t>{reinterpret_cast<std::intptr_t>(file.release())});
  // Each folder on the path stays where it is: no one may rename or delete it
  // (others keep every other use of it), so the path keeps naming this file.
  // A folder this user may not open is one this user cannot move either.
  for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) held.handles_.push_back(reinterpret_cast<std::intptr_t>(handle));
    if (folder == folder.root_path()) break;
  }
  auto holds = holds_exactly(reinterpret_cast<HANDLE>(held.handles_.front()), expected);
  if (!holds) return std::move(holds).take_error();
  if (!*holds) return fail(changed_on_disk_text(path));
  return held;
}

void HeldFile::release() {
  for (auto handle : std::exchange(handles_, {})) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace velmoran::platform
