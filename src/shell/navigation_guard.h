#pragma once
// Keeps the web view on the application's own pages: answers the view's policy
// questions with the navigation policy, hands clicked web links to the default
// browser, never lets the view open a window, and never lets it save a file.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace velmoran::shell {

class NavigationGuard {
 public:
  NavigationGuard(WebKitWebView* view, std::vector<std::string> local_origins, std::string start_url);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // Whether the view may follow the action; hands web links to the browser.
  bool follow(WebKitNavigationAction* action, bool new_window);
  void on_load_changed(WebKitWebView* view, WebKitLoadEvent event);

  WebKitWebView* view_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> local_origins_;
  std::string start_url_;
  gulong policy_id_ = 0;
  gulong create_id_ = 0;
  gulong failed_id_ = 0;
  gulong load_id_ = 0;
  gulong download_id_ = 0;
};

}  // namespace velmoran::shell
