/*
 * Checks a minisign signature over a block of data and then holds the version named in the signed
 * comment against the announced one. verify_update_signature decodes key and signature, compares
 * their key ids, verifies the data, then verifies the comment through the second signature, and
 * only after that lets check_signed_version read the comment. That order must stay: until the
 * second signature holds, the comment is unproven text. The first step that fails returns its
 * error and nothing after it runs.
 */
#include "release/signature_check.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "release/base64.h"
#include "release/semver.h"

namespace velmoran::updater {
namespace {

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
constexpr const char* kUnexpectedAlgorithm = "Unexpected signature algorithm";
constexpr const char* kWrongKey = "The signature was created with a different key than the one provided";
constexpr const char* kVerificationFailed = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

struct PublicKey {
  std::array<unsigned char, 8> key_id;
  std::array<unsigned char, 32> key;
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm;
  std::array<unsigned char, 8> key_id;
  std::array<unsigned char, 64> signature;
  std::string trusted_comment_line;
  std::array<unsigned char, 64> global_signature;
};

// Lines as text files have them: split at "\n", a trailing "\r" dropped, no empty
// last line after a final "\n". Only the first `most` are taken: the readers look
// at no more, and a text of nothing but line breaks must not cost a view each.
std::vector<std::string_view> split_lines(std::string_view text, std::size_t most) {
  // The lines are views into the text, which must outlive them. Blank lines are kept, because the
  // readers find each part by its line index.
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < most) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Needed for a last line without a line break: npos + 1 wraps to 0, remove_prefix would take
    // nothing away, and the same line would be added again until `most` is reached.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads N bytes unchecked, so callers compare the decoded size first.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

Result<PublicKey> read_public_key(std::string_view pubkey_base64) {
  auto text = decode_base64(pubkey_base64);
  if (!text) return std::move(text).take_error();
  if (!is_valid_utf8(*text)) return fail(kInvalidEncoding);
  auto lines = split_lines(*text, 2);
  if (lines.size() < 2) return fail(kInvalidEncoding);
  auto bin = decode_base64(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. The first line of the text is not
  // looked at.
  if (!bin || bin->size() != 42) return fail(kInvalidEncoding);
  if ((*bin)[0] != 'E' || (*bin)[1] != 'd') return fail(kUnexpectedAlgorithm);
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bin).substr(2, 8));
  copy_into(key.key, std::string_view(*bin).substr(10, 32));
  return key;
}

Result<MinisignSignature> read_signature(std::string_view text) {
  auto lines = split_lines(text, 4);
  if (lines.size() < 4) return fail(kInvalidEncoding);
  auto bin = decode_base64(lines[1]);
  if (!bin || bin->size() != 74) return fail(kInvalidEncoding);
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return fail(kInvalidEncoding);
  MinisignSignature sig;
  copy_into(sig.algorithm, std::string_view(*bin).substr(0, 2));
  copy_into(sig.key_id, std::string_view(*bin).substr(2, 8));
  copy_into(sig.signature, std::string_view(*bin).substr(10, 64));
  sig.trusted_comment_line = std::string(lines[2]);
  copy_into(sig.global_signature, *global);
  return sig;
}

bool ed25519_holds(const std::array<unsigned char, 64>& signature, const unsigned char* message,
                   std::size_t length, const std::array<unsigned char, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.data()) == 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char c = at(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    std::uint32_t cp;
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms, and bytes
    // from 0xF5 up only values above U+10FFFF, so they fall through to the refusal.
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
    else return false;
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char cc = at(i + k);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0), surrogates (ED A0 80 gives 0xD800) and values
    // past the last code point (F4 90 80 80 gives 0x110000). Two-byte forms need no test, as a
    // lead of C2 already gives at least 0x80.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest valid sequence starting here, else one replaced byte.
    std::size_t len = 0;
    // No proper prefix of a multi-byte character is valid, so the first length that passes is one
    // whole character. The cut-off pair E2 82 passes at no length and becomes two replacement
    // characters, one for each byte.
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
      if (is_valid_utf8(bytes.substr(i, n))) {
        len = n;
        break;
      }
    }
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

Result<void> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                                  bool require_signed_version) {
  std::string_view rest = trusted_comment;
  std::optional<std::string_view> signed_text;
  // Goes through the tab-separated fields and stops at the first that starts with "version:"; a
  // later one is not read. An empty value still counts as given, unlike a missing field.
  while (true) {
    std::size_t tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    if (field.rfind("version:", 0) == 0) {
      signed_text = field.substr(8);
      break;
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (!signed_text) {
    if (require_signed_version)
      return fail(
          "The update signature does not specify the version it was signed for, which requireSignedVersion "
          "requires. Re-sign and re-publish this release, or disable requireSignedVersion.");
    return {};
  }
  auto signed_version = parse_version(drop_leading_v(*signed_text));
  auto announced = parse_version(drop_leading_v(announced_version));
  // Read as versions, "v1.2.0" and "1.2.0" are the same, while 1.2.0 and 1.2.0+1 differ. If either
  // text is no version, the two must match byte for byte, with any leading v left on.
  bool same = signed_version && announced ? *signed_version == *announced : *signed_text == announced_version;
  if (!same)
    return fail("The update was signed for version " + std::string(*signed_text) +
                " but the update endpoint announced version " + std::string(announced_version) +
                ". The endpoint response may have been tampered with to force installing a different release.");
  return {};
}

Result<void> verify_update_signature(std::string_view data, const SignatureCheck& check) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return fail("the signature library could not be initialised");
  auto key = read_public_key(check.pubkey);
  if (!key) return std::move(key).take_error();

  auto text = decode_base64(check.signature);
  if (!text) return std::move(text).take_error();
  if (!is_valid_utf8(*text))
    return fail("The signature " + std::string(check.signature) +
                " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                "contents of the signature file produced when the release was packaged, given as a string.");
  auto sig = read_signature(*text);
  if (!sig) return std::move(sig).take_error();

  if (sig->key_id != key->key_id) return fail(kWrongKey);
  if (sig->trusted_comment_line.rfind(kTrustedPrefix, 0) != 0) return fail(kInvalidEncoding);
  std::string_view trusted = std::string_view(sig->trusted_comment_line).substr(kTrustedPrefix.size());

  bool prehashed;
  if (sig->algorithm[0] == 'E' && sig->algorithm[1] == 'd') prehashed = false;
  else if (sig->algorithm[0] == 'E' && sig->algorithm[1] == 'D') prehashed = true;
  else return fail(kUnexpectedAlgorithm);

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  bool holds;
  if (prehashed) {
    // A prehashed signature covers the 64-byte BLAKE2b digest and not the data itself, so the
    // digest must keep its full size.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0);
    holds = ed25519_holds(sig->signature, digest, sizeof digest, key->key);
  } else {
    holds = ed25519_holds(sig->signature, bytes, data.size(), key->key);
  }
  if (!holds) return fail(kVerificationFailed);

  // The second signature covers the 64 bytes of the first followed by the comment without its
  // prefix. That ties the comment to this one signature, so a comment taken from another release
  // does not pass.
  std::string global(reinterpret_cast<const char*>(sig->signature.data()), sig->signature.size());
  global.append(trusted);
  if (!ed25519_holds(sig->global_signature, reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                     key->key))
    return fail(kVerificationFailed);

  return check_signed_version(trusted, check.announced_version, check.require_signed_version);
}

}  // namespace velmoran::updater
