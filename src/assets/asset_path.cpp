/*
 * Turns a request URL into a decoded path, and a path into the ordered keys under which a stored
 * file may be found. Decoding works on raw bytes first and repairs invalid UTF-8 afterwards, so a
 * character spread over several escapes is put together before it is judged.
 */
#include "assets/asset_path.h"

#include <cstdint>

namespace velmoran::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  // The narrowed second byte rejects overlong forms after E0 and F0, and code points above
  // U+10FFFF after F4.
  uint8_t min_second = 0x80, max_second = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) min_second = 0xA0;
    if (lead == 0xED) max_second = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) min_second = 0x90;
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < min_second || byte(i + 1) > max_second) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = utf8_sequence_length(bytes, i);
    if (length == 0) {
      out += kReplacement;
      // Moves on by one byte only, so a valid character right after a broken sequence survives: E2
      // 82 41 becomes two U+FFFD and then "A".
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape that is cut short or not hexadecimal stays as literal text. Decoded output is not
    // scanned again, so "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

std::string request_path(std::string_view url, std::string_view origin) {
  std::string_view path;
  if (url.substr(0, origin.size()) == origin) path = url.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  // Cut before decoding, while the leading "/" is dropped after it: "/a%2F" keeps its last slash
  // and gives "a/", but "/%2Fa" gives "/a".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  // Checked last: "//" is the root too.
  if (decoded.empty()) return std::string(kEntryDocument);
  return decoded;
}

std::string asset_key(std::string_view path) {
  std::string key;
  bool in_separator = true;  // a leading separator is added below
  for (char c : path) {
    if (c == '/' || c == '\\') {
      in_separator = true;
      continue;
    }
    // A separator is written only when a further character follows, so trailing ones vanish:
    // "a//b/" becomes "/a/b".
    if (in_separator) key += '/';
    in_separator = false;
    key += c;
  }
  return key.empty() ? "/" : key;
}

std::vector<std::string> candidate_keys(std::string_view path) {
  const std::string p(path);
  // For "docs" this gives "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  return {asset_key(p), asset_key(p + ".html"), asset_key(p + "/index.html"), asset_key(kEntryDocument)};
}

}  // namespace velmoran::assets
