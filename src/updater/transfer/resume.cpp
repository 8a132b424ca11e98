/*
 * Holds the checks for resuming a download: resume_validator picks what to name the file by,
 * parse_content_range reads the range of the partial answer, and continues_held compares that
 * range with the bytes held. An answer that leaves doubt is refused rather than guessed at.
 */
#include "updater/transfer/resume.h"

#include <climits>

namespace velmoran::updater {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  // Nineteen digits stay below 10^19, which fits in 64 bits, so the loop cannot overflow.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  text.remove_prefix(kUnit.size());
  auto dash = text.find('-'), slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  auto first = number(text.substr(0, dash)), last = number(text.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  std::string_view total = text.substr(slash + 1);
  if (total != "*") {
    range.total = number(total);
    // Positions count from 0: "bytes 0-99/100" reads, "bytes 0-100/100" does not.
    if (!range.total || range.last >= *range.total) return std::nullopt;
  }
  return range;
}

std::optional<std::string> resume_validator(const HttpHead& head) {
  // rfind at position 0 tests only the start; "W/" marks a weak tag, which If-Range may not carry.
  if (auto tag = head.header("ETag"); tag && !tag->empty() && tag->rfind("W/", 0) != 0) return tag;
  if (auto date = head.header("Last-Modified"); date && !date->empty()) return date;
  return std::nullopt;
}

bool continues_held(const ContentRange& range, std::uint64_t held, std::optional<std::uint64_t> total) {
  if (range.first != held || !range.total) return false;
  if (total && *range.total != *total) return false;
  // With 400 bytes held, "bytes 400-999/1000" fits, since 999 + 1 is the total.
  return range.last + 1 == *range.total;
}

}  // namespace velmoran::updater
