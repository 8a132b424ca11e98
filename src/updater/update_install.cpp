#include "updater/update_install.h"

#include <algorithm>
#include <thread>

#include "release/signature_check.h"
#include "updater/transfer/resume.h"

namespace velmoran::updater {

// Headers given here replace the offer's whole set rather than merging with it. An unset override
// keeps the offer's value, so a call can change a timeout but not remove it.
OfferedUpdate apply_overrides(OfferedUpdate copy, const InstallOverrides& overrides) {
  if (overrides.headers) copy.headers = *overrides.headers;
  if (overrides.timeout_ms) copy.timeout_ms = overrides.timeout_ms;
  if (overrides.restart_after_install) copy.restart_after_install = *overrides.restart_after_install;
  return copy;
}

namespace {

constexpr const char* kTooLargeText = "the download is larger than 1 GiB";

// A download under way: the bytes held so far, what the first whole answer said
// of the file, and how much of it the page has been told about.
class HeldDownload {
 public:
  explicit HeldDownload(const DownloadProgress& progress) : progress_(progress) {}

  platform::LargeBuffer& body() { return body_; }
  std::uint64_t held() const { return body_.size(); }
  const std::optional<std::string>& validator() const { return validator_; }
  const std::optional<std::uint64_t>& total() const { return total_; }
  // Asks the next request for the rest, when there is a way to name the file.
  bool can_resume() const { return held() > 0 && validator_; }

  // A whole answer: the download starts again from its first byte.
  void start_over(const HttpHead& head) {
    body_.clear();
    total_ = head.content_length;
    validator_ = resume_validator(head);
    // Reserving is only a help; appending will tell when memory is short.
    if (total_ && *total_ <= kDownloadLimitBytes) (void)body_.reserve(static_cast<std::size_t>(*total_));
  }
  // The next request asks for the whole file again.
  void forget() {
    body_.clear();
    validator_.reset();
  }

  // Appends a chunk; the page hears of each byte once, whether it came before a
  // new start or not, so its progress never goes back.
  std::optional<std::string> append(std::string_view chunk) {
    if (body_.size() + chunk.size() > kDownloadLimitBytes) return std::string(kTooLargeText);
    if (!body_.append(chunk)) return std::string("not enough memory to hold the download");
    if (!started_) {
      started_ = true;
      if (progress_.started) progress_.started(total_);
    }
    if (body_.size() > reported_) {
      if (progress_.progress) progress_.progress(static_cast<std::size_t>(body_.size() - reported_));
      reported_ = body_.size();
    }
    return std::nullopt;
  }

 private:
  const DownloadProgress& progress_;
  platform::LargeBuffer body_;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> validator_;
  bool started_ = false;
  std::uint64_t reported_ = 0;
};

constexpr const char* kUnfittingPartText = "the update server sent a part of the download that does not fit what it sent before";

// How one request of a download ended.
struct Attempt {
  Result<HttpHead> head = fail("");
  bool interrupted = false;
  long status = 0;
  std::optional<std::string> stop_reason;  // the download's own reason to stop
  bool start_over = false;                 // the next request asks for the whole file
};

Attempt request_once(const HttpClient& client, HttpRequest request, HeldDownload& held) {
  Attempt out;
  const bool resuming = held.can_resume();
  if (resuming) {
    request.headers.emplace_back("Range", "bytes=" + std::to_string(held.held()) + "-");
    request.headers.emplace_back("If-Range", *held.validator());
    request.sized_deadline->held = held.held();
  }
  out.head = client.get(
      request,
      [&](const HttpHead& h) {
        out.status = h.status;
        if (h.status == 206) {
          auto text = h.header("Content-Range");
          auto range = text ? parse_content_range(*text) : std::nullopt;
          if (resuming && range && continues_held(*range, held.held(), held.total())) return true;
          out.stop_reason = kUnfittingPartText;
          out.start_over = true;
          return false;
        }
        if (h.status == 416 && resuming) {
          out.stop_reason = kUnfittingPartText;
          out.start_over = true;
          return false;
        }
        if (h.status < 200 || h.status > 299) return false;
        if (h.content_length && *h.content_length > kDownloadLimitBytes) {
          out.stop_reason = kTooLargeText;
          return false;
        }
        // The server ignored the range, or the file changed since: its first byte again.
        held.start_over(h);
        return true;
      },
      [&](std::string_view chunk) {
        out.stop_reason = held.append(chunk);
        return !out.stop_reason;
      },
      &out.interrupted);
  return out;
}

}  // namespace

Result<platform::LargeBuffer> download_installer(const OfferedUpdate& update, const HttpClient& client,
                                                 const DownloadProgress& progress) {
  if (auto valid = validate_headers(update.headers); !valid) return std::move(valid).take_error();
  HttpRequest request;
  request.url = update.download_url;
  request.headers = with_default_accept(update.headers, "application/octet-stream");
  request.timeout_ms = update.timeout_ms;
  request.proxy = update.proxy;
  // A download may take long, but a server that drips it is not waited for, and
  // however it sends, it is over within a time that grows with its size.
  request.rate_floor = true;
  request.sized_deadline = HttpRequest::SizedDeadline{std::chrono::steady_clock::now(), 0};

  const HttpPatience& patience = client.patience();
  HeldDownload held(progress);
  auto pause = patience.resume_pause;
  const auto started = request.sized_deadline->since;
  for (int tries_left = std::max(0, patience.resume_tries);; --tries_left) {
    // The call's time-out is for the whole download, every try included.
    if (update.timeout_ms) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      request.timeout_ms = *update.timeout_ms > static_cast<std::uint64_t>(spent.count())
                               ? *update.timeout_ms - static_cast<std::uint64_t>(spent.count())
                               : 1;
    }
    Attempt attempt = request_once(client, request, held);
    bool again = false;
    if (!attempt.head) {
      if (!attempt.interrupted || tries_left == 0) return std::move(attempt.head).take_error();
      again = true;
    } else if (attempt.start_over) {
      if (tries_left == 0) return fail(*attempt.stop_reason);
      held.forget();
      again = true;
    } else if (attempt.stop_reason) {
      return fail(*attempt.stop_reason);
    } else if (attempt.status < 200 || attempt.status > 299) {
      return fail("`Download request failed with status: " + status_text(*attempt.head) + "`");
    }
    if (!again) break;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
  if (progress.finished) progress.finished();
  return std::move(held.body());
}

Result<void> download_and_install(const OfferedUpdate& update, const HttpClient& client,
                                  const DownloadProgress& progress, const InstallerHandoff& handoff) {
  auto bytes = download_installer(update, client, progress);
  if (!bytes) return std::move(bytes).take_error();
  SignatureCheck check{update.pubkey, update.signature, update.version, update.require_signed_version};
  if (auto verified = verify_update_signature(bytes->view(), check); !verified) return verified;
  // The view borrows from `bytes`, which lives only until this function returns, so a hand-off
  // must not keep it.
  return handoff(update, bytes->view());
}

}  // namespace velmoran::updater
