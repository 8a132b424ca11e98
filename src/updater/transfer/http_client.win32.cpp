#include "updater/transfer/http_client.h"

// The Windows transfer, through WinHTTP in its asynchronous mode: the calling
// thread starts each step and waits for its completion with the transfer's clocks
// running, so a deadline, a rate floor or a stall ends the request whatever the
// server does. A request given up on is closed; what WinHTTP still delivers for it
// goes to its own state, freed when WinHTTP closes the handle.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/wide_text.win32.h"
#include "updater/transfer/transfer_limits.h"
#include "updater/transfer/url.h"
#include "updater/transfer/winhttp_errors.win32.h"

namespace velmoran::updater {
namespace {

using Clock = TransferClock;
using platform::narrow;
using platform::widen;

constexpr DWORD kReadBytes = 256 * 1024;
constexpr int kMostRedirects = 10;

// What WinHTTP reports for one request handle. Shared by the calling thread and
// WinHTTP's own; it goes when the handle's closing is reported.
struct Pending {
  std::mutex mutex;
  std::condition_variable changed;
  bool completed = false;  // the step under way has ended
  DWORD completion = 0;    // how: the callback's status
  DWORD bytes = 0;         // for a read
  DWORD error = 0;         // for a failure
  bool sent = false;       // connected, TLS done, the request sent
  DWORD certificate_flags = 0;
  std::vector<char> buffer = std::vector<char>(kReadBytes);
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* p = reinterpret_cast<Pending*>(context);
  if (!p) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete p;
    return;
  }
  {
    std::lock_guard lock(p->mutex);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
        p->sent = true;
        return;
      case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info && length >= sizeof(DWORD)) p->certificate_flags |= *static_cast<DWORD*>(info);
        return;
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        p->bytes = length;
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        p->bytes = info && length >= sizeof(DWORD) ? *static_cast<DWORD*>(info) : 0;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        p->error = info ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
        break;
      default:
        return;
    }
    p->completion = status;
    p->completed = true;
  }
  p->changed.notify_all();
}

constexpr DWORD kNotices = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                           WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;

