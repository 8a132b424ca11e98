#include "shell_win32/web_view_controller.h"

#include <memory>

#include "shell_win32/web_view_environment.h"

namespace velmoran::shell_win32 {

Result<ComRef<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment* environment, HWND window) {
  struct Answer {
    bool done = false;
    HRESULT result = E_FAIL;
    ComRef<ICoreWebView2Controller> controller;
  };
  auto answer = std::make_shared<Answer>();
  const DWORD thread = ::GetCurrentThreadId();
  auto* handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [answer, thread](HRESULT result, ICoreWebView2Controller* controller) {
        answer->result = result;
        if (SUCCEEDED(result) && controller) {
          controller->AddRef();
          answer->controller = ComRef<ICoreWebView2Controller>(controller);
        }
        answer->done = true;
        // Wakes the wait below, which may be asleep in GetMessage.
        ::PostThreadMessageW(thread, WM_NULL, 0, 0);
        return S_OK;
      });
  const HRESULT started = environment->CreateCoreWebView2Controller(window, handler);
  handler->Release();
  if (FAILED(started)) return fail("the web view could not be created: " + hresult_text(started));
  MSG message;
  while (!answer->done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  const HRESULT result = answer->done ? answer->result : E_ABORT;
  if (FAILED(result) || !answer->controller) return fail("the web view could not be created: " + hresult_text(result));
  return answer->controller;
}

}  // namespace velmoran::shell_win32
