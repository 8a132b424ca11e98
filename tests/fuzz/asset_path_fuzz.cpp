// A request on the application scheme, as the web view hands it over: the URL
// maps to stored keys that are always in key form, and the answer is a file or
// the "asset not found" text, never anything else.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_path.h"
#include "assets/asset_store.h"
#include "assets/scheme_response.h"
#include "fuzz_check.h"

namespace {

using namespace velmoran::assets;

std::vector<unsigned char> brotli(std::string_view text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// A small page of the shapes the built one has; one stream is broken on purpose.
const AssetStore& store() {
  static const std::vector<std::pair<std::string_view, std::vector<unsigned char>>> files = {
      {"/index.html", brotli("<!doctype html><title>Velmoran</title>")},
      {"/about.html", brotli("<!doctype html><p>about</p>")},
      {"/settings/index.html", brotli("<!doctype html><p>settings</p>")},
      {"/assets/index-3f9a.js", brotli("export const a = 1;")},
      {"/assets/index-3f9a.css", brotli("body{margin:0}")},
      {"/assets/emblem.svg", brotli("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {"/assets/icon.png", brotli(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))},
      {"/fonts/mono.woff2", brotli("wOF2\0\1\0\0")},
      {"/assets/caf\xC3\xA9.txt", brotli("accented name")},
      {"/broken.js", {0x1b, 0xff, 0xff, 0xff}},
  };
  static const std::vector<StoredAsset> entries = [] {
    std::vector<StoredAsset> list;
    for (const auto& [key, stream] : files) list.push_back({key, stream});
    return list;
  }();
  static const AssetStore built(entries, {});
  return built;
}

bool in_key_form(const std::string& key) {
  if (key.empty() || key[0] != '/') return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '\\') return false;
    if (key[i] == '/' && i + 1 < key.size() && key[i + 1] == '/') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Half the inputs are taken as a path on the application's own origin, so that
  // mutations spend their time on paths rather than on reaching the origin.
  const std::string url =
      size > 0 && data[0] == '/' ? std::string(kSchemeOrigin) + std::string(input) : std::string(input);

  const std::string path = request_path(url);
  FUZZ_CHECK(!path.empty(), url);
  for (const std::string& key : candidate_keys(path)) FUZZ_CHECK(in_key_form(key), url + " -> " + key);

  const AssetResponse response = respond(store(), url);
  if (response.status == 200) {
    FUZZ_CHECK(!response.content_type.empty(), url);
  } else {
    FUZZ_CHECK(response.status == 500, url);
    FUZZ_CHECK(response.body == "asset not found: " + path, url);
  }
  return 0;
}
