#pragma once
// Download and install: the GET of the installer with its progress, the signature
// check, then the hand-off to the installer. Works on its own copy of the offer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lib/result.h"
#include "platform/large_buffer.h"
#include "updater/transfer/http_client.h"
#include "updater/offer/offered_update.h"

namespace velmoran::updater {

struct InstallOverrides {
  std::optional<HeaderList> headers;
  std::optional<std::uint64_t> timeout_ms;
  std::optional<bool> restart_after_install;
};

// The copy the install works on: the offer with the call's arguments applied.
OfferedUpdate apply_overrides(OfferedUpdate copy, const InstallOverrides& overrides);

// What the download reports while it runs, in this order: started (with the first
// chunk), progress (every chunk), finished (once the body is complete).
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// A download is held in memory whole; a larger one is refused.
inline constexpr std::uint64_t kDownloadLimitBytes = 1024ull * 1024 * 1024;

// The installer's bytes, or the transfer's text, or the backquoted status text.
Result<platform::LargeBuffer> download_installer(const OfferedUpdate& update, const HttpClient& client,
                                       const DownloadProgress& progress);

// Hands a verified download to the installer. On success the process ends inside
// it; it returns only with an error.
using InstallerHandoff = std::function<Result<void>(const OfferedUpdate& update, std::string_view bytes)>;

// Download, signature check, hand-off. Nothing touches the disk before the
// signature holds.
Result<void> download_and_install(const OfferedUpdate& update, const HttpClient& client,
                                  const DownloadProgress& progress, const InstallerHandoff& handoff);

}  // namespace velmoran::updater
