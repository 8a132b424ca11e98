#pragma once
// A whole number that is the entire text, or nothing: no sign, space or trailing rest.
#include <charconv>
#include <optional>
#include <string_view>

namespace velmoran {

template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace velmoran
