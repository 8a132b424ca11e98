#include "shell/navigation_guard.h"

#include <iostream>

#include "platform/browser_opener.h"
#include "shell/navigation_policy.h"

namespace velmoran::shell {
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

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, std::vector<std::string> local_origins)
    : view_(view), local_origins_(std::move(local_origins)) {
  policy_id_ = g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Whatever got past the policy, the view makes no window of its own.
  create_id_ = g_signal_connect(view_, "create",
                                G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                                  return nullptr;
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
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  return static_cast<NavigationGuard*>(self)->decide(decision, type);
}

bool NavigationGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (top_frame_page_allowed(uri ? uri : "", local_origins_)) return false;
    webkit_policy_decision_ignore(decision);
    return true;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri ? uri : "";
  const NavigationRequest request{
      .uri = address,
      .kind = kind_of(webkit_navigation_action_get_navigation_type(action)),
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
  };
  switch (decide_navigation(request, local_origins_)) {
    case NavigationVerdict::follow:
      webkit_policy_decision_use(decision);
      return true;
    case NavigationVerdict::open_in_browser:
      webkit_policy_decision_ignore(decision);
      open_in_browser(address);
      return true;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      return true;
  }
  return false;
}

}  // namespace velmoran::shell
