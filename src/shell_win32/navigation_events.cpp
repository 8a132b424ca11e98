/*
 * Turns the web view's events into verdicts and carries them out. guard_navigation registers the
 * callbacks; those for navigations and new windows read the address and whether the user started
 * it through read_request, ask the window policy, and let carry_out call the browser hook. A
 * refused navigation is cancelled on its event arguments, while new windows and downloads are
 * refused without regard to a verdict. The navigation and new-window callbacks share one constant
 * copy of the rules, which lives as long as they do.
 */
#include "shell_win32/navigation_events.h"

#include <iostream>
#include <memory>

#include "shell_win32/com_callback.h"
#include "shell_win32/com_text.h"
#include "window/navigation_policy.h"

namespace velmoran::shell_win32 {
namespace {

using window::NavigationVerdict;

// Carries out a verdict: whether the view may go on.
bool carry_out(NavigationVerdict verdict, const std::string& uri, const NavigationRules& rules) {
  // With no browser hook set, the address is dropped; the view still stays where it is, because
  // this verdict is not `follow`.
  if (verdict == NavigationVerdict::open_in_browser && rules.open_in_browser) rules.open_in_browser(uri);
  return verdict == NavigationVerdict::follow;
}

// A template because navigation and new-window arguments are separate COM interfaces that offer
// the same two getters. On failure `uri` may already be filled while `user_gesture` is not, so
// callers must check the result before using either.
template <typename Args>
HRESULT read_request(Args* args, std::string& uri, bool& user_gesture) {
  LPWSTR text = nullptr;
  if (HRESULT got = args->get_Uri(&text); FAILED(got)) return got;
  uri = take_text(text);
  BOOL user = FALSE;
  if (HRESULT got = args->get_IsUserInitiated(&user); FAILED(got)) return got;
  user_gesture = user != FALSE;
  return S_OK;
}

}  // namespace

HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, const NavigationRules& rules) {
  std::string uri;
  bool user_gesture = false;
  // What cannot be read is not followed.
  if (FAILED(read_request(args, uri, user_gesture))) return args->put_Cancel(TRUE);
  const NavigationVerdict verdict = window::decide_top_frame_navigation(uri, user_gesture, rules.local_origins);
  // Returning S_OK without touching the arguments lets the navigation go on; stopping it takes an
  // explicit put_Cancel.
  return carry_out(verdict, uri, rules) ? S_OK : args->put_Cancel(TRUE);
}

HRESULT on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, const NavigationRules& rules) {
  std::string uri;
  bool user_gesture = false;
  if (FAILED(read_request(args, uri, user_gesture))) return args->put_Cancel(TRUE);
  // The kind is derived from the gesture alone: a frame the user sends elsewhere counts as a
  // clicked link, one moved by a script without a gesture as `other`.
  const window::NavigationRequest request{
      .uri = uri,
      .kind = user_gesture ? window::NavigationKind::link_clicked : window::NavigationKind::other,
      .user_gesture = user_gesture,
  };
  return carry_out(window::decide_navigation(request, rules.local_origins), uri, rules) ? S_OK
                                                                                          : args->put_Cancel(TRUE);
}

HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args, const NavigationRules& rules) {
  // Handled without a new view given: no window opens, whatever the verdict.
  const HRESULT handled = args->put_Handled(TRUE);
  std::string uri;
  bool user_gesture = false;
  // The request is already marked handled, so an unreadable one needs no further refusal.
  if (FAILED(read_request(args, uri, user_gesture))) return handled;
  const window::NavigationRequest request{.uri = uri, .user_gesture = user_gesture, .new_window = true};
  // The returned bool is ignored on purpose: even `follow` opens nothing here, and what matters is
  // the possible call to the browser.
  carry_out(window::decide_navigation(request, rules.local_origins), uri, rules);
  return handled;
}

HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  LPWSTR path = nullptr;
  // A path that cannot be read becomes an empty string, which the log line words as "a download";
  // the refusal below does not depend on it.
  const std::string file = SUCCEEDED(args->get_ResultFilePath(&path)) ? take_text(path) : std::string();
  std::cerr << "velmoran: refused to save " << (file.empty() ? std::string("a download") : file) << '\n';
  // Handled keeps the runtime's own download dialog away; Cancel is what stops the transfer.
  args->put_Handled(TRUE);
  return args->put_Cancel(TRUE);
}

HRESULT guard_navigation(ICoreWebView2* view, NavigationRules rules) {
  // Shared, since the callbacks run long after this function and its `rules` argument are gone.
  auto shared = std::make_shared<const NavigationRules>(std::move(rules));
  EventRegistrationToken token{};
  auto* top = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [shared](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args, *shared);
      });
  HRESULT result = view->add_NavigationStarting(top, &token);
  // Gives up this function's own reference whether or not the registration worked; a registered
  // handler is kept by the view.
  top->Release();
  if (FAILED(result)) return result;
  auto* frames = make_callback<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [shared](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_frame_navigation_starting(args, *shared);
      });
  result = view->add_FrameNavigationStarting(frames, &token);
  frames->Release();
  if (FAILED(result)) return result;
  auto* windows = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [shared](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window_requested(args, *shared);
      });
  result = view->add_NewWindowRequested(windows, &token);
  windows->Release();
  if (FAILED(result)) return result;
  // Nothing the page does saves a file (a link with a download attribute, say).
  auto downloads = query<ICoreWebView2_4>(view, IID_ICoreWebView2_4);
  if (!downloads) return S_OK;
  auto* saving = make_callback<ICoreWebView2DownloadStartingEventHandler>(
      IID_ICoreWebView2DownloadStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return on_download_starting(args); });
  result = downloads->add_DownloadStarting(saving, &token);
  saving->Release();
  return result;
}

}  // namespace velmoran::shell_win32
