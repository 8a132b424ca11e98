#pragma once
// The page's files, built into the executable as one brotli stream each and
// decompressed on every request: nothing is cached.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmoran::assets {

struct StoredAsset {
  std::string_view key;  // "/assets/index-....js"
  std::span<const unsigned char> brotli;
};

class AssetStore {
 public:
  AssetStore(std::span<const StoredAsset> entries, std::span<const std::string_view> script_digests)
      : entries_(entries), script_digests_(script_digests) {}

  // The file's bytes, or nothing when the key is unknown or its stream is broken.
  std::optional<std::string> get(std::string_view key) const;

  std::span<const StoredAsset> entries() const { return entries_; }
  std::span<const std::string_view> script_digests() const { return script_digests_; }

 private:
  std::span<const StoredAsset> entries_;
  std::span<const std::string_view> script_digests_;
};

// Decodes one brotli stream; nothing when it is corrupt or truncated.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

}  // namespace velmoran::assets