struct HandleCloser {
  void operator()(void* handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The clocks of one get(), kept by the calling thread.
class Watch {
 public:
  Watch(const HttpRequest& request, const HttpPatience& patience) : patience_(patience), deadline_(request.deadline) {
    if (request.rate_floor) floor_.emplace(patience.floor_window, patience.floor_bytes_per_second);
    if (request.sized_deadline) sized_.emplace(*request.sized_deadline, patience);
    if (request.timeout_ms) {
      timeout_ms_ = std::max<std::uint64_t>(1, *request.timeout_ms);
      auto ms = std::min<std::uint64_t>(timeout_ms_, 365ull * 24 * 3600 * 1000);
      timeout_at_ = Clock::now() + std::chrono::milliseconds(ms);
    }
  }

  void arrived(std::uint64_t bytes, bool body) {
    received_ += bytes;
    if (body) body_bytes_ += bytes;
    last_arrival_ = Clock::now();
  }
  void reading_body(std::optional<std::uint64_t> length) {
    content_length_ = length;
    in_body_ = true;
    last_arrival_ = Clock::now();
  }
  std::uint64_t body_bytes() const { return body_bytes_; }

  // The error that ends the transfer now, when one does.
  std::optional<Error> ended(Clock::time_point now) {
    if (deadline_ && now >= *deadline_) return passing_failure(kDeadlinePassedText);
    if (sized_ && sized_->passed(now, content_length_, body_bytes_)) return passing_failure(kDownloadTooLongText);
    if (floor_ && floor_->fell_below(now, received_)) return passing_failure(kTooSlowText);
    if (timeout_at_ && now >= *timeout_at_)
      return passing_failure("the request timed out after " + std::to_string(timeout_ms_) + " milliseconds");
    // Before the body, silence is WinHTTP's to time: it alone sees header bytes arrive.
    if (in_body_ && now - last_arrival_ >= patience_.stall) {
      stalled_ = true;
      return passing_failure(kStalledServerText);
    }
    return std::nullopt;
  }
  bool stalled() const { return stalled_; }

  // When to look at the clocks again: at the next limit, and at least every second.
  Clock::time_point next_look(Clock::time_point now) const {
    Clock::time_point at = now + std::chrono::seconds(1);
    if (deadline_) at = std::min(at, *deadline_);
    if (timeout_at_) at = std::min(at, *timeout_at_);
    if (floor_) at = std::min(at, floor_->window_end());
    if (in_body_) at = std::min(at, last_arrival_ + patience_.stall);
    return std::max(at, now + std::chrono::milliseconds(1));
  }

 private:
  const HttpPatience& patience_;
  std::optional<Clock::time_point> deadline_;
  std::optional<RateFloor> floor_;
  std::optional<SizedDeadline> sized_;
  std::optional<Clock::time_point> timeout_at_;
  std::uint64_t timeout_ms_ = 0;
  std::uint64_t received_ = 0, body_bytes_ = 0;
  std::optional<std::uint64_t> content_length_;
  bool in_body_ = false, stalled_ = false;
  Clock::time_point last_arrival_ = Clock::now();
};

// The proxy a request goes through, as WinHTTP takes it.
struct ProxySetting {
  std::wstring server;  // host:port; empty for a direct connection
  std::wstring user, password;
  bool has_credentials() const { return !user.empty() || !password.empty(); }
};

Result<ProxySetting> proxy_setting(const std::optional<std::string>& proxy) {
  if (!proxy || proxy->empty()) return ProxySetting{};
  auto parts = url_parts(*proxy);
  if (!parts) return std::move(parts).take_error();
  if (parts->scheme != "http")
    return fail("the proxy " + without_credentials(*proxy) + " speaks " + parts->scheme +
                ", and the Windows transfer can use only an http proxy");
  std::string host = parts->host + ":" + std::to_string(parts->port == 0 ? 80 : parts->port);
  return ProxySetting{widen(host), widen(parts->user), widen(parts->password)};
}

Error transfer_failure(const WinHttpFailure& failure, bool sent) {
  if (winhttp_error_number(failure.error) == ERROR_WINHTTP_TIMEOUT && sent) return passing_failure(kStalledServerText);
  std::string text = winhttp_error_text(failure);
  if (text == kTooManyHeadersText) return fail(text);
  return winhttp_error_is_passing(failure.error) ? passing_failure(text) : fail(text);
}

// One request on its handle: each step started here, its end waited for under the clocks.
class Exchange {
 public:
  Exchange(HINTERNET connection, const UrlParts& url, const std::string& host_text)
      : host_text_(host_text) {
    request_.reset(::WinHttpOpenRequest(connection, L"GET", widen(url.path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE));
    if (!request_) return;
    pending_ = new Pending;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(pending_);
    if (!::WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        ::WinHttpSetStatusCallback(request_.get(), &on_status, kNotices, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      delete pending_;
      pending_ = nullptr;
      request_.reset();
    }
  }

  HINTERNET handle() const { return request_.get(); }
  bool opened() const { return request_ != nullptr; }
  bool sent() {
    std::lock_guard lock(pending_->mutex);
    return pending_->sent;
  }

  // Starts a step (`start` returns WinHTTP's BOOL) and waits for its end; the
  // completion's status, or the error that ended it.
  Result<DWORD> step(const std::function<BOOL()>& start, Watch& watch) {
    {
      std::lock_guard lock(pending_->mutex);
      pending_->completed = false;
      pending_->error = 0;
    }
    if (!start()) return failure(::GetLastError());
    std::unique_lock lock(pending_->mutex);
    while (!pending_->completed) {
      const Clock::time_point now = Clock::now();
      lock.unlock();
      std::optional<Error> ended = watch.ended(now);
      lock.lock();
      if (ended && !pending_->completed) return std::move(*ended);
      pending_->changed.wait_until(lock, watch.next_look(Clock::now()), [&] { return pending_->completed; });
    }
    if (pending_->completion == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
      DWORD error = pending_->error;
      lock.unlock();
      return failure(error);
    }
    return pending_->completion;
  }

  // What the last step brought: a read's bytes, or how many wait to be read.
  DWORD bytes() const { return pending_->bytes; }
  std::string_view data() const { return {pending_->buffer.data(), pending_->bytes}; }
  char* buffer() const { return pending_->buffer.data(); }

  // The error's text; a time-out once the request was sent is the server's silence.
  Error failure(DWORD error) {
    DWORD flags = 0;
    bool was_sent = false;
    {
      std::lock_guard lock(pending_->mutex);
      flags = pending_->certificate_flags;
      was_sent = pending_->sent;
    }
    last_error_ = error = winhttp_error_number(error);
    stalled_ = error == ERROR_WINHTTP_TIMEOUT && was_sent;
    return transfer_failure({error, flags, host_text_}, was_sent);
  }
  DWORD last_error() const { return last_error_; }
  bool stalled() const { return stalled_; }

 private:
  std::string host_text_;
  Handle request_;
  Pending* pending_ = nullptr;  // the callback's until the handle closes
  DWORD last_error_ = 0;
  bool stalled_ = false;
};

std::wstring request_header_block(const HeaderList& headers) {
  std::string block;
  for (const auto& [name, value] : headers) block += name + ": " + value + "\r\n";
  return widen(block);
}

// The header block WinHTTP read, in its bytes (it hands them over one byte a character).
std::string raw_headers(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
  std::wstring wide(size / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, wide.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
    return {};
  wide.resize(size / sizeof(wchar_t));
  std::string out(wide.size(), '\0');
  std::transform(wide.begin(), wide.end(), out.begin(), [](wchar_t c) { return static_cast<char>(c & 0xff); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The status line and fields of a raw header block.
HttpHead parse_head(std::string_view raw) {
  HttpHead head;
  std::size_t at = 0;
  bool first = true;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = trim(raw.substr(at, end - at));
    at = end + 1;
    if (first) {
      first = false;
      // "HTTP/1.1 404 Not Found"
      std::size_t sp1 = line.find(' ');
      std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp1 != std::string_view::npos) {
        auto code = whole_number(line.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1));
        head.status = code && *code < 1000 ? static_cast<long>(*code) : 0;
      }
      if (sp2 != std::string_view::npos) head.reason = std::string(trim(line.substr(sp2 + 1)));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (header_name_is(name, "Content-Length")) head.content_length = whole_number(value);
    head.headers.emplace_back(std::string(name), std::string(value));
  }
  return head;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool set_dword(HINTERNET handle, DWORD option, DWORD value) {
  return ::WinHttpSetOption(handle, option, &value, sizeof value);
}

DWORD clamp_ms(std::chrono::milliseconds ms) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(ms.count(), 1, 0x7fffffff));
}

// The request's options: no redirects or cookies of WinHTTP's own, its header
// limit ours, its time-outs the patience's, its proxy the one chosen.
Result<void> configure(HINTERNET request, const HttpPatience& patience, const ProxySetting& proxy) {
  const DWORD connect = clamp_ms(patience.connect), stall = clamp_ms(patience.stall);
  if (!set_dword(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES) ||
      !::WinHttpSetTimeouts(request, static_cast<int>(connect), static_cast<int>(connect), static_cast<int>(stall),
                            static_cast<int>(stall)))
    return fail("the HTTP client refused its options: " + platform::windows_error_text(::GetLastError()));
  // Asked for, not required: an older WinHTTP keeps its own limits.
  set_dword(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, stall);
  set_dword(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, static_cast<DWORD>(kHeaderLimitBytes));
  if (!proxy.server.empty()) {
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(proxy.server.c_str()),
                            const_cast<wchar_t*>(L"")};
    if (!::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info))
      return fail("the HTTP client refused its proxy: " + platform::windows_error_text(::GetLastError()));
  }
  return {};
}

// Answers the proxy's challenge with the proxy's user name and password, the
// strongest scheme it offers first.
bool answer_proxy_challenge(HINTERNET request, const ProxySetting& proxy) {
  DWORD supported = 0, first = 0, target = 0;
  if (!::WinHttpQueryAuthSchemes(request, &supported, &first, &target)) return false;
  for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                       WINHTTP_AUTH_SCHEME_BASIC}) {
    if (supported & scheme)
      return ::WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, proxy.user.c_str(),
                                     proxy.password.c_str(), nullptr);
  }
  return false;
}

}  // namespace

