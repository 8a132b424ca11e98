#pragma once
// A server's Retry-After: a number of seconds, or the HTTP date after which to ask
// again.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace velmoran::updater {

// The seconds to wait from `now`: 0 for a date already past; nothing for a value
// that is neither form.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value, std::time_t now);

}  // namespace velmoran::updater
