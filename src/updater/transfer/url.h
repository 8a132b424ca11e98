#pragma once
// URLs as the update client reads them (endpoints, download addresses, proxies).
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

struct ParsedUrl {
  std::string text;    // the URL as the reader normalised it
  std::string scheme;  // lower case
};

// An absolute URL, or the URL reader's own error text.
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace velmoran::updater
