#include "updater/transfer/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "updater/transfer/redirect.h"
#include "updater/transfer/transfer_limits.h"
#include "updater/transfer/url.h"

namespace velmoran::updater {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Line breaks are stripped at the end as well, since libcurl hands over header lines with their
  // line ending.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Clients may be constructed on several threads, and call_once makes the later ones wait until the
// first has finished the global setup.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = TransferClock;

struct Transfer {
  const std::function<bool(const HttpHead&)>* on_head = nullptr;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  CURL* curl = nullptr;
  std::chrono::milliseconds stall_limit{};
  std::optional<Clock::time_point> deadline;
  std::optional<RateFloor> floor;
  std::optional<SizedDeadline> sized_deadline;
  HttpHead head;
  std::optional<std::uint64_t> block_length;  // Content-Length of the header block being read
  bool head_sent = false;
  bool stopped = false;
  bool redirected = false;  // the answer is a redirect: its body is not read
  // Why the transfer was ended from here, when it was: one of the texts of get().
  const char* ended_by = nullptr;
  std::uint64_t received = 0;      // bytes of headers and body
  std::uint64_t header_bytes = 0;
  std::uint64_t body_bytes = 0;
  std::optional<Clock::time_point> last_arrival;  // set once connected, moved by every byte

  void arrived(std::size_t bytes) {
    last_arrival = Clock::now();
    received += bytes;
  }

  // Runs the caller's head function once at most; later calls just say whether to go on. Waiting
  // for the first body byte, or for the end of an empty body, makes the status and length those of
  // the final response and not of a redirect.
  bool send_head() {
    if (head_sent) return !stopped;
    head_sent = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    head.content_length = block_length;
    if (!(*on_head)(head)) stopped = true;
    return !stopped;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->arrived(size * count);
  t->header_bytes += size * count;
  if (t->header_bytes > kHeaderLimitBytes) {
    t->ended_by = kTooManyHeadersText;
    return 0;
  }
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    // The end of a header block: a redirect is followed by get(), one address at
    // a time, so that each gets its own proxy.
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (is_followed_redirect(status) && header_value(t->head.headers, "Location")) {
      t->redirected = true;
      return 0;
    }
  } else if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or a 100 Continue): "HTTP/1.1 404 Not Found".
    t->block_length.reset();
    t->head.headers.clear();
    std::string_view rest = trim(line);
    auto code_end = rest.find(' ') == std::string_view::npos ? std::string_view::npos : rest.find(' ', rest.find(' ') + 1);
    t->head.reason = code_end == std::string_view::npos ? std::string() : std::string(trim(rest.substr(code_end + 1)));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (header_name_is(name, "Content-Length")) t->block_length = whole_number(value);
    t->head.headers.emplace_back(std::string(name), std::string(value));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  t->arrived(n);
  t->body_bytes += n;
  if (!t->send_head()) return CURL_WRITEFUNC_ERROR;
  if (n == 0) return 0;
  if (!(*t->on_chunk)(std::string_view(data, n))) {
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Called by the transfer about once a second and whenever data moves: ends a
// transfer past its deadline, below its rate floor, or whose server has sent
// nothing for the stall time. Connecting is timed by the connect time-out instead
// of the stall time.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const Clock::time_point now = Clock::now();
  if (t->deadline && now >= *t->deadline) t->ended_by = kDeadlinePassedText;
  else if (t->sized_deadline && t->sized_deadline->passed(now, t->block_length, t->body_bytes))
    t->ended_by = kDownloadTooLongText;
  else if (t->floor && t->floor->fell_below(now, t->received)) t->ended_by = kTooSlowText;
  if (t->ended_by) return 1;
  if (!t->last_arrival) {
    curl_off_t connected = 0;
    if (curl_easy_getinfo(t->curl, CURLINFO_APPCONNECT_TIME_T, &connected) == CURLE_OK && connected > 0) t->arrived(0);
    return 0;
  }
  if (now - *t->last_arrival >= t->stall_limit) {
    t->ended_by = kStalledServerText;
    return 1;
  }
  return 0;
}

// Failures of the network rather than of the request: asking again later may succeed.
bool is_passing(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY: case CURLE_COULDNT_RESOLVE_HOST: case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: case CURLE_SSL_CONNECT_ERROR: case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SEND_ERROR: case CURLE_RECV_ERROR: case CURLE_GOT_NOTHING: case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2: case CURLE_HTTP2_STREAM: case CURLE_HTTP3: case CURLE_QUIC_CONNECT_ERROR:
      return true;
    default:
      return false;
  }
}

