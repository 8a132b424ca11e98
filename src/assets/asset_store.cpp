/*
 * Finds a page file by its exact key and unpacks its brotli stream into a new string on each call.
 */
#include "assets/asset_store.h"

#include <brotli/decode.h>

#include <memory>

namespace velmoran::assets {

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = stream.size();
  const uint8_t* next_in = stream.data();
  uint8_t buffer[16384];
  for (;;) {
    // Each pass offers the whole buffer again; the part not left over is what was produced. The
    // decoder advances the input position itself.
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    // Bytes left after the stream's end also count as a failure.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(out) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or input that ends mid-stream
  }
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  // A linear search; with duplicate keys the first entry wins, even if its stream fails to decode.
  for (const StoredAsset& entry : entries_)
    if (entry.key == key) return brotli_decode(entry.brotli);
  return std::nullopt;
}

}  // namespace velmoran::assets
