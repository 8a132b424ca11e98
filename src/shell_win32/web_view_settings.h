#pragma once
// The web view's settings: an application's page, not a browser's. Scripts and
// the message channel on; the status bar, zoom, host objects and (outside a
// development build) the developer tools and the browser's own accelerator keys
// off; the default menus stay, for the edit items that the menu filter keeps.
#include "WebView2.h"
#include "config/config.h"

namespace velmoran::shell_win32 {

struct WebViewSettings {
  bool development = false;  // the developer tools and their keys
  bool zoom = false;         // zoom by keyboard and wheel
};

HRESULT apply_settings(ICoreWebView2Settings* settings, const WebViewSettings& wanted);

// The colour the view shows before and under the page.
HRESULT apply_background(ICoreWebView2Controller* controller, const config::Rgba& colour);

}  // namespace velmoran::shell_win32
