#include "release/base64.h"

#include <array>
#include <cstdint>

namespace velmoran::updater {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto kTable = make_table();

Error invalid_symbol(std::size_t offset, unsigned char byte) {
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;
  auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

  // A lone trailing symbol that is not even in the alphabet (a stray newline, say)
  // is reported as such rather than as a length problem.
  if (rem == 1) {
    unsigned char last = byte_at(len - 1);
    if (last != kPad && kTable[last] == kInvalid) return invalid_symbol(len - 1, last);
  }

  // Every complete quad but the last (which may carry padding) decodes plainly.
  std::size_t body = len >= rem ? len - rem : 0;
  if (rem == 0) body = len >= 4 ? len - 4 : 0;
  std::string out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t acc = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      std::uint8_t m = kTable[byte_at(i + j)];
      if (m == kInvalid) return invalid_symbol(i + j, byte_at(i + j));
      acc = (acc << 6) | m;
    }
    out.push_back(static_cast<char>(acc >> 16));
    out.push_back(static_cast<char>(acc >> 8));
    out.push_back(static_cast<char>(acc));
  }

  // The last one to four symbols: padding only in the third and fourth place and
  // nothing after it, then the canonical amount of it, then no spare bits.
  std::uint8_t morsels[4] = {0, 0, 0, 0};
  std::size_t count = 0, padding = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = 0; body + i < len; ++i) {
    unsigned char b = byte_at(body + i);
    if (b == kPad) {
      if (i % 4 < 2) return invalid_symbol(body + (padding > 0 ? first_pad : i), b);
      if (padding == 0) first_pad = i;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_symbol(body + first_pad, kPad);
    std::uint8_t m = kTable[b];
    if (m == kInvalid) return invalid_symbol(body + i, b);
    last_symbol = b;
    morsels[count++] = m;
  }
  if (len > 0 && count < 2) return fail("Invalid input length: " + std::to_string(body + count));
  if ((padding + count) % 4 != 0) return fail("Invalid padding");

  std::uint32_t acc = (std::uint32_t{morsels[0]} << 18) | (std::uint32_t{morsels[1]} << 12) |
                      (std::uint32_t{morsels[2]} << 6) | morsels[3];
  std::size_t bytes = count * 6 / 8;
  std::uint32_t spare_mask = bytes == 0 ? 0xffffff : (0xffffffu >> (bytes * 8));
  if (acc & spare_mask) return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                                    std::to_string(body + count - 1) + ".");
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(acc >> (16 - 8 * i)));
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t acc = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(acc >> s) & 63]);
  }
  std::size_t left = bytes.size() - i;
  if (left) {
    std::uint32_t acc = at(i) << 16;
    if (left == 2) acc |= at(i + 1) << 8;
    out.push_back(kAlphabet[(acc >> 18) & 63]);
    out.push_back(kAlphabet[(acc >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(acc >> 6) & 63] : kPad);
    out.push_back(kPad);
  }
  return out;
}

}  // namespace velmoran::updater
