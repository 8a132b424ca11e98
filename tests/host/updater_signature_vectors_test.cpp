// The signature check against signatures minisign made once, kept as text: the
// same verdicts on every system, so the Windows build's libsodium is checked too.
#include <gtest/gtest.h>

#include <string>

#include "release/signature_check.h"

using namespace velmoran::updater;

namespace {

// Checks fixed signatures of one small payload against one fixed public key, without creating keys
// or running minisign. A single table pairs data, signature and announced version with the
// expected error, and each row goes through verify_update_signature. The constants belong
// together: changing one byte of the payload or replacing the public key makes both accepting rows
// fail until new signatures are made.
constexpr const char* kPayload = "MZ Velmoran 0.2.0 installer";
constexpr const char* kPubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEJDNjI5OUIyRTcwNjg5MwpSV1NUYUhBdW15bkdpMXVVTTVPcDk5UEhJT01QR2RkeXJNWWpiUFNibGxMV2lseVFVdUhmb0dmNQo=";
// Over the file's BLAKE2b-512 digest ("ED"), over the file itself ("Ed"), and by
// another key; each with the trusted comment
// "timestamp:1714560000<TAB>file:Velmoran-0.2.0-installer<TAB>version:0.2.0".
constexpr const char* kDigestSignature = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVTVGFIQXVteW5HaXhXR1ZGdExFbzl3STN0TTQ5M2I5WHFYTHJ6bHM3Q1E5WThXeWF5dmhEaXIva1ZoYWg4ckhCeGV1R2FaczZOcWdkN2htMWVMM3EydThoT0NKazUxZkFnPQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzE0NTYwMDAwCWZpbGU6VmVsbW9yYW4tMC4yLjAtaW5zdGFsbGVyCXZlcnNpb246MC4yLjAKLytNNzhKbGVNaEtkVG1RdlFqb3lnZjMrdjA4NFF6T0p6Z2ZuQUtjblZBdGk5WnQyak00RlRidmEzUFlyOGNBeVByL2YwajJCeHJuL24yd2hITnJNQXc9PQo=";
constexpr const char* kFileSignature = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldTVGFIQXVteW5HaTArYmdrOFFtK0VxU3FYalFock4zdjFiMnd4QVBUeXBVQXZBRkRDdUpZY1ZnMjNFTzJzK3RoZHlrand5OXRtb2JlN0FyR3JHUk9UKzY3Y2k0WFdXRlFzPQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzE0NTYwMDAwCWZpbGU6VmVsbW9yYW4tMC4yLjAtaW5zdGFsbGVyCXZlcnNpb246MC4yLjAKaFJnMjkybTRwM3BjdDEzUXlWakJXSFRqN1ZxTjhjL3ROYTMrK3dWRUFVZklPNHllVFAxQlVFVnh0QUYvOHlTUjBOMk5TMTNveEh3SG0xcmdOUU9XQmc9PQo=";
constexpr const char* kOtherKeySignature = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRT250cjRRSXhGeUxOaTNnbGlQbTAzK0hydEFFKzJvQkFGREtDSXRDZGRUZndQV3RiV1p5Y2IrRTJjY0d1cTVtekpUbTJXTGlYTU4rdWM5ZTdoc3BjcUQrOHNpL2VpYnc0PQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzE0NTYwMDAwCWZpbGU6VmVsbW9yYW4tMC4yLjAtaW5zdGFsbGVyCXZlcnNpb246MC4yLjAKOHFzTzdVdjZUYkZBYVdyVjZHV20za1E1MEJYbWhoMi9pNWdWQUFKRnNuL0YzK1hxZWhaRnN5Z3FnZmdvVVNzVlFRSlQvNXVjU3VqUXUwTFFtejZWQlE9PQo=";

TEST(UpdaterSignatureVectors, GiveTheSameVerdictsOnEverySystem) {
  // The data is a std::string because one row builds its value by appending a byte; the other
  // changed file keeps its length and differs only in the case of its first letter. Each kind of
  // signature is thus tried once with the right file and once with a changed one.
  struct Case {
    const char* what;
    std::string data;
    const char* signature;
    const char* announced;
    const char* error;  // nullptr: the signature holds
  } cases[] = {
      {"digest signature", kPayload, kDigestSignature, "0.2.0", nullptr},
      {"file signature", kPayload, kFileSignature, "0.2.0", nullptr},
      {"a changed file", std::string(kPayload) + ".", kDigestSignature, "0.2.0", "The signature verification failed"},
      {"a changed file, file signature", "mZ Velmoran 0.2.0 installer", kFileSignature, "0.2.0",
       "The signature verification failed"},
      {"another key", kPayload, kOtherKeySignature, "0.2.0",
       "The signature was created with a different key than the one provided"},
      {"another version announced", kPayload, kDigestSignature, "0.2.1",
       "The update was signed for version 0.2.0 but the update endpoint announced version 0.2.1. The endpoint "
       "response may have been tampered with to force installing a different release."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument requires a signed version, so an accepting row also proves that the
    // version was found in the trusted comment. In the row announcing 0.2.1 the signature itself
    // holds, and only the comparison with the signed 0.2.0 refuses it.
    auto verdict = verify_update_signature(c.data, SignatureCheck{kPubkey, c.signature, c.announced, true});
    if (c.error) {
      // Stops here if the signature was accepted, since there would be no error text to compare.
      ASSERT_FALSE(verdict.ok());
      EXPECT_EQ(verdict.error(), c.error);
    } else {
      EXPECT_TRUE(verdict.ok()) << verdict.error();
    }
  }
}

}  // namespace
