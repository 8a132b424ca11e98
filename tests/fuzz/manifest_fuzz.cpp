// The update endpoint's answer, as the update check reads it and hands it to the
// page: every input gets a manifest or an error text, and an accepted manifest
// keeps its own fields for the page. The reading costs time and memory linear in
// the input's size, whatever its shape: at most a fixed multiple of the time the
// plain JSON parser takes on the same bytes, and a fixed number of bytes held per
// input byte.
#include <nlohmann/json.hpp>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "allocation_meter.h"
#include "fuzz_check.h"
#include "updater/manifest/update_manifest.h"

using velmoran::updater::read_update_manifest;

namespace {

// Generous against the plain parser, which builds every value; a reading that
// goes over these grows faster than its input.
constexpr double kTimesPlainParse = 20;
constexpr double kSpareSeconds = 0.005;
constexpr std::size_t kBytesPerInputByte = 48;
constexpr std::size_t kSpareBytes = 256 * 1024;

// CPU time of this thread: what other processes do on the machine does not count.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double plain_parse_seconds(std::string_view body) {
  const double start = thread_seconds();
  const auto document = nlohmann::json::parse(body, nullptr, false);
  (void)document;
  return thread_seconds() - start;
}

double reading_seconds(std::string_view body) {
  const double start = thread_seconds();
  (void)read_update_manifest(body);
  return thread_seconds() - start;
}

bool within_time(double ours, double plain) { return ours <= kSpareSeconds + kTimesPlainParse * plain; }

std::string shape_of(std::string_view body) { return std::string(body.substr(0, 200)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::int64_t held_before = allocation_meter::reset();
  const double start = thread_seconds();
  {
    auto manifest = read_update_manifest(body);
    if (!manifest) {
      FUZZ_CHECK(!manifest.error().empty(), shape_of(body));
    } else {
      FUZZ_CHECK(manifest->platforms.has_value() != manifest->everywhere.has_value(), shape_of(body));
      FUZZ_CHECK(!manifest->version.text().empty(), shape_of(body));
      // The page gets the manifest's own fields.
      FUZZ_CHECK(manifest->fields && manifest->fields->is_object(), shape_of(body));
    }
  }
  const double seconds = thread_seconds() - start;
  const auto peak = static_cast<std::size_t>(allocation_meter::peak - held_before);
  FUZZ_CHECK(peak <= kSpareBytes + kBytesPerInputByte * size,
             std::to_string(peak) + " bytes held for " + std::to_string(size) + " bytes: " + shape_of(body));
  if (seconds > kSpareSeconds) {
    // Measured again only when it matters, the best of three each, so that a page
    // fault or a preemption is not taken for a slow reading.
    double ours = seconds, plain = plain_parse_seconds(body);
    for (int round = 0; round < 3 && !within_time(ours, plain); ++round) {
      ours = std::min(ours, reading_seconds(body));
      plain = std::min(plain, plain_parse_seconds(body));
    }
    FUZZ_CHECK(within_time(ours, plain), std::to_string(ours) + " s against " + std::to_string(plain) +
                                             " s for the plain parser: " + shape_of(body));
  }
  return 0;
}
