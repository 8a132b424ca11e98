#pragma once
// Texts the web view hands out (UTF-16, allocated with the task allocator) as the
// program's UTF-8.
#include <windows.h>

#include <string>

namespace velmoran::shell_win32 {

// Takes over `text`, frees it, and returns it as UTF-8 (empty for null).
std::string take_text(LPWSTR text);

}  // namespace velmoran::shell_win32
