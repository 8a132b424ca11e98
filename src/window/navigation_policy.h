#pragma once
// Which navigations the web view may follow. The window only ever shows the
// application's own pages: every other address is refused, and a link the user
// clicks to a web address opens in the user's default browser instead.
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::window {

enum class NavigationKind { link_clicked, form_submitted, back_forward, reload, form_resubmitted, other };

// What the web view asks before it starts a navigation, in any frame.
struct NavigationRequest {
  std::string_view uri;
  NavigationKind kind = NavigationKind::other;
  bool user_gesture = false;
  bool new_window = false;  // a link with a target, or window.open
};

enum class NavigationVerdict {
  follow,           // load it
  refuse,           // stay where we are
  open_in_browser,  // stay where we are and hand the address to the default browser
};

// The decision before a navigation starts. A frame's own loads (an iframe's
// source, a script setting a frame's address) cannot be told from the top
// frame's at this point, so web addresses loaded without a click are followed
// here and the top frame's are refused by `top_frame_page_allowed` once their
// response arrives.
NavigationVerdict decide_navigation(const NavigationRequest& request, const std::vector<std::string>& local_origins);

// The decision for a navigation that a web view reports for its top frame alone:
// the application's own pages load; a web address the user clicked opens in the
// default browser; anything else stays where it is.
NavigationVerdict decide_top_frame_navigation(std::string_view uri, bool user_gesture,
                                              const std::vector<std::string>& local_origins);

// Whether the top frame may show a page from this address: only the
// application's own origins.
bool top_frame_page_allowed(std::string_view uri, const std::vector<std::string>& local_origins);

// Whether a response's Content-Disposition header asks for it to be saved as a
// file rather than shown: its type token, before any ";", is "attachment" in any
// case. Such a response is never shown and never saved, in any frame.
bool is_attachment(std::string_view content_disposition);

// An address the default browser may be given: http or https with a host, and
// nothing a command line or a shell could read as anything but one address.
bool is_browser_address(std::string_view uri);

}  // namespace velmoran::window
