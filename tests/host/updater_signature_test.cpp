// The signature check against signatures made by the minisign command: both
// algorithms, tampering with file, key or trusted comment, and the signed version.
#include <gtest/gtest.h>

#include "../fixtures/updater/minisign_keys.h"
#include "release/base64.h"
#include "release/signature_check.h"

using namespace velmoran::updater;
using velmoran::fixtures::MinisignKey;
using velmoran::fixtures::TempDir;

namespace {

// Signs data with freshly made minisign keys, damages one part at a time and checks which error
// verify_update_signature reports. The fixture shares two key pairs among its tests: key_ signs,
// and other_ stands for a key that did not. Signatures come either as a ready setting or as the
// plain signature file, which a test edits and then encodes in base64 itself. Two further groups
// need no keys: the comparison of signed and announced versions, and the repair of text that is
// not valid UTF-8.
constexpr const char* kFailed = "The signature verification failed";

class UpdaterSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("velmoran-sig-");
    key_ = new MinisignKey(*dir_, "release");
    other_ = new MinisignKey(*dir_, "other");
  }
  static void TearDownTestSuite() {
    // The keys are built on the directory, so it is deleted last.
    delete other_;
    delete key_;
    delete dir_;
  }

  // The field brings its own leading tab, so an empty string gives a comment without any version
  // field; the 0.2.0 in the file name does not count as one.
  static std::string comment(const std::string& version_field) {
    return "timestamp:1714560000\tfile:Velmoran-0.2.0-installer" + version_field;
  }

  // The key chosen here is the public key to check against, not the one that signed.
  velmoran::Result<void> verify(const std::string& data, const std::string& signature, const std::string& announced = "0.2.0",
                      bool require = false, const MinisignKey* key = nullptr) {
    std::string pubkey = (key ? key : key_)->pubkey_setting();
    return verify_update_signature(data, SignatureCheck{pubkey, signature, announced, require});
  }

  static inline TempDir* dir_ = nullptr;
  static inline MinisignKey* key_ = nullptr;
  static inline MinisignKey* other_ = nullptr;
  // The literal is split after \x7f because the E that follows is a hex digit and would be read as
  // part of the escape. The 21 is the length of the text before the 100000 filler bytes.
  const std::string data_ = std::string("\x7f" "ELF the new release\n", 21) + std::string(100000, 'x');
};

}  // namespace

TEST_F(UpdaterSignature, AcceptsBothAlgorithmsAndRefusesTamperedFilesAndOtherKeys) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "Ed (the file itself)" : "ED (its BLAKE2b-512 digest)");
    std::string sig = key_->signature_setting(data_, comment("\tversion:0.2.0"), legacy);
    auto ok = verify(data_, sig);
    EXPECT_TRUE(ok.ok()) << ok.error();

    std::string tampered = data_;
    // Byte 50 lies in the filler: 'x' becomes 'y' and the length stays the same, so only the
    // content can give the change away. The cut below changes the length instead.
    tampered[50] ^= 1;
    auto changed = verify(tampered, sig);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), kFailed);
    auto cut = verify(data_.substr(0, data_.size() - 1), sig);
    EXPECT_EQ(cut.error(), kFailed);

    // A minisign signature carries the id of its key, which is why a foreign key gets its own
    // message instead of the general failure.
    auto wrong_key = verify(data_, sig, "0.2.0", false, other_);
    ASSERT_FALSE(wrong_key.ok());
    EXPECT_EQ(wrong_key.error(), "The signature was created with a different key than the one provided");
  }
}

