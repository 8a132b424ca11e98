/*
 * Asks the configured endpoints in order for an update manifest and turns the first readable one
 * into an offer, or into nothing when its version is not newer. For each endpoint the template is
 * filled in, a GET is sent and its status judged: a failed request, a refusal or an unreadable
 * body moves on to the next one, while 204, or 304 from a remembered address, ends the check
 * without an offer. Failures gather in a hint that shapes the final error. The validator memory is
 * read and written here without a lock, so checks that share one must not overlap.
 */
#include "updater/update_check.h"

#include <algorithm>
#include <ctime>

#include "updater/manifest/endpoint_template.h"
#include "updater/manifest/rfc3339.h"
#include "release/semver.h"
#include "updater/manifest/update_manifest.h"
#include "updater/transfer/retry_after.h"
#include "updater/transfer/url.h"

namespace velmoran::updater {
namespace {

// Filled by the two callbacks of fetch_manifest; the body stays empty when the status callback
// declines it.
struct Fetched {
  long status = 0;
  std::string reason;
  HeaderList headers;
  std::string body;
};

bool has_header(const HeaderList& headers, std::string_view name) { return header_value(headers, name).has_value(); }

// The request's headers with the remembered validators, unless the caller set its own.
HeaderList with_validators(HeaderList headers, const ManifestValidators& known) {
  // One conditional header from the caller is enough to keep both remembered ones out, so the two
  // sources are never mixed in a request.
  if (has_header(headers, "If-None-Match") || has_header(headers, "If-Modified-Since")) return headers;
  if (!known.etag.empty()) headers.emplace_back("If-None-Match", known.etag);
  if (!known.last_modified.empty()) headers.emplace_back("If-Modified-Since", known.last_modified);
  return headers;
}

// An answer that says the server is busy or failing for now.
bool is_passing_status(long status) { return status == 429 || (status >= 500 && status <= 599); }

// Why the endpoints failed, kept across them: passing when any failure was, with
// the longest wait any server asked for.
struct FailureHint {
  bool passing = false;
  std::optional<std::uint64_t> retry_after_seconds;

