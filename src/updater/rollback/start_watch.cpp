#include "updater/rollback/start_watch.h"

#include <cstdio>

#include "platform/private_files.h"
#include "platform/spawn.h"
#include "platform/watched_start.h"
#include "updater/rollback/start_records.h"
#include "updater/rollback/start_verdict.h"

namespace velmoran::updater {
namespace {

// The watcher's command line: the flag, six fixed fields, then the program's own
// arguments after a separator.
constexpr std::size_t kFixedFields = 6;
constexpr const char* kSeparator = "--";

StartOutcome outcome_of(platform::WatchedEnd end) {
  switch (end) {
    case platform::WatchedEnd::Healthy:
      return StartOutcome::Healthy;
    case platform::WatchedEnd::Ended:
      return StartOutcome::Ended;
    case platform::WatchedEnd::Quit:
      return StartOutcome::Quit;
    case platform::WatchedEnd::TimedOut:
      break;
  }
  return StartOutcome::Hung;
}

}  // namespace

std::filesystem::path kept_copy_path(const std::filesystem::path& executable) {
  std::string name = ".";  // built up in steps: GCC 12 misreads "." + string as overlapping
  name += executable.filename().string();
  name += ".previous";
  return executable.parent_path() / name;
}

std::vector<std::string> watch_arguments(const StartWatchRequest& request) {
  std::vector<std::string> args{kStartWatchFlag,
                                request.executable.string(),
                                request.kept ? request.kept->string() : std::string(),
                                request.profile.string(),
                                request.product,
                                request.new_version,
                                request.previous_version,
                                kSeparator};
  args.insert(args.end(), request.program_args.begin(), request.program_args.end());
  return args;
}

std::optional<StartWatchRequest> parse_watch_arguments(const std::vector<std::string>& args) {
  if (args.size() < kFixedFields + 2 || args[0] != kStartWatchFlag || args[kFixedFields + 1] != kSeparator)
    return std::nullopt;
  StartWatchRequest request;
  request.executable = args[1];
  if (!args[2].empty()) request.kept = args[2];
  request.profile = args[3];
  request.product = args[4];
  request.new_version = args[5];
  request.previous_version = args[6];
  if (!request.executable.is_absolute() || (request.kept && !request.kept->is_absolute()) ||
      !request.profile.is_absolute())
    return std::nullopt;
  request.program_args.assign(args.begin() + kFixedFields + 2, args.end());
  return request;
}

int run_start_watch(const StartWatchRequest& request, unsigned deadline_ms) {
  auto started = platform::start_watched(request.executable, request.program_args, deadline_ms);
  const StartOutcome outcome = started ? outcome_of(started->end) : StartOutcome::Ended;
  const AfterStart after = after_start(outcome, request.kept.has_value());
  std::error_code ignored;

  if (after.stop_new && started) platform::stop_started(started->process_id);
  if (after.remove_kept_copy) std::filesystem::remove(*request.kept, ignored);

  bool restored = false;
  if (after.restore_previous) restored = platform::replace_file_atomically(*request.kept, request.executable).ok();
  if (after.refuse_version) {
    (void)remember_refused_version(request.profile, request.new_version);
    StartFailure failure;
    failure.version = request.new_version;
    if (restored) failure.restored = request.previous_version;
    failure.message = start_failure_text(request.product, failure.version,
                                         restored ? std::optional<std::string_view>(request.previous_version)
                                                  : std::nullopt);
    (void)leave_start_failure(request.profile, failure);
  }
  // The restored version is not watched: it ran here before.
  if (restored) (void)platform::spawn_detached(request.executable, request.program_args);
  return 0;
}

std::optional<int> start_watch_from_command_line(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != kStartWatchFlag) return std::nullopt;
  auto request = parse_watch_arguments(args);
  if (!request) {
    std::fputs("the start watch's command line is not one this program writes\n", stderr);
    return 2;
  }
  return run_start_watch(*request, kHealthDeadlineMs);
}

}  // namespace velmoran::updater
