#include "platform/process_identity.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

Result<std::filesystem::path> own_executable_path() {
  // The system's own record of the running module; the buffer grows until the
  // whole path fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return fail(windows_error_text(::GetLastError()));
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return fail(windows_error_text(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(buffer.size() * 2);
  }
}

// An AppImage exists on Linux only.
std::optional<std::filesystem::path> appimage_file() { return std::nullopt; }

std::vector<std::string> program_arguments() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!words) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(words[i]));
  ::LocalFree(words);
  return args;
}

}  // namespace velmoran::platform
