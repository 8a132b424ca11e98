#pragma once
// Unpacking a ZIP download into its own folder. Entry names are checked before
// anything is written: one that would land outside the folder fails the whole
// extraction.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace velmoran::updater {

// Where an entry goes inside the folder, or an error when its name is absolute,
// climbs out with "..", or names a drive.
Result<std::filesystem::path> confined_entry_path(std::string_view entry_name);

// An installer archive holds a handful of files; these bounds stop an archive made
// to unpack without end (a "zip bomb") with a clear error before the disk or the
// memory fills.
inline constexpr std::size_t kArchiveEntryLimit = 10000;
inline constexpr std::uint64_t kArchiveUnpackedLimitBytes = std::uint64_t(1) << 30;
inline constexpr const char* kTooManyEntriesText = "the archive holds more than 10000 entries";
inline constexpr const char* kTooLargeUnpackedText = "the archive unpacks to more than 1 GiB";

// Extracts every entry of the ZIP archive `bytes` into `folder` (which exists) and
// returns the files written, in archive order, as paths inside `folder`. Nothing
// is written when the archive has too many entries or declares too much content;
// content that turns out larger than declared stops the extraction at the bound.
Result<std::vector<std::filesystem::path>> extract_zip(std::string_view bytes, const std::filesystem::path& folder);

// The content of the entry that extract_zip writes to `relative` inside its folder.
Result<std::string> zip_entry_content(std::string_view bytes, const std::filesystem::path& relative);

// The first file whose extension is "exe" or "msi" (either case), or
// "binary for the current target not found in the archive".
Result<std::filesystem::path> first_installer_in(const std::vector<std::filesystem::path>& files);

}  // namespace velmoran::updater
