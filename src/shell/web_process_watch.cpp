#include "shell/web_process_watch.h"

#include <iostream>

#include "shell/stopped_page.h"

namespace velmoran::shell {

Recovery WebProcessDeaths::record(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  recent_.push_back(now);
  if (recent_.size() == 1) return Recovery::reload_page;
  if (recent_.size() <= kMostInWindow) return Recovery::show_stopped_page;
  recent_.pop_front();  // keeps the count bounded while it keeps dying
  return Recovery::give_up;
}

std::string_view termination_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
  }
  return "ended";
}

WebProcessWatch::WebProcessWatch(WebKitWebView* view, std::string start_url, std::string style_sheet_path)
    : view_(view), start_url_(std::move(start_url)), style_sheet_path_(std::move(style_sheet_path)) {
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     static_cast<WebProcessWatch*>(self)->on_terminated(reason);
                   }),
                   this);
}

void WebProcessWatch::on_terminated(WebKitWebProcessTerminationReason reason) {
  const std::string_view why = termination_reason_text(reason);
  switch (deaths_.record(WebProcessDeaths::Clock::now())) {
    case Recovery::reload_page:
      std::cerr << "velmoran: the page's web process " << why << "; reloading the page\n";
      webkit_web_view_load_uri(view_, start_url_.c_str());
      return;
    case Recovery::show_stopped_page: {
      std::cerr << "velmoran: the page's web process " << why
                << " again within a minute; showing the built-in page\n";
      // Served as the application's own page, so it gets the bridge and its title
      // bar works; its reload button loads the start page again.
      const std::string html = stopped_page_html(why, style_sheet_path_, start_url_);
      webkit_web_view_load_alternate_html(view_, html.c_str(), start_url_.c_str(), start_url_.c_str());
      return;
    }
    case Recovery::give_up:
      std::cerr << "velmoran: the page's web process " << why
                << " again; it keeps ending, so the window is left as it is\n";
      return;
  }
}

}  // namespace velmoran::shell
