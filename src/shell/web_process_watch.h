#pragma once
// When the web view's process dies the window would freeze on its last frame.
// The first death reloads the page; a death within a minute of an earlier one
// shows the built-in page that says what happened, in the window's own frame
// with a working title bar; a process that keeps dying is left alone, and a
// native message with a Quit button stands in for the page's title bar, the
// frameless window's only controls.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "window/web_process_deaths.h"

namespace velmoran::shell {

using window::Recovery;
using window::WebProcessDeaths;

// Why the process ended, as the log and the built-in page say it.
std::string_view termination_reason_text(WebKitWebProcessTerminationReason reason);

class WebProcessWatch {
 public:
  // `start_url`: the page to reload; `style_sheet_path`: the page's style sheet on
  // the application scheme (empty when there is none), used by the built-in page.
  WebProcessWatch(WebKitWebView* view, std::string start_url, std::string style_sheet_path);
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;

 private:
  void on_terminated(WebKitWebProcessTerminationReason reason);
  void offer_quit(std::string_view why);

  WebKitWebView* view_;
  std::string start_url_;
  std::string style_sheet_path_;
  WebProcessDeaths deaths_;
  GtkWidget* quit_message_ = nullptr;
};

}  // namespace velmoran::shell
