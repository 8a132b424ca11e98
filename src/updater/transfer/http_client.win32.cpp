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
#include "updater/transfer/redirect.h"
#include "updater/transfer/response_head.h"
#include "updater/transfer/transfer_limits.h"
#include "updater/transfer/url.h"
#include "updater/transfer/winhttp_errors.win32.h"

namespace velmoran::updater {
namespace {

using Clock = TransferClock;
using platform::widen;

constexpr DWORD kReadBytes = 256 * 1024;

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
  // The server must be reached, TLS included, within `limit` from now.
  void connect_within(std::chrono::milliseconds limit) { connect_by_ = Clock::now() + limit; }
  bool opened() const { return request_ != nullptr; }
  bool sent() {
    std::lock_guard lock(pending_->mutex);
    return pending_->sent;
  }

  // Starts a step (`start` returns WinHTTP's BOOL) and waits for its end; the
  // completion's status, or the error that ended it.
  Result<DWORD> step(const std::function<BOOL()>& start, TransferWatch& watch) {
    {
      std::lock_guard lock(pending_->mutex);
      pending_->completed = false;
      pending_->error = 0;
    }
    if (!start()) return failure(::GetLastError());
    std::unique_lock lock(pending_->mutex);
    while (!pending_->completed) {
      const Clock::time_point now = Clock::now();
      // Reaching the server includes its TLS handshake, which WinHTTP times
      // as a read; the connect time holds for both.
      if (!pending_->sent && connect_by_ && now >= *connect_by_) {
        lock.unlock();
        return transfer_failure({ERROR_WINHTTP_TIMEOUT, 0, host_text_}, false);
      }
      lock.unlock();
      std::optional<Error> ended = watch.ended(now);
      lock.lock();
      if (ended && !pending_->completed) return std::move(*ended);
      Clock::time_point look = watch.next_look(Clock::now());
      if (!pending_->sent && connect_by_) look = std::min(look, *connect_by_);
      pending_->changed.wait_until(lock, look, [&] { return pending_->completed; });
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
  std::optional<Clock::time_point> connect_by_;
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


bool set_dword(HINTERNET handle, DWORD option, DWORD value) {
  return ::WinHttpSetOption(handle, option, &value, sizeof value);
}

DWORD clamp_ms(std::chrono::milliseconds ms) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(ms.count(), 1, 0x7fffffff));
}

// The request's options: no redirects or cookies of WinHTTP's own, its header
// limit ours, its time-outs the patience's.
Result<void> configure(HINTERNET request, const HttpPatience& patience) {
  const DWORD connect = clamp_ms(patience.connect), stall = clamp_ms(patience.stall);
  if (!set_dword(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES) ||
      !::WinHttpSetTimeouts(request, static_cast<int>(connect), static_cast<int>(connect), static_cast<int>(stall),
                            static_cast<int>(stall)))
    return fail("the HTTP client refused its options: " + platform::windows_error_text(::GetLastError()));
  // Asked for, not required: an older WinHTTP keeps its own limits. The headers'
  // time-out is the stall time too: wine applies it to each read of them, while
  // Windows counts it for the whole block, where a server dripping its headers
  // for longer than the stall time reads as one that stopped.
  set_dword(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, stall);
  set_dword(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, static_cast<DWORD>(kHeaderLimitBytes));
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

// The proxy for one address of the chain, chosen when the chain reaches it.
using ProxyFor = std::function<Result<std::optional<std::string>>(const std::string& url)>;

// One get(): a session for each hop, with that address's proxy (a session's
// proxy is the one every WinHTTP honours, wine's included), and the clocks, which
// span the whole chain.
class Transfer {
 public:
  Transfer(const HttpRequest& request, const HttpPatience& patience, std::string user_agent, ProxyFor proxy_for,
           bool* interrupted)
      : request_(request), patience_(patience), user_agent_(std::move(user_agent)), proxy_for_(std::move(proxy_for)),
        watch_(request, patience), interrupted_(interrupted) {}

  // The final answer's head, each redirect followed with its own address's proxy
  // while it stays on https.
  Result<HttpHead> head() {
    std::string url = request_.url;
    for (int redirects = 0;; ++redirects) {
      auto proxy = proxy_for_(url);
      if (!proxy) return std::move(proxy).take_error();
      auto setting = proxy_setting(*proxy);
      if (!setting) return std::move(setting).take_error();
      proxy_ = std::move(*setting);
      if (auto opened = open(); !opened) return std::move(opened).take_error();
      header_block_ = request_header_block(headers_for(request_.headers, request_.url, url));
      auto head = answer(url);
      if (!head) return head;
      auto next = redirect_target(url, head->status, head->headers);
      if (!next) return std::move(next).take_error();
      if (!*next) return head;
      if (redirects == kMaxRedirects) return fail(kTooManyRedirectsText);
      url = **next;
    }
  }

 private:
  // A session for one hop, with its proxy: the choice is made, so no bypass list
  // of WinHTTP's applies. The hop before goes first, request to session.
  Result<void> open() {
    exchange_.reset();
    connection_.reset();
    session_.reset();
    const bool proxied = !proxy_.server.empty();
    session_.reset(::WinHttpOpen(widen(user_agent_).c_str(),
                                 proxied ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 proxied ? proxy_.server.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                 WINHTTP_FLAG_ASYNC));
    if (!session_) return fail("the HTTP client could not be created: " + platform::windows_error_text(::GetLastError()));
    // TLS 1.2 and 1.3 where the system has it; 1.2 alone where it does not know 1.3.
    if (!set_dword(session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS,
                   WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3))
      set_dword(session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
    return {};
  }

 public:
  // The body, chunk by chunk; `head` again at its end, or when `on_chunk` stops it.
  Result<HttpHead> body(const HttpHead& head, const std::function<bool(std::string_view)>& on_chunk) {
    watch_.reading_body(head.content_length);
    HINTERNET handle = exchange_->handle();
    while (true) {
      // Asked first how much has arrived, so that a read takes what is there and
      // never waits for a full buffer.
      auto waiting = exchange_->step([&] { return ::WinHttpQueryDataAvailable(handle, nullptr); }, watch_);
      if (!waiting) return failed(std::move(waiting).take_error());
      const DWORD available = std::min(exchange_->bytes(), kReadBytes);
      if (available == 0) break;
      auto read = exchange_->step([&] { return ::WinHttpReadData(handle, exchange_->buffer(), available, nullptr); },
                                  watch_);
      if (!read) return failed(std::move(read).take_error());
      std::string_view chunk = exchange_->data();
      if (chunk.empty()) break;
      watch_.arrived(chunk.size(), true);
      if (!on_chunk(chunk)) return head;
    }
    if (head.content_length && watch_.body_bytes() < *head.content_length) {
      if (interrupted_) *interrupted_ = true;
      return passing_failure("the update server closed the connection with " +
                             std::to_string(*head.content_length - watch_.body_bytes()) + " of " +
                             std::to_string(*head.content_length) + " bytes still to come");
    }
    return head;
  }

 private:
  // One request to `url`: sent, its head read, a proxy's challenge answered once.
  Result<HttpHead> answer(const std::string& url) {
    auto parts = url_parts(url);
    if (!parts) return std::move(parts).take_error();
    const std::string host_text = parts->host + ":" + std::to_string(parts->port);
    connection_.reset(
        ::WinHttpConnect(session_.get(), widen(parts->host).c_str(), static_cast<INTERNET_PORT>(parts->port), 0));
    if (!connection_) return transfer_failure({::GetLastError(), 0, host_text}, false);
    exchange_ = std::make_unique<Exchange>(connection_.get(), *parts, host_text);
    if (!exchange_->opened())
      return fail("the HTTP client could not open its request: " + platform::windows_error_text(::GetLastError()));
    if (auto configured = configure(exchange_->handle(), patience_); !configured) return std::move(configured).take_error();
    HINTERNET handle = exchange_->handle();
    exchange_->connect_within(patience_.connect);
    for (bool answered_proxy = false;; answered_proxy = true) {
      auto sent = exchange_->step(
          [&] {
            return ::WinHttpSendRequest(handle, header_block_.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_block_.c_str(),
                                        static_cast<DWORD>(header_block_.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
          },
          watch_);
      if (!sent) return failed(std::move(sent).take_error());
      auto received = exchange_->step([&] { return ::WinHttpReceiveResponse(handle, nullptr); }, watch_);
      if (!received) return failed(std::move(received).take_error());
      std::string raw = raw_headers(handle);
      header_bytes_ += raw.size();
      if (header_bytes_ > kHeaderLimitBytes) return fail(kTooManyHeadersText);
      watch_.arrived(raw.size(), false);
      HttpHead head = parse_head_block(raw);
      if (head.status != 407 || proxy_.server.empty()) return head;
      if (!proxy_.has_credentials()) return fail(kProxyWantsCredentialsText);
      if (answered_proxy || !answer_proxy_challenge(handle, proxy_)) return fail(kProxyRefusedCredentialsText);
    }
  }

  // A failure of a step, telling whether another request may go on where it stopped.
  Error failed(Error error) {
    if (interrupted_)
      *interrupted_ = exchange_->stalled() || watch_.stalled() || winhttp_error_is_interruption(exchange_->last_error());
    return error;
  }

  const HttpRequest& request_;
  const HttpPatience& patience_;
  std::string user_agent_;
  ProxyFor proxy_for_;
  ProxySetting proxy_;  // the hop's
  TransferWatch watch_;
  std::wstring header_block_;
  bool* interrupted_;
  std::uint64_t header_bytes_ = 0;  // of every answer, redirects included
  // Closed in this order: the request, its connection, the session.
  Handle session_;
  Handle connection_;
  std::unique_ptr<Exchange> exchange_;
};

}  // namespace

// The call's proxy, else the desktop's for this address; no answer from the
// desktop is a direct connection, as WinHTTP reads none of its own.
Result<std::optional<std::string>> HttpClient::proxy_for(const HttpRequest& request, const std::string& url,
                                                         TransferClock::time_point started) const {
  if (request.proxy) return std::optional<std::string>(*request.proxy);
  ProxyChoice choice = proxy_lookup_(url, proxy_lookup_deadline(request, patience_, started, TransferClock::now()));
  if (choice.kind == ProxyChoice::Kind::TooLate) return passing_failure(kProxyLookupTooLongText);
  if (choice.kind == ProxyChoice::Kind::Proxy) return std::optional<std::string>(choice.url);
  return std::optional<std::string>{};
}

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
  if (request.proxy) {
    if (auto parsed = parse_url(*request.proxy); !parsed) return std::move(parsed).take_error();
  }
  const TransferClock::time_point started = TransferClock::now();
  HttpRequest first = request;
  first.url = first_url->text;
  Transfer transfer(first, patience_, user_agent_, [&](const std::string& url) { return proxy_for(request, url, started); },
                    interrupted);
  auto head = transfer.head();
  if (!head) return head;
  if (!on_head(*head)) return head;
  return transfer.body(*head, on_chunk);
}

}  // namespace velmoran::updater
