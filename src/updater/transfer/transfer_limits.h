#pragma once
// The clocks every transfer keeps, whatever the system's HTTP library: the rate
// floor, the deadline that grows with a download's size, and the reading of a
// Content-Length.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "updater/transfer/http_client.h"

namespace velmoran::updater {

using TransferClock = std::chrono::steady_clock;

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

}  // namespace velmoran::updater
