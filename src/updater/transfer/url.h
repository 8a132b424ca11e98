#pragma once
// URLs as the update client reads them (endpoints, download addresses, proxies).
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

struct ParsedUrl {
  std::string text;    // the URL as the reader normalised it
  std::string scheme;  // lower case
  std::string origin;  // scheme://host:port, the host in lower case, the port always written
};

// An absolute URL, or the URL reader's own error text.
Result<ParsedUrl> parse_url(std::string_view text);

// `reference` (a redirect's Location: absolute, or relative to `base`) as an
// absolute URL; spaces and bytes outside ASCII are percent-encoded, as a browser
// sends them.
Result<ParsedUrl> resolve_url(std::string_view base, std::string_view reference);

// The parts of an absolute URL a connection is made from; the user name and
// password decoded. `port` is the scheme's own when the URL names none.
struct UrlParts {
  std::string scheme, user, password, host;
  unsigned port = 0;
  std::string path;  // path and query, "/" at least
};
Result<UrlParts> url_parts(std::string_view text);

}  // namespace velmoran::updater
