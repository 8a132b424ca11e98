// Packs the built page (page/dist) into the host's asset store: one brotli stream
// (window 2^22) per file, keyed by its path below the page's root, plus the
// SHA-256 digest of every script in the form a content-security-policy accepts.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string compress(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "brotli compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string script_digest(const std::string& data) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 24 == 23) out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmoran_pack DIST_DIR OUTPUT_CPP\n";
    return 2;
  }
  const fs::path dist = argv[1];
  if (!fs::is_regular_file(dist / "index.html")) {
    std::cerr << "velmoran_pack: " << dist << " holds no index.html; build the page first\n";
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::ostringstream out;
  out << "// Generated from page/dist by velmoran_pack; do not edit.\n"
         "#include \"assets/built_in_assets.h\"\n\nnamespace velmoran::assets {\nnamespace {\n";
  std::vector<std::string> keys, digests;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string data = read_file(files[i]);
    const std::string packed = compress(data);
    keys.push_back("/" + fs::relative(files[i], dist).generic_string());
    sizes.push_back(packed.size());
    if (files[i].extension() == ".js" || files[i].extension() == ".mjs") digests.push_back(script_digest(data));
    out << "const unsigned char kData" << i << "[] = {\n";
    write_bytes(out, packed);
    out << "};\n";
  }
  out << "const StoredAsset kEntries[] = {\n";
  for (size_t i = 0; i < files.size(); ++i)
    out << "  {\"" << keys[i] << "\", {kData" << i << ", " << sizes[i] << "}},\n";
  out << "};\nconst std::string_view kScriptDigests[] = {\n";
  for (const auto& d : digests) out << "  \"" << d << "\",\n";
  out << "};\n}  // namespace\n\n"
         "AssetStore built_in_asset_store() {\n"
         "  return AssetStore(kEntries, kScriptDigests);\n}\n\n}  // namespace velmoran::assets\n";

  const std::string text = out.str();
  if (read_file(argv[2]) != text) std::ofstream(argv[2], std::ios::binary) << text;
  return 0;
}
