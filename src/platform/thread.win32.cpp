#include "platform/thread.h"

#include <windows.h>

#include <memory>

#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

DWORD WINAPI thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Named for debuggers where the system has names for threads (Windows 10 on).
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
    if (auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription"))))
      set(::GetCurrentThread(), widen(start->name).c_str());
  }
  start->body();
  return 0;
}

}  // namespace

Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> body) {
  auto* start = new ThreadStart{name, std::move(body)};
  // Reserved, not committed: the stack grows into the reservation as it is used.
  OwnedHandle thread(::CreateThread(nullptr, stack_bytes, &thread_main, start, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                    nullptr));
  if (!thread) {
    const DWORD error = ::GetLastError();
    delete start;
    return fail(windows_error_text(error));
  }
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace velmoran::platform
