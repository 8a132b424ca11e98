// The application scheme: request-to-file mapping, content types, and the built
// page coming back byte for byte from its brotli streams.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_path.h"
#include "assets/built_in_assets.h"
#include "assets/content_type.h"
#include "assets/scheme_response.h"

namespace fs = std::filesystem;
using namespace velmoran::assets;

namespace {

// Checks how the application scheme answers a request, from address to path, to stored brotli
// stream, to status, type and body. This helper compresses small known texts, a fixture store
// serves them under page-like names, and respond() is compared with the originals. Path decoding
// and content typing are also tested by themselves. The last test leaves the fixture and compares
// the store built into the program with the files in page/dist, so that folder must exist when it
// runs.
std::vector<unsigned char> brotli(const std::string& data) {
  // Goes in as the room available and comes back as the bytes written, which is why the buffer is
  // cut to it afterwards; otherwise the stream would carry trailing zeros.
  size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::vector<unsigned char> out(size);
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const uint8_t*>(data.data()),
                        &size, out.data());
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html>\n<html lang=\"en\"><head></head><body><div id=\"root\"></div></body></html>";
const std::string kScript = "console.log('velmoran');";
const std::string kStyle = "body{margin:0}";
// The length is given because the text holds zero bytes: 4 for the tag, 4 binary and 12 of text
// make 20. Without it the string would end after "wOF2".
const std::string kWoff2("wOF2\x00\x01\x00\x00rest-of-font", 20);

// A small store shaped like the built page, plus one broken entry.
struct FixtureStore {
  // Members are initialised in the order they are declared, so the streams must stay above the
  // entries that use them, and the entries above the store.
  std::vector<unsigned char> index = brotli(kIndex), script = brotli(kScript), style = brotli(kStyle),
                             font = brotli(kWoff2), broken{0x1b, 0xff, 0x00, 0x42};
  std::vector<StoredAsset> entries{
      {"/index.html", index},
      {"/assets/index-abc.js", script},
      {"/assets/index-abc.css", style},
      {"/assets/font-abc.woff2", font},
      {"/assets/broken.js", broken},
  };
  AssetStore store{entries, {}};
};

struct Case {
  const char* url;
  int status;
  const char* type;
  const std::string* body;
};

}  // namespace

TEST(AppScheme, MapsRequestsToFiles) {
  FixtureStore fixture;
  // Query and fragment are dropped, %2F and backslashes act as slashes, and doubled slashes
  // collapse. Whatever then names no stored file gets the entry document with status 200, even a
  // missing image, so a page route such as /settings still loads. An address of another scheme
  // gets the entry document too, although its path names a stored script.
  const Case cases[] = {
      {"velmoran://localhost/", 200, "text/html", &kIndex},
      {"velmoran://localhost", 200, "text/html", &kIndex},
      {"velmoran://localhost/index.html", 200, "text/html", &kIndex},
      {"velmoran://localhost/assets/index-abc.js?v=2#top", 200, "text/javascript", &kScript},
      {"velmoran://localhost/assets/", 200, "text/html", &kIndex},
      {"velmoran://localhost/settings", 200, "text/html", &kIndex},
      {"velmoran://localhost/images/missing.png", 200, "text/html", &kIndex},
      {"velmoran://localhost/assets%2Findex-abc.css", 200, "text/css", &kStyle},
      {"velmoran://localhost/assets\\index-abc.css", 200, "text/css", &kStyle},
      {"velmoran://localhost//assets//index-abc.css", 200, "text/css", &kStyle},
      {"velmoran://localhost/assets/font-abc.woff2", 200, "application/font-woff", &kWoff2},
      {"https://elsewhere.example/assets/index-abc.js", 200, "text/html", &kIndex},
      // A broken stream counts as missing and falls through to the entry document.
      {"velmoran://localhost/assets/broken.js", 200, "text/html", &kIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const AssetResponse response = respond(fixture.store, c.url);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.allow_origin, "velmoran://localhost");
    EXPECT_EQ(response.body, *c.body);
  }
}

