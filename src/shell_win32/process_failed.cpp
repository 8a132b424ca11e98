/*
 * Picks an answer to a failed web view process. Failures of the page's process are counted in the
 * watch, whose verdict is to load the start address again, to load it with a built-in page
 * waiting, or to give up. Both loads end in the same Navigate call. The registered callback shares
 * the watch, so the count carries over between failures.
 */
#include "shell_win32/process_failed.h"

#include <iostream>

#include "platform/wide_text.win32.h"
#include "shell_win32/com_callback.h"
#include "window/stopped_page.h"

namespace velmoran::shell_win32 {

HRESULT on_process_failed(ICoreWebView2* view, ICoreWebView2ProcessFailedEventArgs* args, ProcessWatch& watch) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (HRESULT got = args->get_ProcessFailedKind(&kind); FAILED(got)) return got;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    std::cerr << "velmoran: the web view's browser process ended\n";
    if (watch.give_up) watch.give_up();
    return S_OK;
  }
  // Other kinds return before `record`, so they do not count towards giving up.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
      kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
    return S_OK;
  const std::string_view why =
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE ? "stopped answering" : "ended";
  // A process that hangs is recorded just like one that ended; only the wording differs.
  switch (watch.deaths.record(window::WebProcessDeaths::Clock::now())) {
    case window::Recovery::reload_page:
      std::cerr << "velmoran: the page's web process " << why << "; loading the page again\n";
      break;
    case window::Recovery::show_stopped_page:
      std::cerr << "velmoran: the page's web process " << why << " again within a minute; showing the built-in page\n";
      if (watch.stand_in)
        watch.stand_in->html =
            window::stopped_page_html(why, watch.deaths.count(), watch.style_sheet_path, watch.start_url);
      break;
    case window::Recovery::give_up:
      std::cerr << "velmoran: the page's web process keeps ending; giving up\n";
      if (watch.give_up) watch.give_up();
      return S_OK;
  }
  return view->Navigate(platform::widen(watch.start_url).c_str());
}

HRESULT watch_web_processes(ICoreWebView2* view, std::shared_ptr<ProcessWatch> watch) {
  auto* handler = make_callback<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler,
      [watch](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
        return on_process_failed(sender, args, *watch);
      });
  EventRegistrationToken token{};
  const HRESULT registered = view->add_ProcessFailed(handler, &token);
  handler->Release();
  return registered;
}

}  // namespace velmoran::shell_win32
