/*
 * Decides whether an answer sends the transfer on, and which request headers go along. A Location
 * is resolved against the address that sent it, while headers are judged against the first URL's
 * origin.
 */
#include "updater/transfer/redirect.h"

#include "updater/transfer/url.h"

namespace velmoran::updater {

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<std::optional<std::string>> redirect_target(const std::string& from, long status, const HeaderList& headers) {
  if (!is_followed_redirect(status)) return std::optional<std::string>{};
  auto location = header_value(headers, "Location");
  // A redirect status without a Location counts as no redirect, not as a failure.
  if (!location || location->empty()) return std::optional<std::string>{};
  auto to = resolve_url(from, *location);
  if (!to) return fail("the update server redirected to an address that does not read as one: " + to.error());
  if (to->scheme != "https") return fail("refused to follow a redirect to " + to->text + ": only https is allowed");
  return std::optional<std::string>(to->text);
}

HeaderList headers_for(const HeaderList& headers, const std::string& first_url, const std::string& url) {
  auto first = parse_url(first_url);
  auto now = parse_url(url);
  if (first && now && first->origin == now->origin) return headers;
  HeaderList out;
  for (const auto& header : headers) {
    if (header_name_is(header.first, "Authorization") || header_name_is(header.first, "Cookie")) continue;
    out.push_back(header);
  }
  return out;
}

}  // namespace velmoran::updater
