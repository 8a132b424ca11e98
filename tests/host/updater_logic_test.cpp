// The update client's pure rules, as tables: versions, dates, templates, settings,
// manifests, the platform rule, base64 texts, installer command lines and formats,
// a server's Retry-After, where a redirect leads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "release/base64.h"
#include "updater/manifest/endpoint_template.h"
#include "updater/handoff/installer_format.h"
#include "updater/manifest/platform_rule.h"
#include "updater/manifest/rfc3339.h"
#include "release/semver.h"
#include "updater/manifest/update_manifest.h"
#include "updater/offer/update_settings.h"
#include "updater/transfer/redirect.h"
#include "updater/transfer/retry_after.h"
#include "updater/handoff/windows_installer.h"

using namespace velmoran::updater;
using namespace std::string_literals;

namespace {

// Reads a version for the tables after dropping leading v letters. A text that does not parse is
// recorded as a failure and replaced by a default Version, so the rest of the table still runs.
Version v(const std::string& text) {
  auto parsed = parse_version(drop_leading_v(text));
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed ? *parsed : Version{};
}

}  // namespace

TEST(UpdaterVersion, OffersOnlyGreaterVersionsThanTheRunningOne) {
  struct Case {
    const char* offered;
    // The comparison is strict, so the running version itself is not newer. Build metadata counts,
    // which makes 0.1.0+7 newer than 0.1.0, while 0.1.0-rc.1 comes before it; 0.10.0 is newer
    // because 10 is compared with 1 as a number.
    bool newer_than_0_1_0;
  } cases[] = {
      {"v0.2.0", true},       {"0.2.0", true},        {"vv0.2.0", true},          {"0.1.0", false},
      {"0.0.9", false},       {"0.1.1-beta.1", true}, {"0.1.0-rc.1", false},      {"0.1.0+7", true},
      {"1.0.0", true},        {"0.10.0", true},       {"0.1.0-alpha", false},
  };
  const Version current = v("0.1.0");
  for (const auto& c : cases) EXPECT_EQ(v(c.offered) > current, c.newer_than_0_1_0) << c.offered;
}

// Numeric identifiers compare as numbers (beta.2 before beta.11) and come before words (+10 before
// +a). A list that continues another comes after it (alpha before alpha.1). A pre-release sorts
// below its plain version, and build metadata above it. The last entry's major number is the
// largest that 64 bits hold.
TEST(UpdaterVersion, OrdersPreReleaseAndBuildMetadataIdentifierByIdentifier) {
  // Each list is in strictly ascending order.
  const std::vector<std::string> ascending = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.0+1",          "1.0.0+2",    "1.0.0+10",     "1.0.0+a",
      "1.0.0+a.1",   "1.0.1",         "1.1.0",            "2.0.0",      "18446744073709551615.0.0"};
  // Writing i + 1 < size() avoids size() - 1, which would wrap around for an empty list. Checking
  // neighbours is enough as long as the order is transitive.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(compare_versions(v(ascending[i]), v(ascending[i + 1])), 0) << ascending[i] << " < " << ascending[i + 1];
    // The swapped comparison must give the opposite sign; a function that always answered "less"
    // would pass the first check alone.
    EXPECT_GT(compare_versions(v(ascending[i + 1]), v(ascending[i])), 0);
  }
  EXPECT_EQ(compare_versions(v("1.0.0+7"), v("1.0.0+7")), 0);
  // Build metadata may have leading zeros, unlike pre-release identifiers. 07 and 7 are the same
  // number but must not compare as equal.
  EXPECT_NE(compare_versions(v("1.0.0+07"), v("1.0.0+7")), 0) << "different build texts are different versions";
}

TEST(UpdaterVersion, OrdersThePackageVersionTableAscending) {
  // The table against which the Debian package's versions are checked with dpkg:
  // the package tool must order them as the update client does.
  std::ifstream table(VELMORAN_SOURCE_DIR "/tests/package/semver_order.txt");
  std::vector<std::string> ascending;
  // Each line is taken as a version, so the table has no room for blank lines or remarks: v()
  // would report them as failures.
  for (std::string line; std::getline(table, line);) ascending.push_back(line);
  // A file that could not be opened yields no lines, and the loop below would then pass without
  // comparing anything. This check stops that.
  ASSERT_GT(ascending.size(), 40u);
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(compare_versions(v(ascending[i]), v(ascending[i + 1])), 0) << ascending[i] << " < " << ascending[i + 1];
}

