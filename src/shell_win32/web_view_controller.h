#pragma once
// The web view itself, made by the runtime's environment inside the window.
#include <windows.h>

#include "WebView2.h"
#include "lib/result.h"
#include "shell_win32/com_callback.h"

namespace velmoran::shell_win32 {

// Asks for the view and waits for it, serving window messages meanwhile. The
// error says why ("the web view could not be created: ...").
Result<ComRef<ICoreWebView2Controller>> create_controller(ICoreWebView2Environment* environment, HWND window);

}  // namespace velmoran::shell_win32
