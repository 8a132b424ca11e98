/*
 * Works out a transfer's time limits and tells when one has been crossed. A TransferWatch is built
 * from the request and the patience, fed through arrived and reading_body, and polled through
 * ended; next_look gives the time of the next poll. RateFloor and SizedDeadline do the arithmetic
 * for two of its limits, and proxy_lookup_deadline bounds the lookup by the request's own limits.
 */
#include "updater/transfer/transfer_limits.h"

#include <algorithm>

namespace velmoran::updater {

std::chrono::milliseconds time_out_of(std::uint64_t timeout_ms) {
  // Capped while still unsigned, so a huge value cannot turn negative as signed milliseconds.
  return std::chrono::milliseconds(std::min<std::uint64_t>(timeout_ms, 1000ULL * 3600 * 24 * 365 * 100));
}

std::chrono::milliseconds transfer_time(std::uint64_t bytes, std::uint64_t rate) {
  // Dividing first keeps the products small: 2500 bytes at 1000 a second give 2000 + 500 ms. The
  // rate must not be 0; callers here raise it to at least 1.
  return std::chrono::milliseconds(bytes / rate * 1000 + bytes % rate * 1000 / rate);
}

TransferClock::time_point proxy_lookup_deadline(const HttpRequest& request, const HttpPatience& patience,
                                                TransferClock::time_point started, TransferClock::time_point now) {
  TransferClock::time_point by = now + patience.proxy_lookup;
  if (request.deadline) by = std::min(by, *request.deadline);
  // The time-out runs from the start of the request, so time already spent is not given back to a
  // later lookup.
  if (request.timeout_ms) by = std::min(by, started + time_out_of(*request.timeout_ms));
  if (request.sized_deadline) {
    const std::uint64_t rate = std::max<std::uint64_t>(1, patience.sized_deadline_bytes_per_second);
    by = std::min(by, request.sized_deadline->since + patience.sized_deadline_grace +
                          transfer_time(request.sized_deadline->held, rate));
  }
  return by;
}

std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying: 1844674407370955161 can take a final 5, which makes UINT64_MAX,
    // but not a 6.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

RateFloor::RateFloor(std::chrono::milliseconds window, std::uint64_t bytes_per_second)
    : window_(window),
      needed_(bytes_per_second * static_cast<std::uint64_t>(std::max<std::int64_t>(0, window.count())) / 1000),
      window_start_(TransferClock::now()) {}

// `received` is the running total, so the window's share is a difference. The next window starts
// at `now`, not at the old end, and a window that failed is not restarted.
bool RateFloor::fell_below(TransferClock::time_point now, std::uint64_t received) {
  if (now - window_start_ < window_) return false;
  if (received - received_at_start_ < needed_) return true;
  window_start_ = now;
  received_at_start_ = received;
  return false;
}

SizedDeadline::SizedDeadline(const HttpRequest::SizedDeadline& from, const HttpPatience& patience)
    : since_(from.since), held_(from.held), rate_(std::max<std::uint64_t>(1, patience.sized_deadline_bytes_per_second)),
      grace_(patience.sized_deadline_grace) {}

bool SizedDeadline::passed(TransferClock::time_point now, std::optional<std::uint64_t> content_length,
                           std::uint64_t body_bytes) const {
  // Without a length, the bytes arrived so far set the size and the deadline moves with them. With
  // 400 held and a length of 600 at 100 bytes a second, the limit is 10 seconds plus the grace.
  std::uint64_t size = held_ + std::max(content_length.value_or(0), body_bytes);
  auto needed = transfer_time(size, rate_);
  return now - since_ >= grace_ + needed;
}

// Keeps a reference to the patience, which must outlive the watch. The rate floor and the time-out
// start counting here.
TransferWatch::TransferWatch(const HttpRequest& request, const HttpPatience& patience)
    : patience_(patience), deadline_(request.deadline) {
  if (request.rate_floor) floor_.emplace(patience.floor_window, patience.floor_bytes_per_second);
  if (request.sized_deadline) sized_.emplace(*request.sized_deadline, patience);
  if (request.timeout_ms) {
    // A time-out of 0 becomes 1 ms; it does not mean "no limit".
    timeout_ms_ = std::max<std::uint64_t>(1, *request.timeout_ms);
    timeout_at_ = TransferClock::now() + time_out_of(timeout_ms_);
  }
}

// Header bytes count towards the rate floor, but only body bytes towards the sized deadline.
void TransferWatch::arrived(std::uint64_t bytes, bool body) {
  received_ += bytes;
  if (body) body_bytes_ += bytes;
  last_arrival_ = TransferClock::now();
}

void TransferWatch::reading_body(std::optional<std::uint64_t> length) {
  content_length_ = length;
  in_body_ = true;
  // Restarts the stall clock, so the wait before the body is not charged to it.
  last_arrival_ = TransferClock::now();
}

// When several limits have passed, the first in this order names the error. Not a pure query:
// fell_below may start a new window.
std::optional<Error> TransferWatch::ended(TransferClock::time_point now) {
  if (deadline_ && now >= *deadline_) return passing_failure(kDeadlinePassedText);
  if (sized_ && sized_->passed(now, content_length_, body_bytes_)) return passing_failure(kDownloadTooLongText);
  if (floor_ && floor_->fell_below(now, received_)) return passing_failure(kTooSlowText);
  if (timeout_at_ && now >= *timeout_at_)
    return passing_failure("the request timed out after " + std::to_string(timeout_ms_) + " milliseconds");
  // Before the body, silence is the system library's to time: it alone sees header bytes arrive.
  if (in_body_ && now - last_arrival_ >= patience_.stall) {
    stalled_ = true;
    return passing_failure(kStalledServerText);
  }
  return std::nullopt;
}

TransferClock::time_point TransferWatch::next_look(TransferClock::time_point now) const {
  // The sized deadline is not among the limits below; this one-second look is what catches it.
  TransferClock::time_point at = now + std::chrono::seconds(1);
  if (deadline_) at = std::min(at, *deadline_);
  if (timeout_at_) at = std::min(at, *timeout_at_);
  if (floor_) at = std::min(at, floor_->window_end());
  if (in_body_) at = std::min(at, last_arrival_ + patience_.stall);
  // At least 1 ms ahead, so a limit already past does not make the caller spin.
  return std::max(at, now + std::chrono::milliseconds(1));
}

}  // namespace velmoran::updater
