// The whole Linux update in a real process: a stand-in program checks a local
// HTTPS server, downloads a signed new version of itself, replaces its own
// executable, starts the new one with the same arguments and ends with 0.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "../fixtures/updater/https_test_server.h"
#include "../fixtures/updater/minisign_keys.h"

// Drives a real update through child processes. serve publishes a manifest and a download on an
// HTTPS server, environment points the program at them, and run_program starts it and collects its
// exit status. The process that comes up after the update is not the one run_program waits for, so
// wait_for_text polls a state file the program writes. The tests then compare what is left on
// disk: the executable, the temporary directory and the notes in the profile.
extern char** environ;

using namespace velmoran::fixtures;
using Exchange = HttpsTestServer::Exchange;

namespace {

// Runs the program with extra environment variables and waits for its status.
int run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv_storage{program.string()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  // The pointers are taken only once argv_storage is complete, because a later insertion could
  // move the strings and leave them dangling.
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The extra variables come before the inherited ones. A name set in both appears twice, and
  // glibc's getenv returns the first, so the test's own TMPDIR or NO_PROXY wins.
  std::vector<std::string> env_storage(extra_env);
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  // A failed start gives -1, which lies outside the 0 to 255 of an exit status and so cannot pass
  // for a result.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by signal 11 gives 139, so a crash is not mistaken for the 0 or 1 the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Looks for the text every 50 ms for up to 60 seconds. The steady clock keeps a change of the
// system time from shortening or stretching the wait.
bool wait_for_text(const std::filesystem::path& file, const std::string& text) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class UpdaterSelfUpdate : public ::testing::Test {
 protected:
  std::vector<std::string> app_files() const {
    std::vector<std::string> app;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "app")) app.push_back(e.path().filename());
    std::sort(app.begin(), app.end());
    return app;
  }

  void SetUp() override {
    std::filesystem::create_directories(dir_ / "app");
    std::filesystem::create_directories(dir_ / "tmp");
    exe_ = dir_ / "app" / "velmoran";
    std::filesystem::copy_file(VELMORAN_UPDATE_PROBE, exe_);
    ::chmod(exe_.c_str(), 0755);
    new_version_ = read_file(exe_) + "\nthe new version 0.2.0\n";
  }

  std::vector<std::string> environment(const std::string& endpoint, std::filesystem::path profile = {}) const {
    if (profile.empty()) profile = dir_ / "profile";
    // TMPDIR is a directory of the test's own, so that a leftover download can be detected by
    // checking that it is empty.
    return {"VELMORAN_PROBE_ENDPOINT=" + endpoint, "VELMORAN_PROBE_CA=" + certs_.ca_cert.string(),
            "VELMORAN_PROBE_PUBKEY=" + key_.pubkey_setting(), "TMPDIR=" + (dir_ / "tmp").string(),
            "VELMORAN_PROBE_PROFILE=" + profile.string(), "NO_PROXY=127.0.0.1"};
  }

  void serve(HttpsTestServer& server, const std::string& installer, const std::string& signature) {
    nlohmann::ordered_json manifest = {
        {"version", "0.2.0"},
        {"platforms", {{"linux-x86_64", {{"url", server.url("/velmoran")}, {"signature", signature}}}}}};
    // Both handlers capture their body by value, so they do not depend on the arguments of serve
    // once it has returned.
    server.on("/latest.json", [body = manifest.dump()](Exchange& x) { x.respond(200, "OK", body); });
    server.on("/velmoran", [installer](Exchange& x) { x.respond(200, "OK", installer); });
  }

  // Declared first because certs_ and key_ are built from it; it is also destroyed after them.
  TempDir dir_{"velmoran-self-update-"};
  TestCertificates certs_ = make_test_certificates(dir_, "self-update");
  MinisignKey key_{dir_};
  std::filesystem::path exe_;
  std::string new_version_;
};

}  // namespace

