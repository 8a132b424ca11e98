#pragma once
// What follows a new version's first start: it proves healthy when its page reaches
// the chat screen in time; one that ends first, or is still not there when the
// time is up, is stopped and the previous version put back where one was kept.
// One that the user or the session ended before then (status 0, or at a request
// to end) has shown nothing wrong: it stays.
// Also which versions are offered after such a failure, and the small records the
// watcher leaves for the restored program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoran::updater {

// How long a new version has, from its start, to show its chat screen.
inline constexpr unsigned kHealthDeadlineMs = 30000;

enum class StartOutcome {
  Healthy,  // the chat screen showed in time
  Ended,    // the process failed first: a status other than 0, or a crash
  Quit,     // the process was ended first, cleanly or when asked to: not a failure
  Hung,     // still running without a chat screen when the time was up
};

struct AfterStart {
  bool stop_new = false;          // the new process is ended
  bool restore_previous = false;  // the kept copy goes back in place and starts
  bool remove_kept_copy = false;  // the kept copy is no longer needed
  bool refuse_version = false;    // the new version is not offered again
};

AfterStart after_start(StartOutcome outcome, bool previous_kept);

// The failure as the badge shows it: "Velmoran 0.2.0 did not start; 0.1.0 was
// restored", or without the second half when nothing could be put back.
std::string start_failure_text(std::string_view product, std::string_view failed_version,
                               std::optional<std::string_view> restored_version);

// An offered version is shown unless it failed to start here before.
bool offer_allowed(std::string_view version, const std::vector<std::string>& refused);

// The watcher's note to the program it restored (read once at its next start).
struct StartFailure {
  std::string version;                   // the version that did not start
  std::optional<std::string> restored;   // the version put back, if any
  std::string message;                   // start_failure_text
};

std::string start_failure_json(const StartFailure& failure);
// Anything else than a record as written (a bad or foreign file) is no record.
std::optional<StartFailure> parse_start_failure(std::string_view text);

// The versions not offered again, as a JSON array of strings; a file that is not
// one reads as none.
std::string refused_versions_json(const std::vector<std::string>& versions);
std::vector<std::string> parse_refused_versions(std::string_view text);
// `versions` with `version` added once.
std::vector<std::string> with_refused(std::vector<std::string> versions, const std::string& version);

}  // namespace velmoran::updater
