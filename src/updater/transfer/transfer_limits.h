#pragma once
// The clocks every transfer keeps, whatever the system's HTTP library: the rate
// floor, the deadline that grows with a download's size, the watch over them all,
// and the reading of a Content-Length.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/transfer/http_client.h"

namespace velmoran::updater {

using TransferClock = std::chrono::steady_clock;

// A call's time-out, as a duration that cannot overflow the clock (a hundred years at most).
std::chrono::milliseconds time_out_of(std::uint64_t timeout_ms);
// How long `bytes` take at `rate` bytes a second.
std::chrono::milliseconds transfer_time(std::uint64_t bytes, std::uint64_t rate);

// A header's number: digits only, no larger than 64 bits can hold.
std::optional<std::uint64_t> whole_number(std::string_view text);

// The lowest rate a transfer must keep: every window, counted from the start,
// must bring at least `needed` bytes.
class RateFloor {
 public:
  RateFloor(std::chrono::milliseconds window, std::uint64_t bytes_per_second);
  // Whether the window that ended by `now` brought too little; starts the next.
  bool fell_below(TransferClock::time_point now, std::uint64_t received);
  // When the window under way ends.
  TransferClock::time_point window_end() const { return window_start_ + window_; }

 private:
  std::chrono::milliseconds window_;
  std::uint64_t needed_;
  TransferClock::time_point window_start_;
  std::uint64_t received_at_start_ = 0;
};

// A download's deadline grows with its size: the time a link of the patience's
// rate needs for what it is known to be (its length, or what arrived when that is
// more), plus the grace.
class SizedDeadline {
 public:
  SizedDeadline(const HttpRequest::SizedDeadline& from, const HttpPatience& patience);
  bool passed(TransferClock::time_point now, std::optional<std::uint64_t> content_length,
              std::uint64_t body_bytes) const;

 private:
  TransferClock::time_point since_;
  std::uint64_t held_;
  std::uint64_t rate_;
  std::chrono::milliseconds grace_;
};

// The clocks of one request, kept by the thread that waits for it: its
// deadline, sized deadline, rate floor, time-out and, once its body is read, the
// stall time.
class TransferWatch {
 public:
  TransferWatch(const HttpRequest& request, const HttpPatience& patience);

  void arrived(std::uint64_t bytes, bool body);
  void reading_body(std::optional<std::uint64_t> length);
  std::uint64_t body_bytes() const { return body_bytes_; }

  // The error that ends the transfer at `now`, when one does.
  std::optional<Error> ended(TransferClock::time_point now);
  bool stalled() const { return stalled_; }
  // When to look at the clocks again: at the next limit, and at least every second.
  TransferClock::time_point next_look(TransferClock::time_point now) const;

 private:
  const HttpPatience& patience_;
  std::optional<TransferClock::time_point> deadline_;
  std::optional<RateFloor> floor_;
  std::optional<SizedDeadline> sized_;
  std::optional<TransferClock::time_point> timeout_at_;
  std::uint64_t timeout_ms_ = 0;
  std::uint64_t received_ = 0, body_bytes_ = 0;
  std::optional<std::uint64_t> content_length_;
  bool in_body_ = false, stalled_ = false;
  TransferClock::time_point last_arrival_ = TransferClock::now();
};

}  // namespace velmoran::updater
