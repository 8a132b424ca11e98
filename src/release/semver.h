#pragma once
// Semantic versions as the update client reads and orders them: major, minor and
// patch as numbers, then the pre-release part, then the build metadata, so two
// versions that differ only after "+" are still different.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace velmoran::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, without the "-"
  std::vector<std::string> build;  // build-metadata identifiers, without the "+"

  // The canonical text: "1.2.3", "1.2.3-rc.1", "1.2.3+7".
  std::string text() const;
};

// What a version may hold, so a version from outside costs a bounded amount to
// read, keep and compare: identifiers per part (pre-release, build metadata) and
// characters per identifier.
inline constexpr std::size_t kMaxVersionIdentifiers = 32;
inline constexpr std::size_t kMaxVersionIdentifierLength = 128;

// Reads a semantic version (strict: no leading "v", no spaces, no leading zeros in
// numbers); the error says what is wrong and where.
Result<Version> parse_version(std::string_view text);

// Leading lower-case letters "v" dropped ("vv1.0.0" reads "1.0.0").
std::string_view drop_leading_v(std::string_view text);

// <0, 0 or >0. Build metadata takes part, after everything else is equal.
int compare_versions(const Version& a, const Version& b);

inline bool operator==(const Version& a, const Version& b) { return compare_versions(a, b) == 0; }
inline bool operator<(const Version& a, const Version& b) { return compare_versions(a, b) < 0; }
inline bool operator>(const Version& a, const Version& b) { return compare_versions(a, b) > 0; }

}  // namespace velmoran::updater