// Sets the request's options, stopping at the first the transfer library refuses.
class Options {
 public:
  explicit Options(CURL* curl) : curl_(curl) {}
  // The value goes to a variadic function with the type the caller gave it. Numeric options are
  // read as long there, hence the 1L literals and the casts in get(). After the first refusal
  // further calls do nothing, so refused() names the option that failed first.
  template <class Value>
  Options& set(CURLoption option, const char* name, Value value) {
    if (refused_.empty()) {
      CURLcode rc = curl_easy_setopt(curl_, option, value);
      if (rc != CURLE_OK) refused_ = std::string("the HTTP client refused its option ") + name + ": " + curl_easy_strerror(rc);
    }
    return *this;
  }
  const std::string& refused() const { return refused_; }

 private:
  CURL* curl_;
  std::string refused_;
};

}  // namespace

HttpClient::HttpClient(HttpTls tls, std::string user_agent, HttpPatience patience, ProxyLookup proxy_lookup)
    : tls_(std::move(tls)), user_agent_(std::move(user_agent)), patience_(patience),
      proxy_lookup_(proxy_lookup ? std::move(proxy_lookup) : ProxyLookup(&desktop_proxy_for)) {
  init_curl_once();
}

namespace {

// Failures of the connection itself, after which another request may go on.
bool is_interruption(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

bool has_credentials(const std::string& proxy_url) { return without_credentials(proxy_url) != proxy_url; }

// The transfer's fixed options, the same for every address it visits.
void set_common_options(Options& options, Transfer& transfer, char* error_buffer, const HttpTls& tls,
                        const std::string& user_agent, const HttpPatience& patience) {
  options.set(CURLOPT_ERRORBUFFER, "ERRORBUFFER", error_buffer)
      .set(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "https")
      .set(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 0L)
      .set(CURLOPT_HTTPGET, "HTTPGET", 1L)
      .set(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L)
      .set(CURLOPT_SSL_VERIFYPEER, "SSL_VERIFYPEER", 1L)
      .set(CURLOPT_SSL_VERIFYHOST, "SSL_VERIFYHOST", 2L)
      .set(CURLOPT_USERAGENT, "USERAGENT", user_agent.c_str())
      .set(CURLOPT_CONNECTTIMEOUT_MS, "CONNECTTIMEOUT_MS", static_cast<long>(std::max<std::int64_t>(1, patience.connect.count())))
      .set(CURLOPT_XFERINFOFUNCTION, "XFERINFOFUNCTION", &on_progress)
      .set(CURLOPT_XFERINFODATA, "XFERINFODATA", &transfer)
      .set(CURLOPT_NOPROGRESS, "NOPROGRESS", 0L)
      .set(CURLOPT_HEADERFUNCTION, "HEADERFUNCTION", &on_header)
      .set(CURLOPT_HEADERDATA, "HEADERDATA", &transfer)
      .set(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", &on_body)
      .set(CURLOPT_WRITEDATA, "WRITEDATA", &transfer)
      .set(CURLOPT_BUFFERSIZE, "BUFFERSIZE", 256L * 1024L)
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, "SUPPRESS_CONNECT_HEADERS", 1L);
  if (!tls.extra_ca_file.empty()) options.set(CURLOPT_CAINFO, "CAINFO", tls.extra_ca_file.c_str());
}

using HeaderLines = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

Result<HeaderLines> header_lines(const HeaderList& headers) {
  HeaderLines lines(nullptr, &curl_slist_free_all);
  for (const auto& [name, value] : headers) {
    // "Name;" is how the transfer library sends a header whose value is empty.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(lines.get(), line.c_str());
    if (!next) return fail("out of memory");
    lines.release();
    lines.reset(next);
  }
  return lines;
}

// The transfer's error for a request that ended without an answer.
Error transport_error(CURL* c, CURLcode rc, const char* error_buffer, const std::optional<std::string>& proxy,
                      bool* interrupted) {
  long proxy_code = 0;
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &proxy_code);
  if (proxy_code == 407)
    return fail(proxy && has_credentials(*proxy) ? kProxyRefusedCredentialsText : kProxyWantsCredentialsText);
  if (interrupted) *interrupted = is_interruption(rc);
  std::string text = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
  // The transfer library's texts name a proxy by its address; a user name and
  // password in it never reach a text.
  if (proxy && has_credentials(*proxy)) {
    for (auto at = text.find(*proxy); at != std::string::npos; at = text.find(*proxy))
      text.replace(at, proxy->size(), without_credentials(*proxy));
  }
  return is_passing(rc) ? passing_failure(text) : fail(text);
}

}  // namespace

