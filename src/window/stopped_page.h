#pragma once
// The built-in page shown when the page's web process keeps dying: the window's
// own frame and title bar, and a few words on what happened.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmoran::window {

// How often, in words: "twice", "three times", ... "12 times".
std::string times_text(std::size_t count);

// `why`: how the process ended ("crashed"); `deaths`: how often within the last
// minute, two or more; `style_sheet_path`: the page's style sheet on the
// application scheme, for the product's faces and title bar (empty: the built-in
// rules alone); `start_url`: what the reload button loads.
std::string stopped_page_html(std::string_view why, std::size_t deaths, std::string_view style_sheet_path,
                              std::string_view start_url);

// The page's style sheet among the asset keys ("/assets/index-....css"), or empty.
template <typename Keys>
std::string find_style_sheet(const Keys& keys) {
  for (std::string_view key : keys) {
    if (key.starts_with("/assets/") && key.ends_with(".css")) return std::string(key);
  }
  return {};
}

}  // namespace velmoran::window
