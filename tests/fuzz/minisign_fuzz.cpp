// Minisign files as they reach the update client: a signature file (as the
// manifest's `signature`, base64 of the file) checked against a payload and a
// release key, or a public-key file as the built-in key setting holds it. Only
// the one genuine signature verifies, and nothing is accepted for a version that
// the signature does not name when signed versions are required.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "release/base64.h"
#include "release/signature_check.h"

namespace {

using namespace velmoran::updater;

// The release key of this target's corpus (made with the minisign command), and
// the payload its signatures cover.
constexpr std::string_view kPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjE3RTA3NkNGNjc0RUVGMQpSV1R4N25UMmJBZCtJVVlJNy9ZamJYN1AySURXM1BOTzVZamVhenlYTkY5UGEvZHl6ckR3blJicAo=";
constexpr std::string_view kPayload = "velmoran fuzz payload\n";
constexpr std::string_view kPublicKeyHeader = "untrusted comment: minisign public key";

// The third line of a signature file: its trusted comment, when it has one.
std::string_view trusted_comment(std::string_view file) {
  for (int line = 0; line < 2; ++line) {
    const std::size_t end = file.find('\n');
    if (end == std::string_view::npos) return {};
    file.remove_prefix(end + 1);
  }
  file = file.substr(0, file.find('\n'));
  if (!file.empty() && file.back() == '\r') file.remove_suffix(1);  // as the reader takes lines
  constexpr std::string_view prefix = "trusted comment: ";
  return file.substr(0, prefix.size()) == prefix ? file.substr(prefix.size()) : std::string_view{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string valid = to_valid_utf8(input);
  FUZZ_CHECK(is_valid_utf8(valid), valid);
  FUZZ_CHECK(is_valid_utf8(input) == (valid == input), std::string(input));

  if (input.substr(0, kPublicKeyHeader.size()) == kPublicKeyHeader) {
    // A public-key file: read, then used against a signature it did not make.
    const std::string key = encode_base64(input);
    const std::string signature = encode_base64("untrusted comment: x\nRUQAAAAAAAAAAA==\ntrusted comment: x\nAA==\n");
    auto checked = verify_update_signature(kPayload, {key, signature, "0.2.0", true});
    FUZZ_CHECK(!checked, std::string(input));
    return 0;
  }

  const std::string signature = encode_base64(input);
  for (bool required : {false, true}) {
    auto checked = verify_update_signature(kPayload, {kPubkey, signature, "0.2.0", required});
    if (!checked) {
      FUZZ_CHECK(!checked.error().empty(), std::string(input));
      continue;
    }
    // Verified: only a genuine file, signed for the announced version when required.
    const std::string_view comment = trusted_comment(input);
    if (required) FUZZ_CHECK(comment.find("version:") != std::string_view::npos, std::string(input));
    FUZZ_CHECK(check_signed_version(comment, "0.2.0", required), std::string(input));
  }
  auto versioned = check_signed_version(trusted_comment(input), "0.2.0", true);
  if (versioned) FUZZ_CHECK(trusted_comment(input).find("version:") != std::string_view::npos, std::string(input));
  return 0;
}
