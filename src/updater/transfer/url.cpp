#include "updater/transfer/url.h"

#include <curl/curl.h>

#include <memory>

namespace velmoran::updater {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string part_of(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* part = nullptr;
  if (curl_url_get(url, which, &part, flags) != CURLUE_OK) return {};
  std::string out = part;
  curl_free(part);
  return out;
}

ParsedUrl read_back(CURLU* url) {
  ParsedUrl out;
  out.text = part_of(url, CURLUPART_URL);
  out.scheme = part_of(url, CURLUPART_SCHEME);
  // The schemes' own ports, said here: a transfer library built without a scheme
  // knows no port for it.
  std::string port = part_of(url, CURLUPART_PORT);
  if (port.empty()) port = out.scheme == "https" ? "443" : out.scheme == "http" ? "80" : "";
  std::string host = part_of(url, CURLUPART_HOST);
  // Host names compare without case, ASCII's only.
  for (char& ch : host) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  out.origin = out.scheme + "://" + host + (port.empty() ? "" : ":" + port);
  return out;
}

// Any scheme reads here: whether it is allowed is decided by the caller.
Result<void> set_url(CURLU* url, std::string_view text, unsigned flags) {
  std::string input(text);
  if (input.find('\0') != std::string::npos) return fail("Malformed input to a URL function");
  if (CURLUcode rc = curl_url_set(url, CURLUPART_URL, input.c_str(), flags | CURLU_NON_SUPPORT_SCHEME))
    return fail(curl_url_strerror(rc));
  return {};
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), text, 0); !set) return std::move(set).take_error();
  return read_back(url.get());
}

Result<ParsedUrl> resolve_url(std::string_view base, std::string_view reference) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), base, 0); !set) return std::move(set).take_error();
  // Setting a second URL on a handle reads it relative to the first.
  if (auto set = set_url(url.get(), reference, CURLU_URLENCODE | CURLU_ALLOW_SPACE); !set)
    return std::move(set).take_error();
  return read_back(url.get());
}

Result<UrlParts> url_parts(std::string_view text) {
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (auto set = set_url(url.get(), text, 0); !set) return std::move(set).take_error();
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