TEST(AppScheme, AnswersFiveHundredWhenEvenTheEntryDocumentIsMissing) {
  // With no entries the fallback document is missing as well, the one case here that ends in an
  // error status. The message names the path after cleaning, without leading slash or query.
  std::vector<StoredAsset> none;
  const AssetResponse response = respond(AssetStore(none, {}), "velmoran://localhost/assets/app.js?x");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.allow_origin, "velmoran://localhost");
  EXPECT_EQ(response.body, "asset not found: assets/app.js");
}

TEST(AppScheme, RequestPathDecodesPercentEscapesLossily) {
  EXPECT_EQ(request_path("velmoran://localhost/a%20b/"), "a b");
  EXPECT_EQ(request_path("velmoran://localhost/caf%C3%A9"), "caf\xC3\xA9");
  // FF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The expected literal is split
  // because the b of "byte" would otherwise be read as part of the hex escape.
  EXPECT_EQ(request_path("velmoran://localhost/bad%FFbyte"), "bad\xEF\xBF\xBD" "byte");
  // C3 opens a two-byte character that never gets its second byte, so it is replaced too.
  EXPECT_EQ(request_path("velmoran://localhost/half%C3"), "half\xEF\xBF\xBD");
  // A percent sign without two hex digits after it stays as it is.
  EXPECT_EQ(request_path("velmoran://localhost/100%"), "100%");
  EXPECT_EQ(request_path("velmoran://localhost/?q=1"), "index.html");
  EXPECT_EQ(request_path("velmoran://localhost//"), "index.html");
}

TEST(AppScheme, ContentTypeBySignatureThenExtension) {
  const std::string png("\x89PNG\r\n\x1a\nxxxx", 12);
  const std::string woff_otf("wOFFOTTOxxxx", 12);
  // Recognised bytes beat the extension, as the PNG named logo.txt shows, and an HTML opening
  // counts even after leading spaces. Otherwise the extension decides, and a missing or unknown
  // one gives text/html.
  struct {
    std::string bytes;
    const char* path;
    const char* type;
  } cases[] = {
      {png, "logo.txt", "image/png"},
      {png, "logo.svg", "image/svg+xml"},  // .svg skips the signature
      {"  <!DOCTYPE html><p>", "page.js", "text/html"},
      {"plain words", "notes.txt", "text/plain"},
      {"a,b", "table.csv", "text/csv"},
      {"{}", "data.json", "application/json"},
      {"{}", "data.jsonld", "application/ld+json"},
      {"x", "style.less", "text/css"},
      {"x", "favicon.ico", "image/vnd.microsoft.icon"},
      {"x", "module.mjs", "text/javascript"},
      {"x", "blob.bin", "application/octet-stream"},
      {"x", "doc.rtf", "application/rtf"},
      {"x", "noextension", "text/html"},
      {"x", "archive.unknown", "text/html"},
      {woff_otf, "font.woff", "text/html"},  // not TrueType outlines: by extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(content_type(c.bytes, c.path), c.type);
  }
}

TEST(AssetStore, EveryBuiltPageFileComesBackByteIdentical) {
  const fs::path dist = fs::path(VELMORAN_SOURCE_DIR) / "page" / "dist";
  const AssetStore store = built_in_asset_store();
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string() writes forward slashes on every platform, which the store's keys need.
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto stored = store.get(key);
    ASSERT_TRUE(stored.has_value()) << key;
    EXPECT_EQ(*stored, bytes.str()) << key;
  }
  // The loop shows that each built file is stored; equal counts show that the store holds nothing
  // beyond them. The two fixed numbers below must follow when the page build gains or loses a file
  // or an inline script digest.
  EXPECT_EQ(files, store.entries().size());
  EXPECT_EQ(files, 8u);
  EXPECT_EQ(store.script_digests().size(), 1u);
}
