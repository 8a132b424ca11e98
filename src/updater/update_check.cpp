#include "updater/update_check.h"

#include "updater/manifest/endpoint_template.h"
#include "updater/manifest/rfc3339.h"
#include "release/semver.h"
#include "updater/manifest/update_manifest.h"
#include "updater/transfer/url.h"

namespace velmoran::updater {
namespace {

struct Fetched {
  long status = 0;
  std::string body;
};

// One GET of an endpoint. The body is only read for a 2xx answer other than 204.
Result<Fetched> fetch_manifest(const HttpClient& client, const HttpRequest& request) {
  Fetched out;
  bool too_large = false;
  auto head = client.get(
      request,
      [&](const HttpHead& h) {
        out.status = h.status;
        return h.status >= 200 && h.status <= 299 && h.status != 204;
      },
      [&](std::string_view chunk) {
        if (out.body.size() + chunk.size() > kManifestLimitBytes) {
          too_large = true;
          return false;
        }
        out.body.append(chunk);
        return true;
      });
  if (!head) return std::move(head).take_error();
  if (too_large) return fail("the update manifest is larger than 16 MiB");
  return out;
}

}  // namespace

Result<std::optional<OfferedUpdate>> check_for_update(const UpdateSettings& settings, const UpdaterIdentity& identity,
                                                      const CheckRequest& request, const HttpClient& client) {
  if (settings.endpoints.empty()) return fail(kNoEndpointsText);
  if (auto valid = validate_headers(request.headers); !valid) return std::move(valid).take_error();

  PlatformIdentity platform = identity.platform;
  if (request.target) platform.target = *request.target;
  const TemplateValues values{identity.current_version, platform.target, platform.arch, platform.installer_kind};

  HttpRequest http;
  http.headers = with_default_accept(request.headers, "application/json");
  http.timeout_ms = request.timeout_ms;
  http.proxy = request.proxy;
  // One deadline for the whole check, every endpoint included.
  const auto deadline = std::chrono::steady_clock::now() + client.patience().check;
  http.deadline = deadline;

  std::optional<std::string> last_error;
  std::optional<UpdateManifest> manifest;
  for (const auto& endpoint : settings.endpoints) {
    std::string url_text = fill_endpoint_template(endpoint, values);
    auto url = parse_url(url_text);
    if (!url) return std::move(url).take_error();
    http.url = url_text;

    auto fetched = fetch_manifest(client, http);
    if (!fetched) {
      last_error = fetched.error();
      if (std::chrono::steady_clock::now() >= deadline) break;
      continue;
    }
    if (fetched->status < 200 || fetched->status > 299) continue;
    if (fetched->status == 204) return std::optional<OfferedUpdate>{};
    auto read = read_update_manifest(fetched->body);
    if (!read) {
      last_error = read.error();
      continue;
    }
    last_error.reset();
    manifest = std::move(*read);
    break;
  }
  if (last_error) return fail(*last_error);
  if (!manifest) return fail(kNoValidManifestText);

  auto current = parse_version(identity.current_version);
  if (!current) return std::move(current).take_error();
  if (!(manifest->version > *current)) return std::optional<OfferedUpdate>{};

  auto entry = choose_platform_entry(*manifest, platform, request.target);
  if (!entry) return std::move(entry).take_error();

  OfferedUpdate offer;
  offer.current_version = current->text();
  offer.version = manifest->version.text();
  if (manifest->pub_date) {
    auto date = format_rfc3339(*manifest->pub_date);
    if (!date) return fail("Failed to format date");
    offer.date = std::move(*date);
  }
  offer.notes = manifest->notes;
  offer.download_url = entry->url;
  offer.signature = entry->signature;
  offer.manifest_fields = std::move(manifest->fields);
  offer.headers = request.headers;
  offer.proxy = request.proxy;
  offer.restart_after_install = true;
  offer.install_mode = settings.install_mode;
  offer.installer_args = settings.installer_args;
  offer.pubkey = settings.pubkey;
  offer.require_signed_version = settings.require_signed_version;
  offer.product_name = identity.product_name;
  offer.program_args = identity.program_args;
  return std::optional<OfferedUpdate>(std::move(offer));
}

}  // namespace velmoran::updater