// The call's proxy, else the desktop's for this address. Direct is said as an
// empty proxy, so that the transfer library's own reading of the proxy variables
// does not overrule the desktop; nullopt leaves that reading to it.
Result<std::optional<std::string>> HttpClient::proxy_for(const HttpRequest& request, const std::string& url,
                                                         Clock::time_point started) const {
  if (request.proxy) return std::optional<std::string>(*request.proxy);
  ProxyChoice choice = proxy_lookup_(url, proxy_lookup_deadline(request, patience_, started, Clock::now()));
  if (choice.kind == ProxyChoice::Kind::TooLate) return passing_failure(kProxyLookupTooLongText);
  if (choice.kind == ProxyChoice::Kind::Direct) return std::optional<std::string>(std::string());
  if (choice.kind == ProxyChoice::Kind::Proxy) return std::optional<std::string>(choice.url);
  return std::optional<std::string>{};
}

Result<HttpHead> HttpClient::get(const HttpRequest& request, const std::function<bool(const HttpHead&)>& on_head,
                                 const std::function<bool(std::string_view)>& on_chunk, bool* interrupted) const {
  if (interrupted) *interrupted = false;
  if (auto valid = validate_headers(request.headers); !valid) return std::move(valid).take_error();
  if (auto url = parse_url(request.url); !url) {
    return std::move(url).take_error();
  } else if (url->scheme != "https") {
    return fail("refused to fetch " + request.url + ": only https is allowed");
  }
  if (request.proxy) {
    if (auto parsed = parse_url(*request.proxy); !parsed) return std::move(parsed).take_error();
  }
  const Clock::time_point started = Clock::now();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail("the HTTP client could not be created");
  CURL* c = curl.get();

  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  transfer.curl = c;
  transfer.stall_limit = patience_.stall;
  transfer.deadline = request.deadline;
  if (request.rate_floor) transfer.floor.emplace(patience_.floor_window, patience_.floor_bytes_per_second);
  if (request.sized_deadline) transfer.sized_deadline.emplace(*request.sized_deadline, patience_);
  char error_buffer[CURL_ERROR_SIZE] = {0};
  Options common(c);
  set_common_options(common, transfer, error_buffer, tls_, user_agent_, patience_);
  if (!common.refused().empty()) return fail(common.refused());

  // Every address of the chain is asked for on its own, with its own proxy; the
  // time limits, the header limit and the rate floor span the whole chain.
  std::string url = request.url;
  for (int redirects = 0;; ++redirects) {
    auto chosen = proxy_for(request, url, started);
    if (!chosen) return std::move(chosen).take_error();
    const std::optional<std::string> proxy = *chosen;
    auto lines = header_lines(headers_for(request.headers, request.url, url));
    if (!lines) return std::move(lines).take_error();
    Options hop(c);
    hop.set(CURLOPT_URL, "URL", url.c_str()).set(CURLOPT_HTTPHEADER, "HTTPHEADER", lines->get());
    // The choice is made: the exceptions of NO_PROXY were the desktop's to apply.
    // No choice leaves both to the proxy variables.
    hop.set(CURLOPT_PROXY, "PROXY", proxy ? proxy->c_str() : nullptr)
        .set(CURLOPT_NOPROXY, "NOPROXY", proxy ? "" : nullptr);
    if (request.timeout_ms) {
      // The call's time-out is for the whole chain. 0 would mean "no limit" to the
      // transfer library; the call asked for one.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + time_out_of(*request.timeout_ms) -
                                                                        Clock::now());
      hop.set(CURLOPT_TIMEOUT_MS, "TIMEOUT_MS", static_cast<long>(std::clamp<std::int64_t>(left.count(), 1, LONG_MAX)));
    }
    if (!hop.refused().empty()) return fail(hop.refused());

    error_buffer[0] = '\0';
    transfer.last_arrival.reset();  // a new connection is timed by the connect time-out
    CURLcode rc = curl_easy_perform(c);
    if (transfer.stopped) return transfer.head;
    if (transfer.ended_by) {
      if (interrupted) *interrupted = transfer.ended_by == kStalledServerText;
      if (transfer.ended_by == kTooManyHeadersText) return fail(transfer.ended_by);
      return passing_failure(transfer.ended_by);
    }
    if (transfer.redirected) {
      transfer.redirected = false;
      long status = 0;
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      auto next = redirect_target(url, status, transfer.head.headers);
      if (!next) return std::move(next).take_error();
      if (redirects == kMaxRedirects) return fail(kTooManyRedirectsText);
      url = **next;
      continue;
    }
    if (rc != CURLE_OK) return transport_error(c, rc, error_buffer, proxy, interrupted);
    // A body without a single byte: the head has not been seen yet.
    transfer.send_head();
    return transfer.head;
  }
}

}  // namespace velmoran::updater