  void add(bool passing_failure, std::optional<std::uint64_t> after) {
    passing = passing || passing_failure;
    // Waits of 30 and then 120 seconds leave 120; a failure that names no wait leaves the earlier
    // one standing.
    if (after) retry_after_seconds = std::max(retry_after_seconds.value_or(0), *after);
  }
  // The error's own mark and wait can be raised here but not lowered: an unreadable manifest from
  // the last endpoint is still reported as passing if an earlier endpoint answered 503.
  Error applied_to(Error error) const {
    error.passing = error.passing || passing;
    if (retry_after_seconds)
      error.retry_after_seconds = std::max(error.retry_after_seconds.value_or(0), *retry_after_seconds);
    return error;
  }
};

// One GET of an endpoint. The body is only read for a 2xx answer other than 204.
Result<Fetched> fetch_manifest(const HttpClient& client, const HttpRequest& request) {
  Fetched out;
  bool too_large = false;
  auto head = client.get(
      request,
      [&](const HttpHead& h) {
        out.status = h.status;
        out.reason = h.reason;
        out.headers = h.headers;
        // Status and headers are stored before the body is declined, so the caller can still judge
        // a 304 or a 503.
        return h.status >= 200 && h.status <= 299 && h.status != 204;
      },
      [&](std::string_view chunk) {
        // Tested before appending, so the body never grows past the limit; exactly 16 MiB is still
        // accepted.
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
                                                      const CheckRequest& request, const HttpClient& client,
                                                      ValidatorMemory* memory) {
  if (settings.endpoints.empty()) return fail(kNoEndpointsText);
  // Refused before any endpoint is asked, since the same headers go to each of them and later into
  // the offer.
  if (auto valid = validate_headers(request.headers); !valid) return std::move(valid).take_error();

  PlatformIdentity platform = identity.platform;
  // The override goes into a local copy that feeds the endpoint addresses, the wanted keys and the
  // choice of entry, so all three agree on the target.
  if (request.target) platform.target = *request.target;
  const TemplateValues values{identity.current_version, platform.target, platform.arch, platform.installer_kind};

  HttpRequest http;
  http.headers = with_default_accept(request.headers, "application/json");
  http.timeout_ms = request.timeout_ms;
  http.proxy = request.proxy;
  // One deadline for the whole check, every endpoint included.
  const auto deadline = std::chrono::steady_clock::now() + client.patience().check;
  http.deadline = deadline;

  // The base from which each endpoint's headers are built anew, so the validators of one endpoint
  // are not sent to the next.
  const HeaderList headers = http.headers;
  std::optional<Error> last_error;
  FailureHint hint;
  std::optional<UpdateManifest> manifest;
  std::optional<ManifestValidators> answered;  // the validators of the answer read
  std::string answered_url;
  std::optional<HttpHead> last_refusal;  // the last answer outside 200 to 299
  const std::vector<std::string> wanted = wanted_platform_keys(platform, request.target);
  for (const auto& endpoint : settings.endpoints) {
    std::string url_text = fill_endpoint_template(endpoint, values);
    auto url = parse_url(url_text);
    // An address that does not parse ends the whole check, unlike a failed request, which only
    // moves on to the next endpoint.
    if (!url) return std::move(url).take_error();
    http.url = url_text;
    const ManifestValidators* known = nullptr;
    if (memory) {
      // Looked up by the filled-in address, so a template that gives another address for a new
      // version or target starts without validators.
      auto it = memory->find(url_text);
      if (it != memory->end()) known = &it->second;
    }
    http.headers = known ? with_validators(headers, *known) : headers;

    auto fetched = fetch_manifest(client, http);
    if (!fetched) {
      last_error = std::move(fetched).take_error();
      hint.add(last_error->passing, last_error->retry_after_seconds);
      // The deadline is shared, so once it is past there is no time left for the remaining
      // endpoints.
      if (std::chrono::steady_clock::now() >= deadline) break;
      continue;
    }
    // Unchanged since an answer that offered nothing: still nothing.
    if (fetched->status == 304 && known) return std::optional<OfferedUpdate>{};
    if (fetched->status < 200 || fetched->status > 299) {
      // A 404 is kept as a refusal for the message but does not make the failure passing; 429 and
      // 5xx do both.
      if (is_passing_status(fetched->status)) {
        auto after = header_value(fetched->headers, "Retry-After");
        // Retry-After may hold a date instead of a number of seconds, hence the current time.
        hint.add(true, after ? retry_after_seconds(*after, std::time(nullptr)) : std::nullopt);
      }
      last_refusal = HttpHead{fetched->status, fetched->reason, {}, std::nullopt};
      continue;
    }
    if (fetched->status == 204) return std::optional<OfferedUpdate>{};
    auto read = read_update_manifest(fetched->body, &wanted);
    if (!read) {
      last_error = std::move(read).take_error();
      continue;
    }
    // Drops the error of an earlier endpoint, which would otherwise be returned below in spite of
    // this manifest.
    last_error.reset();
    manifest = std::move(*read);
    answered = ManifestValidators{header_value(fetched->headers, "ETag").value_or(""),
                                  header_value(fetched->headers, "Last-Modified").value_or("")};
    answered_url = url_text;
    break;
  }
  // An error outranks a refusal whatever their order: with a timeout from one endpoint and a 404
  // from another, the timeout is returned.
  if (last_error) return hint.applied_to(std::move(*last_error));
  if (!manifest) {
    if (!last_refusal) return hint.applied_to(fail(kNoValidManifestText));
    return hint.applied_to(
        fail(std::string(kNoValidManifestText) + ": the update server answered " + status_text(*last_refusal)));
  }

  auto current = parse_version(identity.current_version);
  if (!current) return std::move(current).take_error();
  if (memory) {
    // Only an answer that offered nothing is remembered: an offer is made afresh by
    // every check, so that a page that lost it is offered it again.
    const bool offers = manifest->version > *current;
    // Either validator alone is worth remembering. An offer, or an answer with neither, erases the
    // entry, so that the next check asks for the manifest without conditions.
    if (!offers && (!answered->etag.empty() || !answered->last_modified.empty()))
      (*memory)[answered_url] = *answered;
    else
      memory->erase(answered_url);
  }
  // An equal version is not newer: 1.4.0 against 1.4.0 gives no offer. Because this comes before
  // the choice of entry, a failure of that choice can end the check only for a newer version.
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
  // The caller's own headers, not http.headers: the default Accept and the validators were meant
  // for the manifest request alone.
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
