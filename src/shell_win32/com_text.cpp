/*
 * Converts a task-allocated UTF-16 string to UTF-8 and frees it; callers must not touch the
 * pointer afterwards.
 */
#include "shell_win32/com_text.h"

#include <objbase.h>

#include "platform/wide_text.win32.h"

namespace velmoran::shell_win32 {

std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string narrow = platform::narrow(text);
  ::CoTaskMemFree(text);
  return narrow;
}

}  // namespace velmoran::shell_win32
