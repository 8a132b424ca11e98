#include "updater/transfer/http_client.h"

// The Windows transfer is not part of this build yet: every request fails with one
// clear text, so a check or a download says so instead of failing in silence.

namespace velmoran::updater {

inline constexpr const char* kNoWindowsTransferText = "downloading updates is not part of this Windows build yet";

HttpClient::HttpClient(HttpTls tls, std::string user_agent, HttpPatience patience, ProxyLookup proxy_lookup)
    : tls_(std::move(tls)),
      user_agent_(std::move(user_agent)),
      patience_(patience),
      proxy_lookup_(std::move(proxy_lookup)) {}

Result<HttpHead> HttpClient::get(const HttpRequest& request, const std::function<bool(const HttpHead&)>& on_head,
                                 const std::function<bool(std::string_view)>& on_chunk, bool* interrupted) const {
  (void)on_head;
  (void)on_chunk;
  if (interrupted) *interrupted = false;
  if (auto valid = validate_headers(request.headers); !valid) return std::move(valid).take_error();
  return fail(kNoWindowsTransferText);
}

}  // namespace velmoran::updater
