#include "platform/fail_fast.h"

#include <windows.h>

#include <string>

namespace velmoran::platform {

void fail_fast(std::string_view message, std::source_location where) {
  const std::string text = fail_fast_text(message, where);
  // Straight to the handle: nothing is buffered that the fail-fast could lose. A
  // graphical program has no standard error unless its starter redirected it.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error && error != INVALID_HANDLE_VALUE) {
    for (std::size_t done = 0; done < text.size();) {
      DWORD written = 0;
      if (!::WriteFile(error, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
          written == 0)
        break;
      done += written;
    }
  }
  // A fatal application exit, reported as a stack buffer overrun: no handler,
  // destructor or at-exit function runs.
  EXCEPTION_RECORD record{};
  record.ExceptionCode = STATUS_STACK_BUFFER_OVERRUN;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.NumberParameters = 1;
  record.ExceptionInformation[0] = 7;  // FAST_FAIL_FATAL_APP_EXIT
  ::RaiseFailFastException(&record, nullptr, FAIL_FAST_GENERATE_EXCEPTION_ADDRESS);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
  for (;;) ::Sleep(INFINITE);
}

}  // namespace velmoran::platform
