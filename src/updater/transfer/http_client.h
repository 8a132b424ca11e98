#pragma once
// The update client's HTTP GET: https only (redirects included), the server's
// certificate checked against the system's trusted roots with its host name,
// the desktop's proxy for each address unless a proxy is given, and the body
// handed over chunk by chunk as it arrives.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"
#include "updater/transfer/proxy_choice.h"

namespace velmoran::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kInvalidHeaderNameText = "invalid HTTP header name";
inline constexpr const char* kInvalidHeaderValueText = "failed to parse header value";

// Checks every name (an HTTP token) and value (visible ASCII, spaces and tabs).
Result<void> validate_headers(const HeaderList& headers);
// The headers with Accept added when they have none (names compare without case).
HeaderList with_default_accept(HeaderList headers, const std::string& accept);
// Whether a header's name is `wanted`: names compare without case, ASCII's only.
bool header_name_is(std::string_view name, std::string_view wanted);

struct HttpRequest {
  std::string url;
  HeaderList headers;                       // validated, Accept included
  std::optional<std::uint64_t> timeout_ms;  // for the whole request
  std::optional<std::string> proxy;         // else the desktop's proxy for the address
  // An instant by which the request must be over, whatever the server sends.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Whether the server must keep up the patience's lowest rate.
  bool rate_floor = false;
  // A download's own deadline, which grows with its size (see HttpPatience): from
  // `since`, with `held` bytes of it already received by earlier requests.
  struct SizedDeadline {
    std::chrono::steady_clock::time_point since;
    std::uint64_t held = 0;
  };
  std::optional<SizedDeadline> sized_deadline;
};

struct HttpHead {
  long status = 0;
  std::string reason;   // the status line's reason phrase as sent (none over HTTP/2)
  HeaderList headers;   // the final response's header fields, in order
  std::optional<std::uint64_t> content_length;  // from Content-Length, when a whole number

  // The first field of that name (names compare without case).
  std::optional<std::string> header(std::string_view name) const;
};

// How long the client waits. The shipped program keeps these; tests shorten them.
struct HttpPatience {
  std::chrono::milliseconds connect{30000};  // to reach the server and finish TLS
  // For the desktop's proxy for one address, at most (a proxy auto-configuration
  // script is fetched and run, or searched for on the network); sooner when the
  // request's own time is up sooner.
  std::chrono::milliseconds proxy_lookup{30000};
  std::chrono::milliseconds stall{30000};    // without a byte arriving, once connected
  // A whole manifest check, every endpoint included: a manifest is small, so a
  // server that drips it a byte at a time is not waited for.
  std::chrono::milliseconds check{60000};
  // A transfer with a rate floor fails when fewer bytes than this rate arrived
  // (headers included) over any one of its windows, counted from the request. The
  // window is long and the floor far below any real connection, so only a drip
  // trips it.
  std::chrono::milliseconds floor_window{120000};
  std::uint64_t floor_bytes_per_second = 1024;
  // A download may take the time a link of this rate needs for its size, plus the
  // grace: a slow server cannot hold the one install for days.
  std::uint64_t sized_deadline_bytes_per_second = 16 * 1024;
  std::chrono::milliseconds sized_deadline_grace{10 * 60 * 1000};
  // A download cut off continues from what it holds this many times, after a
  // pause that doubles each time.
  int resume_tries = 4;
  std::chrono::milliseconds resume_pause{1000};
};

inline constexpr const char* kProxyLookupTooLongText =
    "the desktop's proxy settings did not say in time which proxy to use: its automatic proxy configuration (a PAC "
    "script, or its search on the network) did not answer";
inline constexpr const char* kStalledServerText = "the update server stopped sending";
inline constexpr const char* kDeadlinePassedText = "the update server took too long to answer";
inline constexpr const char* kTooSlowText = "the update server sent the download too slowly";
inline constexpr const char* kDownloadTooLongText =
    "the download took too long: longer than a 16 KiB/s connection needs for its size, plus 10 minutes";
inline constexpr const char* kProxyWantsCredentialsText =
    "the proxy asks for a user name and password (407 Proxy Authentication Required); give them in the proxy "
    "settings";
inline constexpr const char* kProxyRefusedCredentialsText =
    "the proxy refused the user name and password it was given (407 Proxy Authentication Required)";
// Response headers of a transfer, redirects included; the transfer library keeps
// them all, so a server that sends them without end is stopped here.
inline constexpr std::size_t kHeaderLimitBytes = 256 * 1024;
inline constexpr const char* kTooManyHeadersText = "the update server sent too many response headers";

struct HttpTls {
  // A further certificate authority to trust besides the system's (a test build's
  // local server); empty in the shipped program. The Windows transfer trusts the
  // system's store alone: a test there puts its authority in that store.
  std::string extra_ca_file;
};

// When the desktop's answer for one address of `request` must be in by, for a
// lookup made at `now` (`started`: when the request began): the patience's own
// limit, or sooner the request's deadline, its time-out, or the time its sized
// deadline allows before a byte arrives.
std::chrono::steady_clock::time_point proxy_lookup_deadline(const HttpRequest& request, const HttpPatience& patience,
                                                            std::chrono::steady_clock::time_point started,
                                                            std::chrono::steady_clock::time_point now);

class HttpClient {
 public:
  // `proxy_lookup` unset: the platform's lookup of the desktop's settings.
  explicit HttpClient(HttpTls tls = {}, std::string user_agent = "velmoran-updater/0.1.0", HttpPatience patience = {},
                      ProxyLookup proxy_lookup = {});

  // Runs the request. `on_head` sees the final response's status line and headers
  // before any of its body; `on_chunk` each piece of the body as it arrives (return
  // false from either to stop, which fails the request). The error is the
  // transport's text: no connection, TLS, time-out, a cut-off body; or
  // kStalledServerText when nothing arrived for the stall time while connected;
  // kDeadlinePassedText past the request's deadline; kProxyLookupTooLongText when
  // the desktop had not named the proxy for an address in time; kTooSlowText
  // below its rate floor; kDownloadTooLongText past its sized deadline;
  // kTooManyHeadersText past kHeaderLimitBytes of headers; kTooManyRedirectsText;
  // the proxy texts for a proxy's 407. Otherwise a server that keeps sending,
  // however slowly, is waited for. A failure of the network itself (name lookup, connection, TLS, a cut-off or late answer) is
  // marked as passing. `interrupted`, when given, tells whether a failure was the
  // connection's (refused, cut off, fallen silent): another request may go on
  // where this one stopped.
  Result<HttpHead> get(const HttpRequest& request, const std::function<bool(const HttpHead&)>& on_head,
                       const std::function<bool(std::string_view)>& on_chunk, bool* interrupted = nullptr) const;

  const HttpPatience& patience() const { return patience_; }

 private:
  Result<std::optional<std::string>> proxy_for(const HttpRequest& request, const std::string& url,
                                               std::chrono::steady_clock::time_point started) const;

  HttpTls tls_;
  std::string user_agent_;
  HttpPatience patience_;
  ProxyLookup proxy_lookup_;
};

// The value of a response header (names compare without case), when it was sent.
std::optional<std::string> header_value(const HeaderList& headers, std::string_view name);

// "404 Not Found": the code and its standard reason phrase.
std::string status_text(long status);
// The same for an answer: the standard phrase, else the server's own (visible
// ASCII, shortened), else the code alone.
std::string status_text(const HttpHead& head);

}  // namespace velmoran::updater
