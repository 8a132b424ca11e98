#pragma once
// Verifying a downloaded installer against the release key built into the
// program: a minisign signature ("Ed" over the file, "ED" over its BLAKE2b-512
// digest), its trusted comment, and the version that comment was signed for.
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

struct SignatureCheck {
  std::string_view pubkey;             // base64 of the minisign public-key file
  std::string_view signature;          // base64 of the minisign signature file
  std::string_view announced_version;  // the offered version, canonical text
  bool require_signed_version = false;
};

Result<void> verify_update_signature(std::string_view data, const SignatureCheck& check);

// The signed-version rule alone: `trusted_comment` is the text after "trusted comment: ".
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                                  bool require_signed_version);

bool is_valid_utf8(std::string_view bytes);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, so
// that texts quoting outside input can always travel as JSON.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace velmoran::updater
