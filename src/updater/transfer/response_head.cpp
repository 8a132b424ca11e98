/*
 * Splits a raw header block into lines and fills an HttpHead from them in one pass. Parsing has no
 * failure result: a part that does not read leaves its field unset or 0, and the remaining lines
 * are still read.
 */
#include "updater/transfer/response_head.h"

#include "updater/transfer/transfer_limits.h"

namespace velmoran::updater {
namespace {

// Dropping '\r' at the back is what makes CRLF and LF line ends read alike.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

HttpHead parse_head_block(std::string_view raw) {
  HttpHead head;
  std::size_t at = 0;
  bool first = true;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    // A last line without a newline is still read; at then becomes size + 1, which ends the loop.
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = trim(raw.substr(at, end - at));
    at = end + 1;
    if (first) {
      first = false;
      // "HTTP/1.1 404 Not Found"
      std::size_t sp1 = line.find(' ');
      // The second space is optional: "HTTP/1.1 200" gives 200 and an empty reason.
      std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp1 != std::string_view::npos) {
        auto code = whole_number(line.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1));
        head.status = code && *code < 1000 ? static_cast<long>(*code) : 0;
      }
      if (sp2 != std::string_view::npos) head.reason = std::string(trim(line.substr(sp2 + 1)));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (header_name_is(name, "Content-Length")) head.content_length = whole_number(value);
    head.headers.emplace_back(std::string(name), std::string(value));
  }
  return head;
}

}  // namespace velmoran::updater
