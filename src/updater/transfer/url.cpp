#include "updater/transfer/url.h"

#include <curl/curl.h>

#include <memory>

namespace velmoran::updater {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Sets `text` on the URL: the whole URL, or a reference resolved against what it holds.
Result<void> set_url(CURLU* url, std::string_view text) {
  std::string input(text);
  if (input.find('\0') != std::string::npos) return fail("Malformed input to a URL function");
  // Any scheme reads here: whether it is allowed is decided by the caller.
  if (CURLUcode rc = curl_url_set(url, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME))
    return fail(curl_url_strerror(rc));
  return {};
}

std::string part_of(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* part = nullptr;
  std::string out;
  if (curl_url_get(url, which, &part, flags) == CURLUE_OK) {
    out = part;
    curl_free(part);
  }
  return out;
}

ParsedUrl parsed(CURLU* url) { return {part_of(url, CURLUPART_URL), part_of(url, CURLUPART_SCHEME)}; }

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), text); !set) return std::move(set).take_error();
  return parsed(url.get());
}

Result<ParsedUrl> resolve_url(std::string_view base, std::string_view reference) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), base); !set) return std::move(set).take_error();
  if (auto set = set_url(url.get(), reference); !set) return std::move(set).take_error();
  return parsed(url.get());
}

Result<UrlParts> url_parts(std::string_view text) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), text); !set) return std::move(set).take_error();
  UrlParts out;
  out.scheme = part_of(url.get(), CURLUPART_SCHEME);
  out.user = part_of(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  out.password = part_of(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  out.host = part_of(url.get(), CURLUPART_HOST);
  const std::string port = part_of(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // A transfer library built without TLS knows no default port for https.
  if (!port.empty()) out.port = static_cast<unsigned>(std::stoul(port));
  else if (out.scheme == "https") out.port = 443;
  else if (out.scheme == "http") out.port = 80;
  out.path = part_of(url.get(), CURLUPART_PATH);
  if (out.path.empty()) out.path.push_back('/');
  std::string query = part_of(url.get(), CURLUPART_QUERY);
  if (!query.empty()) out.path += "?" + query;
  return out;
}

}  // namespace velmoran::updater
