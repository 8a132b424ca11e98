#pragma once
// The transfer follows redirects itself, one address at a time, so that each
// address gets its own proxy: these are the rules it follows them by.
#include <optional>
#include <string>

#include "lib/result.h"
#include "updater/transfer/http_client.h"

namespace velmoran::updater {

inline constexpr int kMaxRedirects = 10;
inline constexpr const char* kTooManyRedirectsText = "the update server redirected more than 10 times";

// The statuses whose Location is followed (a GET stays a GET).
bool is_followed_redirect(long status);

// Where a redirect answer from `from` leads: its Location read against `from`;
// nullopt when it is no redirect to follow. Fails for a Location that does not
// read as a URL, or that leaves https.
Result<std::optional<std::string>> redirect_target(const std::string& from, long status, const HeaderList& headers);

// The request's own headers for an address: a user's credentials (Authorization,
// Cookie) go only to the origin they were given for.
HeaderList headers_for(const HeaderList& headers, const std::string& first_url, const std::string& url);

}  // namespace velmoran::updater
