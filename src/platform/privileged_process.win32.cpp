#include "platform/privileged_process.h"

#include <windows.h>

#include <vector>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {

void shed_inherited_state() {
  // Every inherited variable goes; new files take their folder's access list, so
  // there is no creation mask to narrow; a closed console or Ctrl+C does not end
  // the process half way.
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    std::vector<std::wstring> names;
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\..." keep the drives' current folders.
      if (const auto eq = text.find(L'=', 1); eq != std::wstring_view::npos && text[0] != L'=')
        names.emplace_back(text.substr(0, eq));
    }
    ::FreeEnvironmentStringsW(block);
    for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  ::SetConsoleCtrlHandler(nullptr, TRUE);
}

Result<std::string> read_standard_input(std::size_t limit, const std::string& limit_text) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string bytes;
  if (!input || input == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(input, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return bytes;
      return fail(windows_error_text(error));
    }
    if (n == 0) return bytes;
    if (bytes.size() + n > limit) return fail(limit_text);
    bytes.append(buffer, n);
  }
}

}  // namespace velmoran::platform
