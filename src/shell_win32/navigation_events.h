#pragma once
// Keeps the web view on the application's own pages: a navigation of the top
// frame to any other address is cancelled, and a web address the user clicked
// goes to the default browser instead; frames follow the portable rules; the
// view never opens a window of its own, and never saves a file.
#include <functional>
#include <string>
#include <vector>

#include "WebView2.h"

namespace velmoran::shell_win32 {

struct NavigationRules {
  std::vector<std::string> local_origins;
  // Hands a checked web address to the default browser.
  std::function<void(const std::string&)> open_in_browser;
};

// Installs the handlers for the top frame, the frames and new windows.
HRESULT guard_navigation(ICoreWebView2* view, NavigationRules rules);

// The answers to one event each.
HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, const NavigationRules& rules);
HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, const NavigationRules& rules);
HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args, const NavigationRules& rules);
HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);

}  // namespace velmoran::shell_win32
