#include "updater/rollback/start_records.h"

#include <fstream>

#include "platform/private_files.h"

namespace velmoran::updater {
namespace {

constexpr const char* kRefusedFile = "update-refused.json";
constexpr const char* kFailureFile = "update-start-failure.json";
// Far more than any note written here.
constexpr std::uintmax_t kNoteLimitBytes = 64 * 1024;

std::optional<std::string> read_note(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return std::nullopt;
  auto size = std::filesystem::file_size(path, error);
  if (error || size > kNoteLimitBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  return text;
}

Result<void> write_note(const std::filesystem::path& profile, const char* name, const std::string& text) {
  if (auto dir = platform::make_private_dir(profile); !dir) return dir;
  auto staged = platform::write_unique_file(profile, std::string(".") + name + "-", text, 0600);
  if (!staged) return std::move(staged).take_error();
  if (auto placed = platform::replace_file_atomically(*staged, profile / name); !placed) {
    std::error_code ignored;
    std::filesystem::remove(*staged, ignored);
    return placed;
  }
  return {};
}

}  // namespace

std::vector<std::string> read_refused_versions(const std::filesystem::path& profile) {
  auto text = read_note(profile / kRefusedFile);
  return text ? parse_refused_versions(*text) : std::vector<std::string>{};
}

Result<void> remember_refused_version(const std::filesystem::path& profile, const std::string& version) {
  return write_note(profile, kRefusedFile, refused_versions_json(with_refused(read_refused_versions(profile), version)));
}

Result<void> leave_start_failure(const std::filesystem::path& profile, const StartFailure& failure) {
  return write_note(profile, kFailureFile, start_failure_json(failure));
}

std::optional<StartFailure> take_start_failure(const std::filesystem::path& profile) {
  const auto path = profile / kFailureFile;
  auto text = read_note(path);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return text ? parse_start_failure(*text) : std::nullopt;
}

}  // namespace velmoran::updater
