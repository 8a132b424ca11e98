// Manifests shaped to exhaust the reader: deep nesting, wide objects, many small
// values, long strings. Each is either read or refused with its exact text, and
// the page's copy of the document keeps its member order.
#include <gtest/gtest.h>

#include <string>

#include "lib/json_reader.h"
#include "updater/update_component.h"
#include "updater/manifest/update_manifest.h"

using namespace velmoran;
using namespace velmoran::updater;
using Json = nlohmann::ordered_json;

namespace {

// The text stops after a comma, so a case adds one more member and the closing brace. Its length
// is used to work out the expected columns.
const std::string kHead = R"({"version":"0.2.0","url":"https://u.example/a","signature":"S",)";

// nested(3) gives `[[[]]]`.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// members(2, "0") gives `{"k0":0,"k1":0}`.
std::string members(std::size_t count, const std::string& value) {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
  return out + "}";
}

// repeated(2, "{}") gives `[{},{}]`.
std::string repeated(std::size_t count, const std::string& item) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out + "]";
}

}  // namespace

// The root object is level 1, so 63 nested arrays reach level 64 and are read, while the 64th
// array is level 65 and is refused.
TEST(UpdaterHostileManifest, DeepNestingIsRefusedWithItsPlaceAndEverythingElseIsRead) {
  // Columns count from 1 and name the bracket that goes too deep. After kHead come the 4
  // characters of `"x":`, so the 64th bracket is at kHead.size() + 4 + 64. When the arrays are the
  // root themselves, it is the 65th bracket, at column 65.
  const std::string deep = "the update manifest nests deeper than 64 levels at line 1 column ";
  struct Case {
    const char* shape;
    std::string body;
    std::string error;  // empty: read
  } cases[] = {
      {"64 levels in an ignored field", kHead + "\"x\":" + nested(63) + "}", ""},
      {"65 levels in an ignored field", kHead + "\"x\":" + nested(64) + "}",
       deep + std::to_string(kHead.size() + 4 + 64)},
      {"a million levels", kHead + "\"x\":" + nested(1000000) + "}", deep + std::to_string(kHead.size() + 4 + 64)},
      {"a million levels at the root", nested(1000000), deep + "65"},
      {"deep inside the version", R"({"version":)" + nested(100000) + "}", deep + std::to_string(11 + 64)},
      {"deep objects", kHead + "\"x\":" + [] {
         // Each level takes the 5 characters of `{"a":`. The 64th brace follows 63 of them and so
         // is character 63 * 5 + 1 = 316, which is the 64 * 5 - 4 of the expected column.
         std::string s;
         for (int i = 0; i < 100; ++i) s += "{\"a\":";
         return s + "1" + std::string(100, '}');
       }() + "}",
       deep + std::to_string(kHead.size() + 4 + 64 * 5 - 4)},
      {"a wide ignored object", kHead + "\"x\":" + members(200000, "0") + "}", ""},
      {"many small objects", kHead + "\"x\":" + repeated(500000, "{}") + "}", ""},
      {"many platform entries",
       R"({"version":"0.2.0","platforms":)" + members(20000, R"({"url":"https://u.example/a","signature":"S"})") + "}",
       ""},
      {"a long text", kHead + "\"notes\":\"" + std::string(4 << 20, 'n') + "\"}", ""},
      {"a wide object, then a second version",
       kHead + "\"x\":" + members(100000, "0") + ",\"name\":\"0.3.0\"}",
       "duplicate field `version` at line 1 column "},
      {"a wide version", R"({"version":)" + members(100000, "[1]") + "}",
       "invalid type: map, expected a string at line 1 column "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    auto read = read_update_manifest(c.body);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error();
      // A manifest without platforms has no map to measure, so both sides become 1; the one with
      // platforms must have kept all 20000.
      EXPECT_EQ(read->platforms ? read->platforms->size() : 1u, c.body.find("\"platforms\"") != std::string::npos ? 20000u : 1u);
    } else {
      ASSERT_FALSE(read.ok());
      // The comparison covers the start only, so a text that ends in `column ` leaves the number
      // open.
      EXPECT_EQ(read.error().rfind(c.error, 0), 0u) << read.error();
    }
  }
}

TEST(UpdaterHostileManifest, ThePagesCopyKeepsMemberOrderAndTheLastOfARepeatedKey) {
  // Past a handful of members the reader finds keys through an index: order and
  // repeated keys must come out the same on both sides of it. Fields the manifest
  // does not define never reach the page.
  auto entry = [](const std::string& signature) {
    return R"({"url":"https://u.example/a","signature":")" + signature + "\"}";
  };
  std::string platforms = "{", expected = "{";
  // The keys run downwards from m40 to m1, so sorting them would show up as a different order.
  for (int i = 40; i > 0; --i) {
    platforms += "\"m" + std::to_string(i) + "\":" + entry(std::to_string(i)) + ",";
    expected += "\"m" + std::to_string(i) + "\":" +
                entry(i == 40 ? std::string("last") : i == 1 ? std::string("again") : std::to_string(i)) +
                (i > 1 ? "," : "}");
  }
  platforms += "\"m40\":" + entry("last") + ",\"m1\":" + entry("again") + "}";
  // The members a, b and w are not defined by the manifest. They stand before, between and after
  // the known ones, b even twice, and none may appear in the expected text.
  const std::string body = R"({"version":"0.2.0","b":1,"platforms":)" + platforms +
                           R"(,"a":[[],{"x":2}],"b":3,"notes":"N","w":)" + members(100, "[]") + "}";
  auto manifest = read_update_manifest(body);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  OfferedUpdate offer;
  offer.manifest_fields = manifest->fields;
  Json raw = offer_json(7, offer)["rawJson"];
  // The dumped texts are compared, so the order of the members counts as well as their values.
  EXPECT_EQ(raw.dump(), R"({"version":"0.2.0","platforms":)" + expected + R"(,"notes":"N"})");

  // The general reader has the same limit of 64 levels, with its own name for the text at the
  // start of the message.
  auto refused = read_json(nested(65));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the JSON text nests deeper than 64 levels at line 1 column 65");
}

TEST(UpdaterHostileManifest, LongKeysAndLongVersionsAreReadOrRefusedInTimeWithTheirPlace) {
  // The only platform entry under a key of 200 000 characters, with 100 000 more
  // members: each member's fate and an error's place are found without going
  // through the key again.
  const std::string key(200000, 'k');
  auto long_keyed = [&](const std::string& fields) {
    // The three braces at the end close the platform entry, the platforms object and the root.
    std::string out = R"({"version":"0.2.0","platforms":{")" + key + "\":{" + fields;
    for (int i = 0; i < 100000; ++i) out += ",\"m" + std::to_string(i) + "\":0";
    return out + "}}}";
  };
  const std::string url = R"("url":"https://u.example/a")";
  // The expected column comes from this text itself. If the second `"url"` starts at index p,
  // counted from 0, its closing quote is at p + 4, which is column p + 5.
  const std::string doubled = long_keyed(url + "," + url + R"(,"signature":"S")");
  auto version = [](const std::string& text) {
    return R"({"url":"https://u.example/a","signature":"S","version":")" + text + "\"}";
  };
  // identifiers(2, 3) gives `aaa.aaa`.
  auto identifiers = [](int count, std::size_t length) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "." : "") + std::string(length, 'a');
    return out;
  };
  // The version rows stand on both sides of each limit: 32 identifiers pass and 33 fail, 128
  // characters pass and 129 fail, with separate texts for the pre-release part and the build
  // metadata.
  struct Case {
    const char* shape;
    std::string body;
    std::string error;  // empty: read
  } cases[] = {
      {"a long key", long_keyed(url + R"(,"signature":"S")"), ""},
      {"a repeated field under a long key", doubled,
       "duplicate field `url` at line 1 column " + std::to_string(doubled.find(url, doubled.find(url) + 1) + 5)},
      {"a field missing under a long key", long_keyed(url), "missing field `signature` at line 1 column "},
      {"32 pre-release identifiers of 128 characters", version("0.2.0-" + identifiers(32, 128)), ""},
      {"32 build identifiers of 128 characters", version("0.2.0+" + identifiers(32, 128)), ""},
      {"a million pre-release identifiers", version("0.2.0-" + identifiers(1000000, 1)),
       "the pre-release part holds more than 32 identifiers"},
      {"33 build identifiers", version("0.2.0+" + identifiers(33, 1)), "the build metadata holds more than 32 identifiers"},
      {"a pre-release identifier of 4 MiB", version("0.2.0-" + std::string(4 << 20, 'a')),
       "an identifier of the pre-release part is longer than 128 characters"},
      {"a build identifier of 129 characters", version("0.2.0+b." + std::string(129, '7')),
       "an identifier of the build metadata is longer than 128 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    auto read = read_update_manifest(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().rfind(c.error, 0), 0u) << read.error();
    }
  }
}