HttpClient::HttpClient(HttpTls tls, std::string user_agent, HttpPatience patience, ProxyLookup proxy_lookup)
    : tls_(std::move(tls)), user_agent_(std::move(user_agent)), patience_(patience),
      proxy_lookup_(proxy_lookup ? std::move(proxy_lookup) : ProxyLookup(&desktop_proxy_for)) {}

Result<HttpHead> HttpClient::get(const HttpRequest& request, const std::function<bool(const HttpHead&)>& on_head,
                                 const std::function<bool(std::string_view)>& on_chunk, bool* interrupted) const {
  if (interrupted) *interrupted = false;
  if (auto valid = validate_headers(request.headers); !valid) return std::move(valid).take_error();
  auto first_url = parse_url(request.url);
  if (!first_url) return std::move(first_url).take_error();
  if (first_url->scheme != "https") return fail("refused to fetch " + request.url + ": only https is allowed");
  // The call's proxy, else the desktop's for this address.
  std::optional<std::string> proxy;
  if (request.proxy) {
    if (auto parsed = parse_url(*request.proxy); !parsed) return std::move(parsed).take_error();
    proxy = *request.proxy;
  } else if (ProxyChoice choice = proxy_lookup_(request.url); choice.kind == ProxyChoice::Kind::Proxy) {
    proxy = choice.url;
  }
  auto proxy_info = proxy_setting(proxy);
  if (!proxy_info) return std::move(proxy_info).take_error();

  Handle session(::WinHttpOpen(widen(user_agent_).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!session) return fail("the HTTP client could not be created: " + platform::windows_error_text(::GetLastError()));
  // TLS 1.2 and 1.3 where the system has it; 1.2 alone where it does not know 1.3.
  if (!set_dword(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS,
                 WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3))
    set_dword(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);

  Watch watch(request, patience_);
  const std::wstring header_block = request_header_block(request.headers);
  std::string url = first_url->text;
  std::uint64_t header_bytes = 0;
  Handle connection;
  std::unique_ptr<Exchange> exchange;
  HttpHead head;
  for (int redirects = 0;; ++redirects) {
    auto parts = url_parts(url);
    if (!parts) return std::move(parts).take_error();
    const std::string host_text = parts->host + ":" + std::to_string(parts->port);
    exchange.reset();
    connection.reset(::WinHttpConnect(session.get(), widen(parts->host).c_str(),
                                      static_cast<INTERNET_PORT>(parts->port), 0));
    if (!connection) return transfer_failure({::GetLastError(), 0, host_text}, false);
    exchange = std::make_unique<Exchange>(connection.get(), *parts, host_text);
    if (!exchange->opened())
      return fail("the HTTP client could not open its request: " + platform::windows_error_text(::GetLastError()));
    if (auto configured = configure(exchange->handle(), patience_, *proxy_info); !configured)
      return std::move(configured).take_error();
    HINTERNET handle = exchange->handle();
    bool answered_proxy = false;
    while (true) {
      auto sent = exchange->step(
          [&] {
            return ::WinHttpSendRequest(handle, header_block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_block.c_str(),
                                        static_cast<DWORD>(header_block.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
          },
          watch);
      auto received = sent ? exchange->step([&] { return ::WinHttpReceiveResponse(handle, nullptr); }, watch)
                           : std::move(sent);
      if (!received) {
        if (interrupted)
          *interrupted = exchange->stalled() || watch.stalled() || winhttp_error_is_interruption(exchange->last_error());
        return std::move(received).take_error();
      }
      std::string raw = raw_headers(handle);
      header_bytes += raw.size();
      if (header_bytes > kHeaderLimitBytes) return fail(kTooManyHeadersText);
      watch.arrived(raw.size(), false);
      head = parse_head(raw);
      if (head.status != 407) break;
      if (!proxy_info->has_credentials()) return fail(kProxyWantsCredentialsText);
      if (answered_proxy || !answer_proxy_challenge(handle, *proxy_info)) return fail(kProxyRefusedCredentialsText);
      answered_proxy = true;
    }
    auto location = head.header("Location");
    if (!is_redirect(head.status) || !location) break;
    auto next = resolve_url(url, *location);
    if (!next) return std::move(next).take_error();
    if (next->scheme != "https") return fail("refused to follow a redirect to " + next->text + ": only https is allowed");
    if (redirects == kMostRedirects) return fail("Maximum (" + std::to_string(kMostRedirects) + ") redirects followed");
    url = next->text;
  }

  if (!on_head(head)) return head;
  watch.reading_body(head.content_length);
  HINTERNET handle = exchange->handle();
  auto interrupted_by = [&] {
    if (interrupted)
      *interrupted = exchange->stalled() || watch.stalled() || winhttp_error_is_interruption(exchange->last_error());
  };
  while (true) {
    // Asked first how much has arrived, so that a read takes what is there and
    // never waits for a full buffer.
    auto waiting = exchange->step([&] { return ::WinHttpQueryDataAvailable(handle, nullptr); }, watch);
    if (!waiting) {
      interrupted_by();
      return std::move(waiting).take_error();
    }
    const DWORD available = std::min(exchange->bytes(), kReadBytes);
    if (available == 0) break;
    auto read = exchange->step([&] { return ::WinHttpReadData(handle, exchange->buffer(), available, nullptr); }, watch);
    if (!read) {
      interrupted_by();
      return std::move(read).take_error();
    }
    std::string_view chunk = exchange->data();
    if (chunk.empty()) break;
    watch.arrived(chunk.size(), true);
    if (!on_chunk(chunk)) return head;
  }
  if (head.content_length && watch.body_bytes() < *head.content_length) {
    if (interrupted) *interrupted = true;
    return passing_failure("the update server closed the connection with " +
                           std::to_string(*head.content_length - watch.body_bytes()) + " of " +
                           std::to_string(*head.content_length) + " bytes still to come");
  }
  return head;
}

}  // namespace velmoran::updater