TEST_F(UpdaterSelfUpdate, ReplacesItsOwnExecutableAndStartsTheNewOneWithTheSameArguments) {
  HttpsTestServer server(certs_);
  serve(server, new_version_, key_.signature_setting(new_version_, "timestamp:1714560000\tversion:0.2.0"));
  auto state = dir_ / "state";

  EXPECT_EQ(run_program(exe_, {state.string()}, environment(server.url("/latest.json"))), 0) << read_file(state);
  ASSERT_TRUE(wait_for_text(state, "restarted")) << read_file(state);
  EXPECT_EQ(read_file(state), "checking\nrestarted " + state.string() + " " + exe_.string() + "\n");
  EXPECT_EQ(read_file(exe_), new_version_) << "the executable at the program's path is the new version";
  struct stat st;
  ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
  // The mask drops the file type bits. The replacement must keep its execute permission, or the
  // program could not be started from this path again.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp")) << "no copy of the download is left behind";
  // The new version reported healthy: its watcher removes the kept previous one.
  EXPECT_TRUE(eventually([&] { return app_files() == std::vector<std::string>{"velmoran"}; }));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "profile" / "update-start-failure.json"));
}

TEST_F(UpdaterSelfUpdate, ASignedNewVersionThatEndsAtOnceIsRolledBack) {
  HttpsTestServer server(certs_);
  const std::string old_version = read_file(exe_);
  // /bin/false runs but exits at once with a failure status. Signed with the right key, it passes
  // the signature check, so only the watch over its start can reject it.
  const std::string ends_at_once = read_file("/bin/false");
  serve(server, ends_at_once, key_.signature_setting(ends_at_once, "timestamp:1714560000\tversion:0.2.0"));

  // A copy of its own, and an AppImage: the file APPIMAGE names, not the program
  // running from inside it, is replaced as a whole, and put back the same way.
  const auto appimage = dir_ / "apps" / "Velmoran-x86_64.AppImage";
  std::filesystem::create_directories(appimage.parent_path());
  std::filesystem::copy_file(exe_, appimage);
  ::chmod(appimage.c_str(), 0755);
  struct Case {
    const char* what;
    std::filesystem::path replaced;
    std::vector<std::string> variables;
  } cases[] = {
      {"its own executable", exe_, {}},
      {"an AppImage", appimage, {"APPIMAGE=" + appimage.string(), "VELMORAN_PROBE_KIND=appimage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name contains spaces, so the restarted program writes to this file only if the argument
    // survives the restart as a single one.
    const auto state = dir_ / (std::string("state-") + c.what);
    // Each case has its own profile, because the refusal of 0.2.0 recorded by the first would
    // otherwise carry over into the second.
    const auto profile = dir_ / (std::string("profile-") + c.what);
    auto variables = environment(server.url("/latest.json"), profile);
    variables.insert(variables.end(), c.variables.begin(), c.variables.end());

    EXPECT_EQ(run_program(exe_, {state.string()}, variables), 0) << read_file(state);
    // The previous version runs again, from the same path, with the same arguments.
    ASSERT_TRUE(wait_for_text(state, "restarted")) << read_file(state);
    EXPECT_EQ(read_file(state), "checking\nrestarted " + state.string() + " " + c.replaced.string() + "\n");
    // Both files are checked in both cases, which also shows that the one not being updated stays
    // untouched. Nothing here polls, so the restored file and the notes must be in place before
    // the restored program writes its line.
    for (const auto& file : {exe_, appimage}) {
      EXPECT_EQ(read_file(file), old_version) << file;
      std::vector<std::string> beside;
      for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) beside.push_back(e.path().filename());
      EXPECT_EQ(beside, std::vector<std::string>{file.filename()}) << "nothing kept beside " << file;
    }
    EXPECT_EQ(read_file(profile / "update-refused.json"), "[\"0.2.0\"]");
    EXPECT_NE(read_file(profile / "update-start-failure.json").find("Velmoran 0.2.0 did not start; 0.1.0 was restored"),
              std::string::npos);
  }
}

TEST_F(UpdaterSelfUpdate, AnUnverifiedDownloadChangesNothing) {
  HttpsTestServer server(certs_);
  const std::string old_version = read_file(exe_);
  // The signature is genuine but covers one byte more than the file served, so the key matches and
  // only the content check can fail.
  serve(server, new_version_, key_.signature_setting(new_version_ + "x", "timestamp:1714560000\tversion:0.2.0"));
  auto state = dir_ / "state";

  EXPECT_EQ(run_program(exe_, {state.string()}, environment(server.url("/latest.json"))), 1);
  EXPECT_EQ(read_file(state), "checking\nfailed: \"The signature verification failed\"\n");
  EXPECT_EQ(read_file(exe_), old_version);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}
