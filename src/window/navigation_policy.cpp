#include "window/navigation_policy.h"

#include "bridge/page_origin.h"

namespace velmoran::window {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string scheme_of(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = ascii_lower(c);
  return scheme;
}

// What an iframe may load without a click: web pages and the in-memory kinds.
// about:blank is not among them: a new frame is blank already, and the top
// frame would take it without a response to refuse.
bool frame_loadable(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob";
}

}  // namespace

bool is_browser_address(std::string_view uri) {
  if (uri.empty() || uri.size() > 8192) return false;
  for (const char c : uri) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || byte >= 0x80) return false;  // WebKit hands out encoded addresses
  }
  const std::string scheme = scheme_of(uri);
  if (scheme != "http" && scheme != "https") return false;
  return bridge::origin_of(uri).has_value();
}

bool is_attachment(std::string_view content_disposition) {
  std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!type.empty() && blank(type.front())) type.remove_prefix(1);
  while (!type.empty() && blank(type.back())) type.remove_suffix(1);
  constexpr std::string_view kAttachment = "attachment";
  if (type.size() != kAttachment.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i)
    if (ascii_lower(type[i]) != kAttachment[i]) return false;
  return true;
}

bool top_frame_page_allowed(std::string_view uri, const std::vector<std::string>& local_origins) {
  return bridge::is_local_page(uri, local_origins);
}

NavigationVerdict decide_top_frame_navigation(std::string_view uri, bool user_gesture,
                                              const std::vector<std::string>& local_origins) {
  if (top_frame_page_allowed(uri, local_origins)) return NavigationVerdict::follow;
  return user_gesture && is_browser_address(uri) ? NavigationVerdict::open_in_browser : NavigationVerdict::refuse;
}

NavigationVerdict decide_navigation(const NavigationRequest& request, const std::vector<std::string>& local_origins) {
  const bool clicked_link = request.kind == NavigationKind::link_clicked && request.user_gesture;
  // The web view never opens a window of its own.
  if (request.new_window)
    return request.user_gesture && is_browser_address(request.uri) ? NavigationVerdict::open_in_browser
                                                                    : NavigationVerdict::refuse;
  if (bridge::is_local_page(request.uri, local_origins)) return NavigationVerdict::follow;
  if (clicked_link && is_browser_address(request.uri)) return NavigationVerdict::open_in_browser;
  // A frame's own load; the top frame's is refused when its response arrives.
  if (request.kind == NavigationKind::other && frame_loadable(request.uri)) return NavigationVerdict::follow;
  return NavigationVerdict::refuse;
}

}  // namespace velmoran::window
