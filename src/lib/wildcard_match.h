#pragma once
// '*' in a pattern matches any run of characters; every other pattern character
// must be `same` as the text's. Iterative, with one backtrack point for the last
// '*', so a match costs the pattern's length times the text's at most.
#include <string_view>

namespace velmoran {

template <typename Same>
bool wildcard_match(std::string_view pattern, std::string_view text, Same same) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && same(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace velmoran
