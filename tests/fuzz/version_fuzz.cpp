// Versions as an update manifest and a signature's trusted comment give them: up
// to three lines, each read strictly. A version that reads prints back as the
// same text, and the order is a total order on whatever reads.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "release/semver.h"

using velmoran::updater::compare_versions;
using velmoran::updater::drop_leading_v;
using velmoran::updater::parse_version;
using velmoran::updater::Version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<Version> read;
  for (int line = 0; line < 3; ++line) {
    const std::size_t end = input.find('\n');
    const std::string_view text = input.substr(0, end);
    auto version = parse_version(drop_leading_v(text));
    if (version) {
      FUZZ_CHECK(version->text() == drop_leading_v(text), version->text());
      auto again = parse_version(version->text());
      FUZZ_CHECK(again && compare_versions(*again, *version) == 0, version->text());
      read.push_back(std::move(*version));
    } else {
      FUZZ_CHECK(!version.error().empty(), std::string(text));
    }
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  for (const auto& a : read) {
    FUZZ_CHECK(compare_versions(a, a) == 0, a.text());
    for (const auto& b : read) {
      const int ab = compare_versions(a, b), ba = compare_versions(b, a);
      FUZZ_CHECK(ab == -ba, a.text() + " vs " + b.text());
      FUZZ_CHECK((ab == 0) == (a.text() == b.text()), a.text() + " vs " + b.text());
      for (const auto& c : read)
        if (ab < 0 && compare_versions(b, c) < 0)
          FUZZ_CHECK(compare_versions(a, c) < 0, a.text() + " < " + b.text() + " < " + c.text());
    }
  }
  return 0;
}