TEST(UpdaterVersion, ReadsStrictlyAndWritesCanonically) {
  EXPECT_EQ(v("v1.2.3-rc.1+build.5").text(), "1.2.3-rc.1+build.5");
  struct Bad {
    // These texts go to parse_version directly, without dropping a leading v. Each error names the
    // part being read when parsing stopped: "1.2" ends after the minor number, and the space in
    // "1.2.3 " comes after a complete patch number. The twenty nines are more than
    // 18446744073709551615, the largest value allowed.
    const char* text;
    const char* error;
  } bad[] = {
      {"", "empty string, expected a semver version"},
      {"1.2", "unexpected end of input after minor version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.x", "unexpected character 'x' while parsing patch version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"V1.2.3", "unexpected character 'V' while parsing major version number"},
      {"99999999999999999999.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const auto& c : bad) {
    auto parsed = parse_version(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(UpdaterDate, ReadsRfc3339AndWritesItBackWithItsOffset) {
  struct Case {
    const char* in;
    // The written form has capital T and Z, no trailing zeros in the fraction (.250 becomes .25)
    // and Z for a zero offset. Other offsets are kept, not converted to UTC. A leap second at
    // 23:59:60 becomes the last nanosecond of second 59.
    const char* out;
  } cases[] = {
      {"2024-05-01T12:30:00Z", "2024-05-01T12:30:00Z"},
      {"2024-05-01t12:30:00z", "2024-05-01T12:30:00Z"},
      {"2024-05-01T12:30:00.250+02:00", "2024-05-01T12:30:00.25+02:00"},
      {"2024-05-01T12:30:00.000000001-05:30", "2024-05-01T12:30:00.000000001-05:30"},
      {"2024-05-01T12:30:00+00:00", "2024-05-01T12:30:00Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.in);
    ASSERT_TRUE(parsed.ok()) << c.in << ": " << parsed.error();
    auto written = format_rfc3339(*parsed);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, c.out) << c.in;
  }
  // Each text breaks one rule: 2023 has no 29 February, month 13 and hour 24 do not exist, the
  // offset's hour needs two digits, and a fraction needs at least one. Second 60 is refused at
  // 12:30 although it is accepted at 23:59 above.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2024-05-01", "2024-05-01T12:30:00", "2024-13-01T00:00:00Z",
                          "2024-05-01T24:00:00Z", "2024-05-01T12:30:00+2:00", "2024-05-01T12:30:00Zjunk",
                          "2024-05-01T12:30:60Z", "24-05-01T12:30:00Z", "2024-05-01T12:30:00.Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad).ok()) << bad;
  }
}

TEST(UpdaterTemplate, FillsEncodedAndPlainVariables) {
  // The values are, in order, the running version, the system, the processor and the installer
  // kind.
  TemplateValues values{"0.1.0", "linux", "x86_64", "deb"};
  struct Case {
    // Placeholders are recognised with plain braces and with braces written as %7B and %7D, in the
    // path as well as the query, and a name may occur more than once.
    const char* endpoint;
    const char* url;
  } cases[] = {
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}", "https://u.example/linux/x86_64/0.1.0"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/latest.json",
       "https://u.example/linux/x86_64/0.1.0/latest.json"},
      {"https://u.example/latest.json?kind={{bundle_type}}&t={{target}}{{target}}",
       "https://u.example/latest.json?kind=deb&t=linuxlinux"},
      {"https://u.example/latest.json", "https://u.example/latest.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_endpoint_template(c.endpoint, values), c.url) << c.endpoint;

  // The plus sign must be written as %2B, because many servers read a bare plus in a query as a
  // space.
  values.current_version = "0.1.0+7";
  // Without an installer kind the variable is filled with "unknown" instead of being left empty.
  values.installer_kind.reset();
  EXPECT_EQ(fill_endpoint_template("https://u.example/{{current_version}}/{{bundle_type}}", values),
            "https://u.example/0.1.0%2B7/unknown");
  // Encoding works byte by byte with capital hex digits, so the two bytes of é give %C3%A9, while
  // letters, digits, dots and hyphens stay as they are.
  EXPECT_EQ(encode_version_for_url("1.0.0-rc.1+a\x01\xc3\xa9"), "1.0.0-rc.1%2Ba%01%C3%A9");
}

TEST(UpdaterSettings, ReadsCamelAndKebabKeysWithWindowsDefaults) {
  using Json = nlohmann::ordered_json;
  // Here the settings use camelCase keys; the next document gives the same ones in kebab-case.
  // Both spellings must fill the same fields.
  auto camel = read_update_settings(Json::parse(R"({
      "endpoints": ["https://u.example/latest.json"], "pubkey": "KEY",
      "windows": {"installMode": "quiet", "installerArgs": ["/D=x"]},
      "requireSignedVersion": true, "allowDowngrades": true})"));
  ASSERT_TRUE(camel.ok()) << camel.error();
  EXPECT_EQ(camel->install_mode, InstallerMode::Quiet);
  EXPECT_EQ(camel->installer_args, std::vector<std::string>{"/D=x"});
  EXPECT_TRUE(camel->require_signed_version);
  EXPECT_TRUE(camel->allow_downgrades);

  auto kebab = read_update_settings(Json::parse(R"({
      "endpoints": ["https://u.example/latest.json"], "pubkey": "KEY",
      "windows": {"install-mode": "basicUi", "installer-args": ["a", "b"]},
      "require-signed-version": true, "allow-downgrades": false})"));
  ASSERT_TRUE(kebab.ok()) << kebab.error();
  EXPECT_EQ(kebab->install_mode, InstallerMode::BasicUi);
  EXPECT_EQ(kebab->installer_args.size(), 2u);
  EXPECT_TRUE(kebab->require_signed_version);

  // An empty endpoint list is accepted when the settings are read, and missing flags count as
  // false.
  auto bare = read_update_settings(Json::parse(R"({"endpoints": [], "pubkey": "KEY"})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->install_mode, InstallerMode::Passive) << "no windows group: passive";
  EXPECT_FALSE(bare->require_signed_version);

  // A windows group without a mode gives the same default as no group at all.
  auto no_mode = read_update_settings(Json::parse(R"({"endpoints": [], "pubkey": "K", "windows": {}})"));
  ASSERT_TRUE(no_mode.ok());
  EXPECT_EQ(no_mode->install_mode, InstallerMode::Passive);

  // An unknown mode is an error and does not fall back to passive.
  EXPECT_FALSE(read_update_settings(Json::parse(R"({"endpoints": [], "pubkey": "K", "windows": {"installMode": "loud"}})")).ok());
}

TEST(UpdaterSettings, RefusesEndpointsWithoutHttps) {
  using Json = nlohmann::ordered_json;
  // "httpss" is in the list because the whole scheme must match; a check for a text starting with
  // "https" would let it through.
  for (const char* endpoint : {"http://u.example/latest.json", "ftp://u.example/latest.json",
                               "file:///tmp/latest.json", "httpss://u.example/latest.json"}) {
    // A valid endpoint stands before the bad one, so a single bad entry refuses the whole list
    // rather than being skipped.
    Json doc = {{"endpoints", {"https://ok.example/latest.json", endpoint}}, {"pubkey", "K"}};
    auto settings = read_update_settings(doc);
    ASSERT_FALSE(settings.ok()) << endpoint;
    EXPECT_EQ(settings.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  }
  // The scheme is compared without regard to case, and placeholders in the address do not stop it
  // from being read.
  Json upper = {{"endpoints", {"HTTPS://u.example/{{target}}/latest.json"}}, {"pubkey", "K"}};
  EXPECT_TRUE(read_update_settings(upper).ok());
}

TEST(UpdaterManifest, ReadsFieldsAndReportsShapeErrorsWithTheirPlace) {
  // "name" stands in for "version". The number in "url" is tolerated because the platforms supply
  // the addresses, and "extra" and "unknown" are ignored.
  auto full = read_update_manifest(R"({"name": "v0.2.0", "notes": "Fixes", "pub_date": "2024-05-01T12:30:00Z",
      "platforms": {"linux-x86_64": {"url": "https://u.example/a", "signature": "SIG", "extra": 1}},
      "url": 5, "unknown": [1, 2]})");
  ASSERT_TRUE(full.ok()) << full.error();
  // The parsed version loses its leading v, while the page's copy below keeps "v0.2.0" as it was
  // sent.
  EXPECT_EQ(full->version.text(), "0.2.0");
  EXPECT_EQ(full->notes, "Fixes");
  ASSERT_TRUE(full->platforms);
  EXPECT_EQ(full->platforms->at("linux-x86_64").url, "https://u.example/a");
  // The page's copy holds the manifest's own fields as sent, and nothing else.
  EXPECT_EQ(full->fields->dump(), R"({"name":"v0.2.0","notes":"Fixes","pub_date":"2024-05-01T12:30:00Z",)"
                                  R"("platforms":{"linux-x86_64":{"url":"https://u.example/a","signature":"SIG"}},"url":5})");

  // Long notes are cut on a character's first byte, in the notes and the page's copy alike.
  std::string long_notes = "x";  // so that the limit falls inside a character
  // The notes come to 40001 bytes, which must stay above kNotesLimitBytes or nothing would be cut.
  for (int i = 0; i < 20000; ++i) long_notes += "\xC3\xA9";  // é
  auto cut = read_update_manifest(R"({"version": "0.2.0", "url": "https://u.example/a", "signature": "S", "notes": ")" +
                                  long_notes + "\"}");
  ASSERT_TRUE(cut.ok()) << cut.error();
  // After the one-byte x, each é starts at an odd offset. The limit falls on an é's second byte,
  // so the cut moves back one byte and drops that character whole. The three bytes of an ellipsis
  // are then added on top of the kept text.
  EXPECT_EQ(*cut->notes, long_notes.substr(0, kNotesLimitBytes - 1) + "\xE2\x80\xA6");
  EXPECT_EQ((*cut->fields)["notes"], *cut->notes);

  struct Bad {
    const char* body;
    // The column is where the reader stood when it noticed the problem, counted from 1. In
    // {"version": 5} the 5 is character 13. A missing field is noticed only at the closing brace,
    // here column 48. Errors found after the JSON has been read, such as a bad date or an unset
    // url, carry no position. A null "platforms" counts as absent, so the top-level url and
    // signature are then required.
    const char* error;
  } bad[] = {
      {R"({"url": "https://u.example/a", "signature": "S"})", "missing field `version` at line 1 column 48"},
      {"{\n  \"version\": \"0.2.0\",\n  \"version\": \"0.3.0\"\n}", "duplicate field `version` at line 3 column 11"},
      {R"({"version": "0.2.0", "name": "0.3.0"})", "duplicate field `version` at line 1 column 27"},
      {R"({"version": 5})", "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"({"version": "0.2.0", "notes": true, "url": "https://u.example/a", "signature": "S"})",
       "invalid type: boolean `true`, expected a string at line 1 column 34"},
      {R"({"version": "0.2.0", "signature": "S"})", "the `url` field was not set on the updater response"},
      {R"({"version": "0.2.0", "platforms": null, "url": "https://u.example/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "https://u.example/a"}}})",
       "missing field `signature` at line 1 column 81"},
      {R"({"version": "0.2.0", "pub_date": "yesterday", "url": "https://u.example/a", "signature": "S"})",
       "invalid value for `pub_date`: the year must be written with 4 digits"},
      {R"({"version": "0.2", "url": "https://u.example/a", "signature": "S"})",
       "unexpected end of input after minor version number"},
      {R"([1, 2])", "invalid type: sequence, expected an update manifest object at line 1 column 6"},
  };
  for (const auto& c : bad) {
    auto read = read_update_manifest(c.body);
    ASSERT_FALSE(read.ok()) << c.body;
    EXPECT_EQ(read.error(), c.error) << c.body;
  }
  auto syntax = read_update_manifest("{\"version\": ");
  ASSERT_FALSE(syntax.ok());
  // Only the line is checked, which leaves the rest of the syntax error's wording free.
  EXPECT_NE(syntax.error().find("line 1"), std::string::npos) << syntax.error();
  auto relative = read_update_manifest(R"({"version": "1.0.0", "url": "/relative", "signature": "S"})");
  ASSERT_FALSE(relative.ok());
  // An address without a scheme and host is refused when the manifest is read, not later when the
  // download starts.
  EXPECT_NE(relative.error().find("expected an absolute URL"), std::string::npos) << relative.error();
}

TEST(UpdaterPlatformRule, TriesKindThenPlainKeyAndNamesBothWhenNoneFits) {
  PlatformIdentity linux_deb{"linux", "x86_64", "deb"};
  PlatformIdentity windows_nsis{"windows", "x86_64", "nsis"};
  auto manifest = [](const char* platforms) {
    // The s suffix makes the first piece a std::string; two plain character pointers could not be
    // joined with a plus sign.
    auto m = read_update_manifest("{\"version\": \"0.2.0\", \"platforms\": "s + platforms + "}");
    EXPECT_TRUE(m.ok()) << m.error();
    return *m;
  };
  const char* both = R"({"windows-x86_64-nsis": {"url": "https://u/nsis", "signature": "A"},
                         "windows-x86_64": {"url": "https://u/plain", "signature": "B"}})";
  const char* plain = R"({"windows-x86_64": {"url": "https://u/plain", "signature": "B"}})";
  const char* other = R"({"darwin-aarch64": {"url": "https://u/mac", "signature": "C"}})";

  // Both keys are present, and the one that includes the installer kind is tried first.
  EXPECT_EQ(choose_platform_entry(manifest(both), windows_nsis, std::nullopt)->url, "https://u/nsis");
  // With no entry for the kind, the plain system and processor key is used.
  EXPECT_EQ(choose_platform_entry(manifest(plain), windows_nsis, std::nullopt)->url, "https://u/plain");
  auto none = choose_platform_entry(manifest(other), windows_nsis, std::nullopt);
  ASSERT_FALSE(none.ok());
  // The error lists the tried keys in the order they were tried.
  EXPECT_EQ(none.error(),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
            "response `platforms` object");
  // Without an installer kind there is only one key to try, so the list in the error has one
  // element.
  auto none_linux = choose_platform_entry(manifest(other), PlatformIdentity{"linux", "x86_64", std::nullopt},
                                          std::nullopt);
  EXPECT_EQ(none_linux.error(),
            "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object");
  EXPECT_EQ(fallback_platform_keys(linux_deb), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));

  // An explicitly named platform replaces the machine's own identity: a Linux machine gets the
  // darwin entry.
  EXPECT_EQ(choose_platform_entry(manifest(other), linux_deb, "darwin-aarch64")->url, "https://u/mac");
  // A named platform has no fallback, and its error names that key alone.
  auto missing = choose_platform_entry(manifest(both), linux_deb, "linux-x86_64");
  EXPECT_EQ(missing.error(), "the platform `linux-x86_64` was not found in the response `platforms` object");

  // A manifest without "platforms" has one entry for everybody, which is used whatever the
  // identity or the explicitly named platform.
  auto everywhere = read_update_manifest(R"({"version": "0.2.0", "url": "https://u/any", "signature": "S"})");
  ASSERT_TRUE(everywhere.ok());
  for (const auto& identity : {linux_deb, windows_nsis})
    EXPECT_EQ(choose_platform_entry(*everywhere, identity, std::nullopt)->url, "https://u/any");
  EXPECT_EQ(choose_platform_entry(*everywhere, linux_deb, "anything")->url, "https://u/any");
}

TEST(UpdaterBase64, DecodesCanonicalTextAndNamesWhatIsWrong) {
  struct Good {
    const char* in;
    std::string out;
  } good[] = {{"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"QUJDRA==", "ABCD"}, {"/w==", "\xff"}};
  for (const auto& c : good) {
    auto decoded = decode_base64(c.in);
    ASSERT_TRUE(decoded.ok()) << c.in << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.out) << c.in;
    // Encoding the expected bytes must give the input back exactly, which works because each text
    // here is in canonical form with full padding.
    EXPECT_EQ(encode_base64(c.out), c.in);
  }
  struct Bad {
    const char* in;
    // The symbol number is the byte's value: 10 is a newline, 42 an asterisk, 61 the equals sign.
    // Offsets count from 0, and padding is allowed only at the very end. In "QR==" the second
    // letter stands for 17, binary 010001; only its top two bits belong to the output byte, and
    // the four left over must be zero, as they are in Q (010000). Lengths 1 and 5 leave a lone
    // symbol that cannot make up a byte.
    const char* error;
  } bad[] = {
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      {"QU*D", "Invalid symbol 42, offset 2."},
      {"Q", "Invalid input length: 1"},
      {"QUJDR", "Invalid input length: 5"},
      {"QQ", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=QUJD", "Invalid symbol 61, offset 3."},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"QQ=A", "Invalid symbol 61, offset 2."},
      {"====", "Invalid symbol 61, offset 0."},
      {"QUJDRA==QQ==", "Invalid symbol 61, offset 6."},
  };
  for (const auto& c : bad) {
    auto decoded = decode_base64(c.in);
    ASSERT_FALSE(decoded.ok()) << c.in;
    EXPECT_EQ(decoded.error(), c.error) << c.in;
  }
}

namespace {

// The first 20 bytes of an ELF file: class, byte order, and the processor at 18.
std::string elf_header(char word_class, char byte_order, unsigned machine) {
  // The split keeps the E out of the hex escape, and the s suffix applies to the joined literal.
  std::string h = "\x7F" "ELF"s;
  h += word_class;
  h += byte_order;
  // Four signature bytes, two given ones and these twelve fillers make 18, which puts the
  // processor number at offsets 18 and 19.
  h += std::string(12, '\x01');
  // The low byte goes first: 183 is 0x00B7 and is stored as B7 00. This holds even when byte_order
  // is 2, so that case differs from the accepted one in that single byte.
  h += static_cast<char>(machine & 0xff);
  h += static_cast<char>(machine >> 8);
  return h + "rest of the file";
}

}  // namespace

TEST(UpdaterInstallerFormat, RecognisesDownloadsByTheirFirstBytes) {
  struct Case {
    std::string bytes;
    bool windows_ok;
    // This value is compared only when windows_ok is true; in the refused cases it is a filler.
    DownloadFormat windows;
    // Only the header with class 2, byte order 1 and processor 62 is accepted; changing any one of
    // them gets it refused. The six-byte ELF text ends before the processor number and is refused
    // as well.
    bool linux_ok;
  } cases[] = {
      {"PK\x03\x04rest"s, true, DownloadFormat::ZipArchive, false},
      {"PK\x05\x06"s, true, DownloadFormat::ZipArchive, false},
      {"PK\x07\x08"s, true, DownloadFormat::ZipArchive, false},
      {"PK00PK\x03\x04"s, true, DownloadFormat::ZipArchive, false},
      {"MZ\x90\x00"s, true, DownloadFormat::NsisInstaller, false},
      {"MZ"s, true, DownloadFormat::NsisInstaller, false},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1more"s, true, DownloadFormat::MsiPackage, false},
      {elf_header(2, 1, 62), false, DownloadFormat::ZipArchive, true},
      {elf_header(2, 1, 183), false, DownloadFormat::ZipArchive, false},
      {elf_header(1, 1, 62), false, DownloadFormat::ZipArchive, false},
      {elf_header(2, 2, 62), false, DownloadFormat::ZipArchive, false},
      {"\x7F" "ELF\x02\x01"s, false, DownloadFormat::ZipArchive, false},
      {"PK\x01\x02"s, false, DownloadFormat::ZipArchive, false},
      {"M"s, false, DownloadFormat::ZipArchive, false},
      {""s, false, DownloadFormat::ZipArchive, false},
      {"#!/bin/sh\n"s, false, DownloadFormat::ZipArchive, false},
  };
  for (const auto& c : cases) {
    // Each download goes through both recognisers, so the table also shows that none of them is
    // accepted on both systems.
    auto windows = recognise_windows_download(c.bytes);
    // PrintToString makes the bytes readable in a failure, including zero bytes and those that
    // cannot be printed.
    EXPECT_EQ(windows.ok(), c.windows_ok) << testing::PrintToString(c.bytes);
    if (windows.ok()) EXPECT_EQ(*windows, c.windows);
    else EXPECT_EQ(windows.error(), "invalid updater binary format");
    auto linux = recognise_linux_download(c.bytes);
    EXPECT_EQ(linux.ok(), c.linux_ok) << testing::PrintToString(c.bytes);
    if (!linux.ok()) EXPECT_EQ(linux.error(), "invalid updater binary format");
  }
}

TEST(UpdaterWindowsHandoff, BuildsNsisCommandLines) {
  struct Case {
    InstallerMode mode;
    bool restart;
    std::vector<std::string> program_args;
    std::vector<std::string> installer_args;
    const char* parameters;
  } cases[] = {
      {InstallerMode::Passive, true, {}, {}, "/P /UPDATE /R /ARGS"},
      {InstallerMode::Quiet, true, {}, {}, "/S /UPDATE /R /ARGS"},
      {InstallerMode::BasicUi, true, {}, {}, "/UPDATE /ARGS"},
      {InstallerMode::Passive, false, {"ignored"}, {"/D=C:\\x"}, "/P /UPDATE /D=C:\\x"},
      {InstallerMode::Passive, true, {"plain", "two words", "", "/flag", "tab\there"}, {"/extra"},
       "/P /UPDATE /R /ARGS plain \"two words\" \"\" \"/flag\" \"tab\there\" /extra"},
      {InstallerMode::Passive, true, {"say \"hi\"", "C:\\dir\\", "a\\\"b", "C:\\with space\\"}, {},
       "/P /UPDATE /R /ARGS \"say \\\"hi\\\"\" C:\\dir\\ a\\\\\\\"b \"C:\\with space\\\\\""},
  };
  for (const auto& c : cases) {
    InstallerRequest request{"C:\\Temp\\Velmoran-0.2.0-installer.exe", c.mode, c.restart, c.program_args,
                             c.installer_args};
    auto launch = nsis_launch(request);
    EXPECT_EQ(launch.program, "C:\\Temp\\Velmoran-0.2.0-installer.exe");
    EXPECT_EQ(launch.parameters(), c.parameters);
  }
}

TEST(UpdaterWindowsHandoff, BuildsMsiCommandLines) {
  // Even with no arguments for the program, a restart passes LAUNCHAPPARGS with an empty quoted
  // value.
  InstallerRequest passive{"C:\\T\\Velmoran-0.2.0-installer.msi", InstallerMode::Passive, true, {}, {}};
  auto launch = msi_launch(passive, "C:\\Windows");
  EXPECT_EQ(launch.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(launch.args, (std::vector<std::string>{"/i", "\"C:\\T\\Velmoran-0.2.0-installer.msi\"", "/passive",
                                                   "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}));
  // Without a known Windows folder the bare name is used, and finding it is left to the system.
  EXPECT_EQ(msi_launch(passive, std::nullopt).program, "msiexec.exe");

  InstallerRequest basic{"p.msi", InstallerMode::BasicUi, false, {"x"}, {"TARGETDIR=C:\\x"}};
  // Without a restart the launch properties and the program's argument "x" are left out, and only
  // the installer's own argument follows.
  EXPECT_EQ(msi_launch(basic, std::nullopt).parameters(), "/i \"p.msi\" /qb+ /promptrestart TARGETDIR=C:\\x");
  InstallerRequest quiet{"p.msi", InstallerMode::Quiet, true, {"--flag", "two words", ""}, {"X=1"}};
  // Unlike the NSIS line, the installer's arguments come before the launch properties. Inside the
  // quoted value each quote is doubled, so the empty last argument becomes four quotes, and the
  // fifth closes the value.
  EXPECT_EQ(msi_launch(quiet, std::nullopt).parameters(),
            "/i \"p.msi\" /quiet /promptrestart X=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--flag \"\"two words\"\" "
            "\"\"\"\"\"");

  struct Case {
    const char* in;
    // A text with a space or quote, or an empty one, is wrapped in doubled quotes, and a quote
    // inside it becomes four. If it starts with a hyphen, only the part after the first equals
    // sign is wrapped, so "-name=a=b c" keeps "-name=" bare; without the hyphen the whole text is
    // wrapped.
    const char* out;
  } escapes[] = {
      {"", "\"\"\"\""},
      {"plain", "plain"},
      {"-k=v", "-k=v"},
      {"two words", "\"\"two words\"\""},
      {"say\"hi", "\"\"say\"\"\"\"hi\"\""},
      {"-name=two words", "-name=\"\"two words\"\""},
      {"-name=a=b c", "-name=\"\"a=b c\"\""},
      {"name=two words", "\"\"name=two words\"\""},
  };
  for (const auto& c : escapes) EXPECT_EQ(escape_msi_property_argument(c.in), c.out) << c.in;
}

TEST(UpdaterWindowsHandoff, NamesShellStartFailures) {
  auto message = [](int code) { return windows_error_message(code); };
  struct Case {
    int code;
    // Codes 0 and 26 to 32 have texts of their own, some shared: 27 with 31, and 28 to 30. Codes
    // 2, 3, 5, 8 and 11 read as system errors with their number. Any other code, such as 42, must
    // still give a text that names it.
    const char* text;
  } cases[] = {
      {0, "the system is out of memory or resources"},
      {2, "The system cannot find the file specified. (os error 2)"},
      {3, "The system cannot find the path specified. (os error 3)"},
      {5, "Access is denied. (os error 5)"},
      {8, "Not enough memory resources are available to process this command. (os error 8)"},
      {11, "An attempt was made to load a program with an incorrect format. (os error 11)"},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {31, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {32, "the specified DLL was not found"},
      {42, "ShellExecuteW failed with code 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_start_error_text(c.code, message), c.text) << c.code;
  // The prefix ends in a hyphen so that a suffix can follow and make each folder's name different.
  EXPECT_EQ(updater_folder_prefix("Velmoran", "0.2.0"), "Velmoran-0.2.0-updater-");
  EXPECT_EQ(installer_file_name("Velmoran", "0.2.0", ".exe"), "Velmoran-0.2.0-installer.exe");
}

TEST(UpdaterRetryAfter, ReadsSecondsAndHttpDatesFromNow) {
  // 1994-11-06 08:49:37 UTC, the date of the HTTP standard's own examples.
  const std::time_t now = 784111777;
  const struct {
    const char* value;
    // No value means the header could not be read, which differs from 0, the answer for a date
    // already past. From 08:49:37 to 08:51:07 is 90 seconds in all three date forms. The twenty
    // nines do not fit in 64 bits and give a large fixed number instead of an error.
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"120", 120},
      {"0", 0},
      {"Sun, 06 Nov 1994 08:51:07 GMT", 90},   // IMF-fixdate
      {"Sunday, 06-Nov-94 08:51:07 GMT", 90},  // the obsolete RFC 850 form
      {"Sun Nov  6 08:51:07 1994", 90},        // the obsolete asctime form
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},    // already past
      {"99999999999999999999", 999999999999},  // longer than anything; the caller caps it
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(retry_after_seconds(c.value, now), c.seconds);
  }
}

TEST(UpdaterRedirect, ReadsWhereARedirectLeadsAndWhoseCredentialsGoThere) {
  // The port, folder and query are there so that each relative form shows what it keeps:
  // "/other/file" keeps only host and port, "next.bin" also the folder, and "?y=2" the full path
  // with a new query.
  const std::string from = "https://a.example:8443/dir/latest.json?x=1";
  struct Case {
    // Only 301, 302, 303, 307 and 308 lead anywhere; 300, 304 and 200 are not followed even with a
    // Location. A missing or empty Location is not an error either, it just gives no next address.
    long status;
    std::optional<std::string> location;
    std::string outcome;  // the next address, "" for none, or "error: " and the text's start
  } cases[] = {
      {302, "https://b.example/file", "https://b.example/file"},
      {301, "/other/file", "https://a.example:8443/other/file"},
      {303, "next.bin", "https://a.example:8443/dir/next.bin"},
      {307, "//c.example/x", "https://c.example/x"},
      {308, "?y=2", "https://a.example:8443/dir/latest.json?y=2"},
      {302, "/with space/f\xc3\xa9", "https://a.example:8443/with%20space/f%c3%a9"},
      {302, "http://b.example/file", "error: refused to follow a redirect to http://b.example/file: only https is allowed"},
      {302, "ftp://b.example/file", "error: refused to follow a redirect to ftp://b.example/file: only https is allowed"},
      {302, "https://[::1", "error: the update server redirected to an address that does not read as one: "},
      {302, std::nullopt, ""},
      {302, "", ""},
      {300, "https://b.example/file", ""},
      {304, "https://b.example/file", ""},
      {200, "https://b.example/file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location.value_or("(none)"));
    HeaderList headers = {{"Content-Length", "0"}};
    // The header is added in lower case, so the lookup must ignore case in names.
    if (c.location) headers.emplace_back("location", *c.location);
    auto next = redirect_target(from, c.status, headers);
    // The result has three outcomes: an error, success without an address, and success with one.
    // The first gets a prefix, and the second becomes an empty text.
    std::string got = !next ? "error: " + next.error() : next->value_or("");
    // For an address that cannot be read, only the start of the message is compared, because the
    // end holds the parser's own explanation.
    if (c.outcome.rfind("error: the update server", 0) == 0) EXPECT_EQ(got.rfind(c.outcome, 0), 0u) << got;
    else EXPECT_EQ(got, c.outcome);
  }

  // The mixed case of the names matters: "authorization" must be recognised as a credential
  // although it is written in lower case.
  const HeaderList given = {{"Accept", "application/json"}, {"authorization", "Bearer t"}, {"Cookie", "c=1"}};
  const HeaderList public_only = {{"Accept", "application/json"}};
  struct Hop {
    std::string url;
    HeaderList sent;
  } hops[] = {
      {"https://a.example:8443/elsewhere", given},
      {"https://A.example:8443/", given},
      {"https://a.example/", public_only},
      {"https://a.example:8444/", public_only},
      {"https://b.example:8443/", public_only},
  };
  for (const auto& hop : hops) EXPECT_EQ(headers_for(given, from, hop.url), hop.sent) << hop.url;
  // Leaving the port out and writing 443 mean the same place for https, so nothing is removed.
  EXPECT_EQ(headers_for(given, "https://a.example/", "https://a.example:443/x"), given) << "the scheme's own port";
}
