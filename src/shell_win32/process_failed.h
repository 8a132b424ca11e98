#pragma once
// When a process of the web view fails. The page's own process: the page loads
// again, as on Linux, until it keeps dying within a minute; then, as when the
// browser process itself is gone, `give_up` tells the user and ends the program.
// The helper processes (graphics, utilities) the runtime brings back itself.
#include <functional>
#include <memory>
#include <string>

#include "WebView2.h"
#include "window/web_process_deaths.h"

namespace velmoran::shell_win32 {

struct ProcessWatch {
  std::string start_url;
  std::function<void()> give_up;
  window::WebProcessDeaths deaths;
};

HRESULT watch_web_processes(ICoreWebView2* view, std::shared_ptr<ProcessWatch> watch);

// The answer to one failure.
HRESULT on_process_failed(ICoreWebView2* view, ICoreWebView2ProcessFailedEventArgs* args, ProcessWatch& watch);

}  // namespace velmoran::shell_win32
