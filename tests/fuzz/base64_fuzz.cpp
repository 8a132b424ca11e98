// Strict base64 as signatures and keys arrive in a manifest: whatever decodes
// encodes back to the very same text (one spelling per byte string), and every
// byte string survives the round trip.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "release/base64.h"

using velmoran::updater::decode_base64;
using velmoran::updater::encode_base64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto decoded = decode_base64(input);
  if (decoded) FUZZ_CHECK(encode_base64(*decoded) == input, std::string(input));
  else FUZZ_CHECK(!decoded.error().empty(), std::string(input));

  const std::string encoded = encode_base64(input);
  auto back = decode_base64(encoded);
  FUZZ_CHECK(back && *back == input, encoded);
  return 0;
}
