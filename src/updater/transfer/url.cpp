/*
 * Runs text through libcurl's URL parser and returns the normalised URL with its scheme.
 */
#include "updater/transfer/url.h"

#include <curl/curl.h>

#include <memory>

namespace velmoran::updater {

Result<ParsedUrl> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return fail("out of memory");
  std::string input(text);
  // c_str() ends at the first NUL for libcurl, so whatever follows one would be dropped unnoticed.
  if (input.find('\0') != std::string::npos) return fail("Malformed input to a URL function");
  // Any scheme reads here: whether it is allowed is decided by the caller.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME))
    return fail(curl_url_strerror(rc));
  ParsedUrl out;
  char* part = nullptr;
  // curl_url_get allocates the part, so it is copied and then freed.
  if (curl_url_get(url.get(), CURLUPART_URL, &part, 0) == CURLUE_OK) {
    out.text = part;
    curl_free(part);
  }
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    out.scheme = part;
    curl_free(part);
  }
  return out;
}

}  // namespace velmoran::updater
