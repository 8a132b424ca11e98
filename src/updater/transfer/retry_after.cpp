#include "updater/transfer/retry_after.h"

#include <curl/curl.h>

#include <string>

namespace velmoran::updater {

std::optional<std::uint64_t> retry_after_seconds(std::string_view value, std::time_t now) {
  if (value.empty() || value.size() > 64) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Longer than a day in seconds many times over: the caller caps it anyway.
    if (value.size() > 12) return std::uint64_t{999999999999};
    return std::stoull(std::string(value));
  }
  // An HTTP date; the transfer library reads all three of its historical forms.
  const std::string text(value);
  std::time_t at = curl_getdate(text.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  return at <= now ? 0 : static_cast<std::uint64_t>(at - now);
}

}  // namespace velmoran::updater
