#pragma once
// When a process of the web view fails. The page's own process, as on Linux: the
// first death loads the page again; one within a minute of an earlier one shows
// the built-in page that says what happened; one that keeps dying, like the
// browser process itself gone, leaves it to `give_up` to tell the user and end.
// The helper processes (graphics, utilities) the runtime brings back itself.
#include <functional>
#include <memory>
#include <string>

#include "WebView2.h"
#include "shell_win32/scheme_requests.h"
#include "window/web_process_deaths.h"

namespace velmoran::shell_win32 {

struct ProcessWatch {
  std::string start_url;
  std::function<void()> give_up;
  // Where the built-in page goes, and the page's style sheet it borrows.
  std::shared_ptr<StandInPage> stand_in;
  std::string style_sheet_path;
  window::WebProcessDeaths deaths;
};

HRESULT watch_web_processes(ICoreWebView2* view, std::shared_ptr<ProcessWatch> watch);

// The answer to one failure.
HRESULT on_process_failed(ICoreWebView2* view, ICoreWebView2ProcessFailedEventArgs* args, ProcessWatch& watch);

}  // namespace velmoran::shell_win32
