// The rules of a new version's first start, as tables: what each outcome leads to,
// the failure's text, which versions are offered, the notes and the watcher's
// command line read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "updater/rollback/start_verdict.h"
#include "updater/rollback/start_watch.h"

using namespace velmoran::updater;

// Checks the decisions around a first start as plain functions, without starting a process. An
// outcome and the presence of a kept copy give the steps to take; a failed start gives a message
// and a refused version, which later decides whether an update is offered. The other tests write
// notes and the watcher's arguments, read them back, and confirm that malformed input is rejected.
TEST(UpdaterStartVerdict, EachOutcomeLeadsToItsSteps) {
  // Ended and Hung refuse the version even without a kept copy, but restore only with one. Only
  // Hung has a process left to stop. Quit leads to the same steps as Healthy, so a user closing
  // the program does not count against the version.
  struct Case {
    StartOutcome outcome;
    bool kept;
    bool stop_new, restore, remove_kept, refuse;
  } cases[] = {
      {StartOutcome::Healthy, true, false, false, true, false},
      {StartOutcome::Healthy, false, false, false, false, false},
      {StartOutcome::Quit, true, false, false, true, false},
      {StartOutcome::Quit, false, false, false, false, false},
      {StartOutcome::Ended, true, false, true, false, true},
      {StartOutcome::Ended, false, false, false, false, true},
      {StartOutcome::Hung, true, true, true, false, true},
      {StartOutcome::Hung, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    const AfterStart after = after_start(c.outcome, c.kept);
    // The last digit tells whether a copy was kept: an outcome of value 2 with a copy shows as 21.
    SCOPED_TRACE(static_cast<int>(c.outcome) * 10 + c.kept);
    EXPECT_EQ(after.stop_new, c.stop_new);
    EXPECT_EQ(after.restore_previous, c.restore);
    EXPECT_EQ(after.remove_kept_copy, c.remove_kept);
    EXPECT_EQ(after.refuse_version, c.refuse);
  }
}

TEST(UpdaterStartVerdict, TheFailureTextAndWhichVersionsAreOffered) {
  EXPECT_EQ(start_failure_text("Velmoran", "0.2.0", "0.1.0"), "Velmoran 0.2.0 did not start; 0.1.0 was restored");
  EXPECT_EQ(start_failure_text("Velmoran", "0.2.0", std::nullopt), "Velmoran 0.2.0 did not start");

  struct Case {
    const char* version;
    std::vector<std::string> refused;
    bool offered;
  } cases[] = {
      {"0.2.0", {}, true},
      {"0.2.0", {"0.2.0"}, false},
      {"0.3.0", {"0.2.0"}, true},
      {"0.2.1", {"0.2.0", "0.2.1"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(offer_allowed(c.version, c.refused), c.offered) << c.version;
  // Refusing a version twice leaves a single entry; a new one is added at the end.
  EXPECT_EQ(with_refused({"0.2.0"}, "0.2.0"), std::vector<std::string>{"0.2.0"});
  // The parentheses are needed because the preprocessor would take the comma inside the braces as
  // separating macro arguments.
  EXPECT_EQ(with_refused({"0.2.0"}, "0.3.0"), (std::vector<std::string>{"0.2.0", "0.3.0"}));
}

TEST(UpdaterStartVerdict, NotesReadBackAsWrittenAndAnythingElseAsNone) {
  StartFailure failure{"0.2.0", "0.1.0", "Velmoran 0.2.0 did not start; 0.1.0 was restored"};
  auto back = parse_start_failure(start_failure_json(failure));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, "0.2.0");
  EXPECT_EQ(back->restored, "0.1.0");
  EXPECT_EQ(back->message, failure.message);
  EXPECT_FALSE(parse_start_failure(start_failure_json({"0.2.0", std::nullopt, "m"}))->restored);
  // Version and message are required texts. The restored version may be absent, but one of the
  // wrong type, such as 7, invalidates the whole note.
  for (const char* bad : {"", "[]", "{\"version\":\"0.2.0\"}", "{\"version\":1,\"message\":\"m\"}",
                          "{\"version\":\"0.2.0\",\"message\":\"m\",\"restored\":7}", "{\"version\""})
    EXPECT_FALSE(parse_start_failure(bad)) << bad;

  EXPECT_EQ(parse_refused_versions(refused_versions_json({"0.2.0", "0.3.0"})),
            (std::vector<std::string>{"0.2.0", "0.3.0"}));
  for (const char* bad : {"", "{}", "\"0.2.0\"", "[1, 2", "nonsense"}) EXPECT_TRUE(parse_refused_versions(bad).empty());
  // The list is more lenient than the failure note: entries that are not text are skipped and the
  // rest is kept.
  EXPECT_EQ(parse_refused_versions("[\"0.2.0\", 7, null]"), std::vector<std::string>{"0.2.0"});
}

TEST(UpdaterStartVerdict, TheWatchersCommandLineReadsBackAndNoOtherDoes) {
  // Absolute paths of this system.
  const auto home = std::filesystem::temp_directory_path() / "u";
  StartWatchRequest request;
  request.executable = home / "bin" / "velmoran";
  request.kept = home / "bin" / ".velmoran.previous";
  request.profile = home / "data" / "com.tavrel.velmoran";
  request.product = "Velmoran";
  request.new_version = "0.2.0";
  request.previous_version = "0.1.0";
  // The program's own arguments may repeat the separator and the watcher's flag or be empty, so
  // the reader must stop at the first separator and pass on the rest unchanged.
  request.program_args = {"--", "", "two words", kStartWatchFlag};
  auto args = watch_arguments(request);
  auto back = parse_watch_arguments(args);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->executable, request.executable);
  EXPECT_EQ(back->kept, request.kept);
  EXPECT_EQ(back->profile, request.profile);
  EXPECT_EQ(back->product, "Velmoran");
  EXPECT_EQ(back->new_version, "0.2.0");
  EXPECT_EQ(back->previous_version, "0.1.0");
  EXPECT_EQ(back->program_args, request.program_args);

  request.kept.reset();
  EXPECT_FALSE(parse_watch_arguments(watch_arguments(request))->kept);
  const std::string a = (home / "a").string(), p = (home / "p").string();
  // The flag and six fields come before the separator, which puts "--" at index 7. The last row
  // has it at index 8 and is refused instead of having its extra field dropped.
  std::vector<std::vector<std::string>> others = {
      {},
      {"--fullscreen"},
      {kStartWatchFlag, a, "", p, "V", "2", "1"},              // no separator
      {kStartWatchFlag, "relative", "", p, "V", "2", "1", "--"},  // not absolute
      {kStartWatchFlag, a, "kept", p, "V", "2", "1", "--"},       // not absolute
      {kStartWatchFlag, a, "", p, "V", "2", "1", "x", "--"},      // a field too many
  };
  for (const auto& other : others) EXPECT_FALSE(parse_watch_arguments(other)) << other.size();
}
