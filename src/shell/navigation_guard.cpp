#include "shell/navigation_guard.h"

#include <iostream>

#include "platform/browser_opener.h"
#include "window/navigation_policy.h"

namespace velmoran::shell {

// The window's portable rules.
using namespace velmoran::window;

namespace {

NavigationKind kind_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::link_clicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationKind::form_submitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationKind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationKind::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::form_resubmitted;
    default: return NavigationKind::other;
  }
}

void open_in_browser(const std::string& address) {
  if (auto opened = platform::open_in_browser(address); !opened)
    std::cerr << "velmoran: cannot open " << address << " in the browser: " << opened.error() << '\n';
}

// A response the view can show where it is: not one that asks to be saved, nor
// one of a type the view cannot show (which it would otherwise save).
bool shows_in_place(WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_mime_type_supported(response)) return false;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(response));
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return !disposition || !is_attachment(disposition);
}

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, std::vector<std::string> local_origins, std::string start_url)
    : view_(view), local_origins_(std::move(local_origins)), start_url_(std::move(start_url)) {
  policy_id_ = g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // window.open asks for a window here rather than through the policy: the view
  // makes no window of its own, and a web address opened from a click goes to
  // the browser.
  create_id_ = g_signal_connect(view_, "create",
                                G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                                  static_cast<NavigationGuard*>(self)->follow(action, true);
                                  return nullptr;
                                }),
                                this);
  // What asks no policy question (about:blank) is stopped as it starts; should a
  // foreign page commit all the same, the start page replaces it.
  load_id_ = g_signal_connect(view_, "load-changed",
                              G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                                static_cast<NavigationGuard*>(self)->on_load_changed(view, event);
                              }),
                              this);
  // Nothing the page does saves a file: a download the view starts all the same
  // (a link with a download attribute, say) ends before it writes anything.
  context_ = webkit_web_view_get_context(view_);
  download_id_ = g_signal_connect(context_, "download-started",
                                  G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                                    WebKitURIRequest* request = webkit_download_get_request(download);
                                    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                                    std::cerr << "velmoran: refused to save " << (uri ? uri : "a download") << '\n';
                                    webkit_download_cancel(download);
                                  }),
                                  nullptr);
  // A refused or failed load of the top frame leaves the page as it is: no
  // error page of the web view's own replaces it.
  failed_id_ = g_signal_connect(view_, "load-failed",
                                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
                                  std::cerr << "velmoran: the page did not leave for " << (uri ? uri : "")
                                            << ": " << (error ? error->message : "") << '\n';
                                  return TRUE;
                                }),
                                nullptr);
}

NavigationGuard::~NavigationGuard() {
  g_signal_handler_disconnect(view_, policy_id_);
  g_signal_handler_disconnect(view_, create_id_);
  g_signal_handler_disconnect(view_, failed_id_);
  g_signal_handler_disconnect(view_, load_id_);
  g_signal_handler_disconnect(context_, download_id_);
}

void NavigationGuard::on_load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (top_frame_page_allowed(address, local_origins_)) return;
  if (event == WEBKIT_LOAD_STARTED) {
    webkit_web_view_stop_loading(view);
    return;
  }
  std::cerr << "velmoran: the window showed " << address << "; loading the start page again\n";
  webkit_web_view_load_uri(view, start_url_.c_str());
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<NavigationGuard*>(self)->decide(decision, type);
}

bool NavigationGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Decided here for every frame: the view's own answer would save an
    // attachment in a sub-frame to the Downloads folder without asking.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const bool shown = shows_in_place(response) &&
                       (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
                        top_frame_page_allowed(uri ? uri : "", local_origins_));
    if (shown)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return true;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  if (follow(webkit_navigation_policy_decision_get_navigation_action(navigation),
             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return true;
}

bool NavigationGuard::follow(WebKitNavigationAction* action, bool new_window) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  const NavigationRequest request{
      .uri = address,
      .kind = kind_of(webkit_navigation_action_get_navigation_type(action)),
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
      .new_window = new_window,
  };
  switch (decide_navigation(request, local_origins_)) {
    case NavigationVerdict::follow:
      return true;
    case NavigationVerdict::open_in_browser:
      open_in_browser(address);
      return false;
    case NavigationVerdict::refuse:
      return false;
  }
  return false;
}

}  // namespace velmoran::shell
