#include "updater/transfer/transfer_limits.h"

#include <algorithm>

namespace velmoran::updater {

std::optional<std::uint64_t> whole_number(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

RateFloor::RateFloor(std::chrono::milliseconds window, std::uint64_t bytes_per_second)
    : window_(window),
      needed_(bytes_per_second * static_cast<std::uint64_t>(std::max<std::int64_t>(0, window.count())) / 1000),
      window_start_(TransferClock::now()) {}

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
  std::uint64_t size = held_ + std::max(content_length.value_or(0), body_bytes);
  auto needed = std::chrono::milliseconds(size / rate_ * 1000 + size % rate_ * 1000 / rate_);
  return now - since_ >= grace_ + needed;
}

}  // namespace velmoran::updater