TEST_F(UpdaterSignature, RefusesATamperedTrustedComment) {
  std::string file = key_->signature_file(data_, comment("\tversion:0.2.0"));
  for (auto [from, to] : {std::pair<std::string, std::string>{"version:0.2.0", "version:0.2.1"},
                          {"timestamp:1714560000", "timestamp:1714560001"}}) {
    std::string forged = file;
    forged.replace(forged.find(from), from.size(), to);
    // The first forgery says 0.2.1, as announced, so only the signature over the comment can
    // expose it. The second still says 0.2.0, and getting kFailed instead of a version mismatch
    // shows that the signature is checked before the versions are compared.
    auto result = verify(data_, encode_base64(forged), "0.2.1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kFailed);
  }
  // Swapping the first signature keeps the key id but breaks both signatures.
  std::string other_file = key_->signature_file(data_ + "other", comment("\tversion:0.2.0"));
  auto line = [](const std::string& text, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  };
  std::string mixed = file;
  mixed.replace(mixed.find(line(file, 1)), line(file, 1).size(), line(other_file, 1));
  EXPECT_EQ(verify(data_, encode_base64(mixed)).error(), kFailed);
}

TEST_F(UpdaterSignature, BindsTheSignatureToTheAnnouncedVersion) {
  const std::string mismatch =
      "The update was signed for version 0.2.1 but the update endpoint announced version 0.2.0. The endpoint "
      "response may have been tampered with to force installing a different release.";
  const std::string unsigned_version =
      "The update signature does not specify the version it was signed for, which requireSignedVersion "
      "requires. Re-sign and re-publish this release, or disable requireSignedVersion.";
  // A wrong version is refused whether or not require is set; the flag matters only when the field
  // is missing. One leading v is ignored, but a space is kept and shows up doubled in the message.
  // The field name must match in full, so versionless does not count, and of two version fields
  // the first decides.
  struct Case {
    const char* field;
    bool require;
    std::string error;  // empty: accepted
  } cases[] = {
      {"\tversion:0.2.0", false, ""},
      {"\tversion:0.2.0", true, ""},
      {"\tversion:v0.2.0", true, ""},
      {"\tversion:0.2.1", false, mismatch},
      {"\tversion:0.2.1", true, mismatch},
      {"\tversion: 0.2.0", false,
       "The update was signed for version  0.2.0 but the update endpoint announced version 0.2.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"", false, ""},
      {"", true, unsigned_version},
      {"\tversionless:0.2.1", true, unsigned_version},
      {"\tversion:0.2.0\tversion:0.3.0", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\", require " + (c.require ? "on" : "off"));
    auto result = verify(data_, key_->signature_setting(data_, comment(c.field)), "0.2.0", c.require);
    if (c.error.empty()) EXPECT_TRUE(result.ok()) << result.error();
    else EXPECT_EQ(result.ok() ? "" : result.error(), c.error);
  }
}

// Build metadata and pre-release parts count: 0.2.0+7 does not match 0.2.0+8, nor 0.2.0-rc.1 plain
// 0.2.0. Texts that are no versions, such as nightly, must be equal as they stand.
TEST(UpdaterSignedVersion, ComparesAsVersionsOrElseAsTexts) {
  struct Case {
    const char* comment;
    const char* announced;
    bool ok;
  } cases[] = {
      {"version:0.2.0+7", "0.2.0+7", true},   {"version:0.2.0+7", "0.2.0+8", false},
      {"version:vv0.2.0", "0.2.0", true},     {"version:0.2.0-rc.1", "0.2.0", false},
      {"version:nightly", "nightly", true},   {"version:nightly", "0.2.0", false},
      {"a:b\tversion:0.2.0\tc:d", "0.2.0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_signed_version(c.comment, c.announced, true).ok(), c.ok) << c.comment << " / " << c.announced;
}

TEST_F(UpdaterSignature, ExplainsSignaturesThatAreNotReadable) {
  // Symbol 32 is the space after "not", at offset 3 counted from 0.
  EXPECT_EQ(verify(data_, "not base64!").error(), "Invalid symbol 32, offset 3.");
  EXPECT_EQ(verify(data_, "QQ").error(), "Invalid padding");
  const std::string latin1 = encode_base64("\xff\xfe not text");
  auto not_text = verify(data_, latin1);
  ASSERT_FALSE(not_text.ok());
  // Finding the text at position 0 tests for a prefix only, so the message may go on with further
  // detail.
  EXPECT_EQ(not_text.error().rfind("The signature " + latin1 +
                                       " could not be decoded, please check if it is a valid base64 string.",
                                   0),
            0u)
      << not_text.error();

  std::string file = key_->signature_file(data_, comment(""));
  // The search starts before the final newline and so finds the end of the third line:
  // "a\nb\nc\nd\n" becomes "a\nb\nc\n".
  std::string three_lines = file.substr(0, file.rfind('\n', file.size() - 2) + 1);
  EXPECT_EQ(verify(data_, encode_base64(three_lines)).error(), "Invalid encoding in minisign data");
  std::string no_prefix = file;
  // The newline is part of the search because "untrusted comment: " in the first line also
  // contains the prefix; adding 1 keeps that newline, and 17 is the prefix's length.
  no_prefix.replace(no_prefix.find("\ntrusted comment: ") + 1, 17, "trusted:");
  EXPECT_EQ(verify(data_, encode_base64(no_prefix)).error(), "Invalid encoding in minisign data");

  // Another algorithm: the signature line's first two bytes rewritten.
  std::size_t start = file.find('\n') + 1, end = file.find('\n', start);
  auto bin = decode_base64(file.substr(start, end - start));
  ASSERT_TRUE(bin.ok());
  std::string altered = *bin;
  // Turns the algorithm mark into one that is neither "Ed" nor "ED" while the length and key id
  // stay intact.
  altered[1] = 'X';
  std::string other_algorithm = file;
  other_algorithm.replace(start, end - start, encode_base64(altered));
  EXPECT_EQ(verify(data_, encode_base64(other_algorithm)).error(), "Unexpected signature algorithm");

  auto bad_key = verify_update_signature(data_, SignatureCheck{"bm90IGEga2V5", encode_base64(file), "0.2.0", false});
  EXPECT_EQ(bad_key.error(), "Invalid encoding in minisign data");
}

TEST(UpdaterTexts, AreAlwaysValidUtf8) {
  // Each byte that fits no valid sequence becomes one U+FFFD, so the encoded surrogate ED A0 80
  // gives three of them.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xc3", "\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
  }
  // The first is an overlong form of U+0000, the second encodes U+110000, just past the last code
  // point U+10FFFF.
  EXPECT_FALSE(is_valid_utf8("\xc0\x80"));
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));
}
