#pragma once
// The notes a start watch leaves in the profile folder: the versions not offered
// again, and the failure the restored program shows once. Both are written whole
// in one rename; a missing, foreign or oversized file reads as none.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "updater/rollback/start_verdict.h"

namespace velmoran::updater {

std::vector<std::string> read_refused_versions(const std::filesystem::path& profile);
Result<void> remember_refused_version(const std::filesystem::path& profile, const std::string& version);

Result<void> leave_start_failure(const std::filesystem::path& profile, const StartFailure& failure);
// Reads the note and removes it: it is shown once.
std::optional<StartFailure> take_start_failure(const std::filesystem::path& profile);

}  // namespace velmoran::updater
