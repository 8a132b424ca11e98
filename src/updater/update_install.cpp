#include "updater/update_install.h"


#include "release/signature_check.h"

namespace velmoran::updater {

OfferedUpdate apply_overrides(OfferedUpdate copy, const InstallOverrides& overrides) {
  if (overrides.headers) copy.headers = *overrides.headers;
  if (overrides.timeout_ms) copy.timeout_ms = overrides.timeout_ms;
  if (overrides.restart_after_install) copy.restart_after_install = *overrides.restart_after_install;
  return copy;
}

Result<platform::LargeBuffer> download_installer(const OfferedUpdate& update, const HttpClient& client,
                                       const DownloadProgress& progress) {
  if (auto valid = validate_headers(update.headers); !valid) return std::move(valid).take_error();
  HttpRequest request;
  request.url = update.download_url;
  request.headers = with_default_accept(update.headers, "application/octet-stream");
  request.timeout_ms = update.timeout_ms;
  request.proxy = update.proxy;
  // A download may take long, but a server that drips it is not waited for.
  request.rate_floor = true;

  platform::LargeBuffer body;
  std::optional<std::uint64_t> content_length;
  long status = 0;
  bool first = true;
  std::optional<std::string> stop_reason;
  auto head = client.get(
      request,
      [&](const HttpHead& h) {
        status = h.status;
        content_length = h.content_length;
        if (status < 200 || status > 299) return false;
        // Reserving is only a help; appending will tell when memory is short.
        if (content_length && *content_length <= kDownloadLimitBytes)
          (void)body.reserve(static_cast<std::size_t>(*content_length));
        return true;
      },
      [&](std::string_view chunk) {
        if (body.size() + chunk.size() > kDownloadLimitBytes) {
          stop_reason = "the download is larger than 1 GiB";
          return false;
        }
        if (!body.append(chunk)) {
          stop_reason = "not enough memory to hold the download";
          return false;
        }
        if (first) {
          first = false;
          if (progress.started) progress.started(content_length);
        }
        if (progress.progress) progress.progress(chunk.size());
        return true;
      });
  if (!head) return std::move(head).take_error();
  if (stop_reason) return fail(*stop_reason);
  if (status < 200 || status > 299)
    return fail("`Download request failed with status: " + status_text(status) + "`");
  if (progress.finished) progress.finished();
  return body;
}

Result<void> download_and_install(const OfferedUpdate& update, const HttpClient& client,
                                  const DownloadProgress& progress, const InstallerHandoff& handoff) {
  auto bytes = download_installer(update, client, progress);
  if (!bytes) return std::move(bytes).take_error();
  SignatureCheck check{update.pubkey, update.signature, update.version, update.require_signed_version};
  if (auto verified = verify_update_signature(bytes->view(), check); !verified) return verified;
  return handoff(update, bytes->view());
}

}  // namespace velmoran::updater
