/*
 * Draws random bytes and writes them as printable text, turning each 4-byte group into five
 * base-85 digits.
 */
#include "bridge/bridge_key.h"

#include <array>

#include "platform/random_source.h"

namespace velmoran::bridge {
namespace {

constexpr char kZ85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string text;
  text.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // The first byte is the most significant, as Z85 requires.
    std::uint32_t value = std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                          std::uint32_t(bytes[i + 2]) << 8 | std::uint32_t(bytes[i + 3]);
    char block[5];
    // Remainders give the lowest digit first, so the block fills from its end: bytes 0, 0, 0, 86
    // become "00011".
    for (int k = 4; k >= 0; --k) {
      block[k] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    text.append(block, 5);
  }
  return text;
}

std::string make_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  platform::fill_random(bytes);
  // 16 is a multiple of 4, so the optional holds a value.
  return *z85_encode(bytes);
}

}  // namespace velmoran::bridge
