// The update commands against a real HTTPS server on 127.0.0.1 with a certificate
// authority made for the run: endpoint order, 204, failures, redirects, untrusted
// certificates, the download's progress messages, and installs that must fail
// without writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "../fixtures/updater/bridge_harness.h"
#include "../fixtures/updater/https_test_server.h"
#include "../fixtures/updater/minisign_keys.h"
#include "updater/update_component.h"

using namespace velmoran;
using namespace velmoran::updater;
using velmoran::fixtures::Answer;
using velmoran::fixtures::BridgeHarness;
using velmoran::fixtures::HttpsTestServer;
using velmoran::fixtures::MinisignKey;
using velmoran::fixtures::TempDir;
using Json = bridge::Json;
using Exchange = HttpsTestServer::Exchange;

namespace {

// Must stay the number at the end of kChannel. The commands are given the string, while the
// recorded envelopes are looked up by this id, so a change to one alone would leave install()
// waiting on a channel nobody writes to.
constexpr std::uint32_t kChannelId = 4242;
const std::string kChannel = "__HOST_CHANNEL__:4242";

// Certificates and the signing key are made once and shared by all tests of the suite. Server,
// TMPDIR, component and bridge harness belong to one test. A test registers handlers on server_,
// calls start() with the endpoints, then drives the commands through check() and install() and
// reads what the server, the callbacks and the hand-off recorded.
class UpdaterNetwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keeps a proxy set in the developer's environment from taking the loopback requests, which
    // would then never reach the test server. Both spellings are set because programs differ in
    // which one they read.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The directory comes first because the certificates and the key are made in it. Two
    // authorities are needed: start() gives the component the trusted one, and a server using the
    // other must be turned away.
    dir_ = new TempDir("velmoran-net-");
    trusted_ = new velmoran::fixtures::TestCertificates(velmoran::fixtures::make_test_certificates(*dir_, "trusted"));
    stranger_ = new velmoran::fixtures::TestCertificates(velmoran::fixtures::make_test_certificates(*dir_, "stranger"));
    key_ = new MinisignKey(*dir_);
  }
  static void TearDownTestSuite() {
    // Reverse order of creation, so the directory goes last, after the objects that were made in
    // it.
    delete key_;
    delete stranger_;
    delete trusted_;
    delete dir_;
  }

  void SetUp() override {
    // Shortens the pause to keep the tests quick. start() copies patience_ into the component, so
    // a test that changes other limits has to do so before calling it.
    patience_.resume_pause = std::chrono::milliseconds(20);
    server_ = std::make_unique<HttpsTestServer>(*trusted_);
    tmp_ = std::make_unique<TempDir>("velmoran-net-tmp-");
    // TMPDIR points at a directory of this test's own, which starts empty. That lets tmp_entries()
    // show whether an install left anything behind. The previous value is kept for TearDown().
    if (const char* old = std::getenv("TMPDIR")) old_tmpdir_ = old;
    setenv("TMPDIR", tmp_->path().c_str(), 1);
  }
  // Swaps in a server with no handlers and an empty request log. URLs taken from the old one must
  // not be reused, since the port may differ, and a component already started still points at the
  // old address until start() is called again.
  void fresh_server() {
    server_.reset();
    server_ = std::make_unique<HttpsTestServer>(*trusted_);
  }
  void TearDown() override {
    // An empty old_tmpdir_ means the variable was not set before, so it is removed instead of
    // being left as an empty string, which would be a different state.
    if (old_tmpdir_) setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else unsetenv("TMPDIR");
    // The component goes before the server, so no client is left talking to a server that is being
    // taken down.
    component_.reset();
    server_.reset();
  }

  // The component as the program builds it, with the test's CA and a hand-off
  // that records what it was given.
  void start(std::vector<std::string> endpoints, Json extra = Json::object()) {
    // May be called several times in one test. The new component replaces the old one and
    // registers its commands on the same harness, so resource tables, recorded callbacks and
    // handed_off_ carry over from one start to the next.
    UpdaterEnvironment env;
    // Makes servers with a certificate from trusted_ acceptable. One made from stranger_ stays
    // unknown to the component.
    env.tls.extra_ca_file = trusted_->ca_cert.string();
    env.patience = patience_;
    // Copied here, so a test that wants its own watch must set watch_network_ before start(). In
    // the other tests it is an empty function.
    env.watch_network = watch_network_;
    // Replaces the real installation step. It may run on another thread than the test's, hence the
    // lock, and it copies the bytes because a string_view does not own what it points to.
    // Returning success makes the install command end well without running anything.
    env.handoff = [this](const OfferedUpdate& update, std::string_view bytes, AppControl&, bridge::ResourceTables&,
                         const std::vector<std::string>&) -> Result<void> {
      std::lock_guard lock(mutex_);
      handed_off_.push_back({update.version, std::string(bytes)});
      return {};
    };
    component_ = std::make_unique<UpdateComponent>(std::move(env));
    Json settings = {{"endpoints", endpoints}, {"pubkey", key_->pubkey_setting()}, {"windows", {{"installMode", "passive"}}}};
    // update() replaces whole top-level keys. Passing {"requireSignedVersion": true} adds one
    // setting, while passing "windows" would drop the installMode given above.
    settings.update(extra);
    // Version 0.1.0 is what offers are compared with, and linux with x86_64 gives the
    // "linux-x86_64" key that manifest() writes. The label "main" is the webview whose resource
    // table the tests look into.
    UpdaterIdentity identity{"0.1.0", PlatformIdentity{"linux", "x86_64", std::nullopt}, "Velmoran", {}};
    auto configured = component_->configure(settings, identity, {"main"});
    // ASSERT leaves only start(), not the calling test. After a failure here the commands of this
    // component are not registered, so later errors in the same test follow from this one.
    ASSERT_TRUE(configured.ok()) << configured.error();
    component_->register_commands(harness_.registry);
  }

  // Writes a manifest with a single platform entry. The version is used exactly as given, so
  // callers can pass "v0.2.0" to see the leading letter handled, and the signature is not checked
  // against anything here.
  static std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    Json doc = {{"version", version},
                {"notes", "Faster answers"},
                {"pub_date", "2024-05-01T12:30:00.5+02:00"},
                {"platforms", {{"linux-x86_64", {{"signature", signature}, {"url", url}}}}}};
    return doc.dump();
  }
  // Signs the data together with a comment of tab-separated fields, one of which names a version.
  // That version is compared with the announced one at install, so the default has to agree with
  // the 0.2.0 that the manifests announce.
  static std::string signed_for(const std::string& data, const std::string& version = "0.2.0") {
    return key_->signature_setting(data, "timestamp:1714560000\tversion:" + version);
  }

  // Serves a manifest offering 0.2.0 at `path`, whose installer is at `installer_path`.
  void serve_manifest(const std::string& path, const std::string& installer_path, const std::string& payload) {
    // The body is built now and captured by value, because the handler runs after this function
    // has returned. Only the manifest is served: a test that downloads must register a handler for
    // installer_path itself, or it gets the server's answer for an unknown path.
    std::string body = manifest("v0.2.0", server_->url(installer_path), signed_for(payload));
    server_->on(path, [body](Exchange& x) { x.respond(200, "OK", body, {{"Content-Type", "application/json"}}); });
  }

  Answer check(Json args = Json::object()) { return harness_.call("update_check", std::move(args)); }

  Answer install(std::uint32_t rid, Json extra = Json::object()) {
    // The wait below looks at the last envelope recorded for the channel. After an earlier install
    // that is already an "end", so the wait would return at once. A test that reads the messages
    // of a second install therefore puts in new RecordingCallbacks first.
    Json args = {{"rid", rid}, {"onEvent", kChannel}};
    args.update(extra);
    auto answer = harness_.call("update_download_and_install", args);
    // The channel's end envelope comes with the end of the call.
    harness_.callbacks->wait_for(kChannelId, [](const std::vector<Json>& e) { return !e.empty() && e.back().contains("end"); });
    return answer;
  }

  // Unwraps the message from its envelope but keeps the closing envelope whole, since that has no
  // message. The result is thus one longer than the number of messages sent, once the channel has
  // ended.
  std::vector<Json> messages() const {
    std::vector<Json> out;
    for (const auto& e : harness_.callbacks->envelopes(kChannelId)) out.push_back(e.contains("end") ? Json(e) : e["message"]);
    return out;
  }

  // Counts the direct entries of this test's TMPDIR, without going into subdirectories. Zero means
  // that nothing was left there.
  std::size_t tmp_entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_->path()),
                                                  std::filesystem::directory_iterator()));
  }

  // Pointers rather than objects, so that TearDownTestSuite() decides when they go, and in which
  // order, instead of leaving it to program exit.
  static inline TempDir* dir_ = nullptr;
  static inline velmoran::fixtures::TestCertificates* trusted_ = nullptr;
  static inline velmoran::fixtures::TestCertificates* stranger_ = nullptr;
  static inline MinisignKey* key_ = nullptr;

  HttpPatience patience_;
  std::function<std::unique_ptr<platform::NetworkWatch>(std::function<void()>)> watch_network_;
  std::unique_ptr<HttpsTestServer> server_;
  std::unique_ptr<UpdateComponent> component_;
  BridgeHarness harness_;
  std::unique_ptr<TempDir> tmp_;
  std::optional<std::string> old_tmpdir_;
  // Guards handed_off_ while the hand-off writes to it. The tests read the vector without the
  // lock, which works because they do so after the install call has answered.
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> handed_off_;
};

// Exactly 1000 bytes: 4 of magic number and 996 of filling. The download tests count on it, for
// example with chunks of 400, 400 and 200. The literal is split after \x7f because the E would
// otherwise be read as another hex digit of the escape.
const std::string kPayload = std::string("\x7f" "ELF", 4) + std::string(996, 'p');

}  // namespace

TEST_F(UpdaterNetwork, CheckFillsTheTemplateSendsItsHeadersAndAnswersTheOffer) {
  // The path is what the template given to start() becomes when target is linux, arch is x86_64
  // and current_version is 0.1.0. If a placeholder were left or filled wrongly, the request would
  // miss this handler.
  serve_manifest("/linux/x86_64/0.1.0/latest.json", "/installer", kPayload);
  start({server_->url("/{{target}}/{{arch}}/{{current_version}}/latest.json")});
  // The arrays are spelled out because Json turns a braced list of pairs that begin with a string
  // into an object, and headers are passed here as a list of name and value pairs.
  Answer answer = check({{"headers", Json::array({Json::array({"X-Channel", "beta"})})}});
  ASSERT_TRUE(answer.ok) << answer.error();

  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.value.items()) keys.push_back(key);
  // Compared as a sequence, so the order of the keys in the answer is fixed as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_EQ(answer.value["currentVersion"], "0.1.0");
  EXPECT_EQ(answer.value["version"], "0.2.0");
  EXPECT_EQ(answer.value["date"], "2024-05-01T12:30:00.5+02:00");
  EXPECT_EQ(answer.value["body"], "Faster answers");
  // The top-level version has lost the manifest's leading "v", while rawJson keeps the text as it
  // was published.
  EXPECT_EQ(answer.value["rawJson"]["version"], "v0.2.0");
  auto rid = answer.value["rid"].get<std::uint32_t>();
  // get_as also checks the type: the number handed to the page must lead to an offered update in
  // the table of the webview that asked.
  EXPECT_NE(harness_.resources().webview("main").get_as<OfferedUpdateResource>(rid), nullptr);

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/linux/x86_64/0.1.0/latest.json");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "velmoran-updater/0.1.0");
  EXPECT_EQ(requests[0].header("X-Channel"), "beta");

  // A second check makes a second offer.
  Answer again = check();
  ASSERT_TRUE(again.ok);
  EXPECT_NE(again.value["rid"], answer.value["rid"]);
}

TEST_F(UpdaterNetwork, EndpointsAreTriedInOrderUntilOneAnswers) {
  server_->on("/no-content", [](Exchange& x) { x.respond(204, "No Content", ""); });
  server_->on("/broken", [](Exchange& x) { x.respond(500, "Internal Server Error", "oops"); });
  server_->on("/not-json", [](Exchange& x) { x.respond(200, "OK", "{\"version\": "); });
  server_->on("/older", [](Exchange& x) {
    x.respond(200, "OK", R"({"version": "0.1.0", "url": "https://u.example/a", "signature": "S"})");
  });
  serve_manifest("/good", "/installer", kPayload);
  // Port 1 on the loopback address is one where no server is expected, so the connection is
  // refused at once instead of running into a time limit.
  const std::string dead = "https://127.0.0.1:1/latest.json";

  // The rule behind the table: an endpoint that gives a usable answer ends the search, even when
  // that answer is "no update", as with a 204 or the version already installed. An endpoint that
  // fails passes the check on to the next, and if none is left the error of the last failure is
  // the one reported.
  struct Case {
    const char* what;
    std::vector<std::string> endpoints;
    const char* outcome;  // "offer", "none", or the error's beginning
    std::vector<std::string> requested;
  } cases[] = {
      {"204 ends the check", {"/no-content", "/good"}, "none", {"/no-content"}},
      {"non-2xx falls through", {"/broken", "/missing", "/good"}, "offer", {"/broken", "/missing", "/good"}},
      {"all non-2xx: the last status is named", {"/broken", "/missing"},
       "Could not fetch a valid release JSON from the remote: the update server answered 404 Not Found",
       {"/broken", "/missing"}},
      {"a server error alone", {"/broken"},
       "Could not fetch a valid release JSON from the remote: the update server answered 500 Internal Server Error",
       {"/broken"}},
      {"a dead endpoint, then a good one", {"DEAD", "/good"}, "offer", {"/good"}},
      {"invalid JSON, then a good one", {"/not-json", "/good"}, "offer", {"/not-json", "/good"}},
      {"invalid JSON alone", {"/not-json"}, "parse error at line 1, column 13", {"/not-json"}},
      {"invalid JSON, then non-2xx", {"/not-json", "/broken"}, "parse error", {"/not-json", "/broken"}},
      {"the same version", {"/older", "/good"}, "none", {"/older"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server per case gives an empty request log, so `requested` can be compared in full.
    // The handlers belonged to the old server and have to be set again.
    fresh_server();
    server_->on("/no-content", [](Exchange& x) { x.respond(204, "No Content", ""); });
    server_->on("/broken", [](Exchange& x) { x.respond(500, "Internal Server Error", "oops"); });
    // The document breaks off after 12 characters, so the parser finds the fault at column 13,
    // which is the position the expected error names.
    server_->on("/not-json", [](Exchange& x) { x.respond(200, "OK", "{\"version\": "); });
    // Announces 0.1.0, the same as the running version. That counts as an answer without an offer,
    // so /good must not be asked after it.
    server_->on("/older", [](Exchange& x) {
      x.respond(200, "OK", R"({"version": "0.1.0", "url": "https://u.example/a", "signature": "S"})");
    });
    serve_manifest("/good", "/installer", kPayload);
    std::vector<std::string> endpoints;
    // "DEAD" stands for the unreachable address and the rest are paths, turned into URLs here
    // because the server's address is known only after fresh_server().
    for (const auto& e : c.endpoints) endpoints.push_back(e == "DEAD" ? dead : server_->url(e));
    start(endpoints);
    Answer answer = check();
    std::string outcome = c.outcome;
    // An offer is an object and "no update" is null, both of them successes. Anything else in the
    // table is an error text: the fetch errors are compared whole, the parser's only by their
    // beginning, so its further wording is free to change.
    if (outcome == "offer") {
      EXPECT_TRUE(answer.ok && answer.value.is_object()) << answer.value.dump();
    } else if (outcome == "none") {
      EXPECT_TRUE(answer.ok && answer.value.is_null()) << answer.value.dump();
    } else {
      ASSERT_FALSE(answer.ok) << answer.value.dump();
      if (outcome.find("Could not fetch") == 0) EXPECT_EQ(answer.error(), outcome);
      else EXPECT_EQ(answer.error().rfind(outcome, 0), 0u) << answer.error();
    }
    std::vector<std::string> requested;
    for (const auto& r : server_->requests()) requested.push_back(r.target);
    // Checks order and number together: no endpoint skipped, none asked twice, none asked after
    // the deciding answer. A dead endpoint leaves no entry because no request got through.
    EXPECT_EQ(requested, c.requested);
  }
}

TEST_F(UpdaterNetwork, TheOfferHoldsOnlyThisPlatformsEntryWhateverTheManifestsShape) {
  // 350 000 platform entries of 46 bytes, this platform's among them: just under
  // the 16 MiB a manifest may have.
  const std::string entry = R"({"url":"https://u","signature":"S"})";
  std::string body = R"({"version":"0.2.0","notes":"Faster answers","platforms":{)";
  body.reserve(17 * 1024 * 1024);
  char key[16];
  for (int i = 0; i < 350000; ++i) {
    // The fixed width of six digits makes each key text 10 characters long, which fits the buffer
    // of 16 with its terminator. With 35 for the entry and 1 for the comma that gives 46 bytes,
    // and 350 000 of them make 16 100 000, below the 16 777 216 of 16 MiB.
    std::snprintf(key, sizeof key, "\"p%06d\":", i);
    body += key + entry + ",";
  }
  // This platform's entry comes last, without a trailing comma, so it is found only if the whole
  // list has been read. The three closing braces end the entry, the platforms object and the
  // document.
  body += R"("linux-x86_64":{"url":")" + server_->url("/installer") + R"(","signature":"S"}}})";
  // Guards the premise of the test. A body over the limit would make the check fail for its size
  // and say nothing about how the entries are reduced.
  ASSERT_LT(body.size(), kManifestLimitBytes);
  // Captured by reference to avoid another copy of some 16 MB, which is why the server must be
  // gone before `body` is.
  server_->on("/latest.json", [&body](Exchange& x) { x.respond(200, "OK", body); });
  start({server_->url("/latest.json")});
  Answer answer = check();
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_LT(answer.value.dump().size(), 4096u) << "the page receives a few kilobytes";
  const Json& platforms = answer.value["rawJson"]["platforms"];
  // Only the list of platforms is cut down to the one entry. Other members of the manifest, such
  // as the notes checked below, are passed on.
  ASSERT_EQ(platforms.size(), 1u);
  EXPECT_EQ(platforms["linux-x86_64"]["url"], server_->url("/installer"));
  EXPECT_EQ(answer.value["rawJson"]["notes"], "Faster answers");
  server_.reset();  // its handler uses this test's body
}

TEST_F(UpdaterNetwork, TransportFailuresAreReportedWithTheClientsText) {
  HttpsTestServer stranger(*stranger_);
  stranger.on("/latest.json", [](Exchange& x) { x.respond(200, "OK", "{}"); });
  // The redirect names the same host, port and path, and differs only in its scheme. The port is
  // read when the request comes in.
  server_->on("/to-http", [this](Exchange& x) {
    x.respond(302, "Found", "", {{"Location", "http://127.0.0.1:" + std::to_string(server_->port()) + "/good"}});
  });
  server_->on("/to-https", [this](Exchange& x) { x.respond(301, "Moved Permanently", "", {{"Location", server_->url("/good")}}); });
  serve_manifest("/good", "/installer", kPayload);

  start({stranger.url("/latest.json")});
  Answer untrusted = check();
  ASSERT_FALSE(untrusted.ok);
  // Only the word is looked for, since the rest of the sentence is the client's and may differ.
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
  EXPECT_TRUE(stranger.requests().empty()) << "nothing is sent to a server the store does not trust";

  start({"https://127.0.0.1:1/latest.json"});
  Answer dead = check();
  ASSERT_FALSE(dead.ok);
  // The failure must carry the reason from the connection itself. The general sentence alone would
  // not tell a user what went wrong.
  EXPECT_NE(dead.error(), "Could not fetch a valid release JSON from the remote");
  EXPECT_FALSE(dead.error().empty());

  start({server_->url("/to-http")});
  Answer to_http = check();
  ASSERT_FALSE(to_http.ok);
  // The refused address is quoted in full, so the text shows where the endpoint tried to send the
  // client.
  EXPECT_EQ(to_http.error(), "refused to follow a redirect to http://127.0.0.1:" + std::to_string(server_->port()) +
                                 "/good: only https is allowed");

  start({server_->url("/to-https")});
  EXPECT_TRUE(check().ok) << "redirects that stay on https are followed";
}

TEST_F(UpdaterNetwork, ATimeOutEndsAStalledRequest) {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  server_->on("/stalled", [&](Exchange& x) {
    std::unique_lock lock(m);
    // The 60 seconds are a safeguard: if the test never sets `released`, the handler still ends
    // instead of blocking the server's shutdown for good.
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    x.respond(200, "OK", "{}");
  });
  start({server_->url("/stalled")});
  // The limit must be well below the handler's 60 second wait. Otherwise its "{}" would arrive and
  // the error would be about the content instead of the time.
  Answer answer = check({{"timeout", 300}});
  {
    // Letting the handler go and taking the server down come before the assertions, because a
    // failing ASSERT returns at once and the handler would then be waiting on a destroyed mutex
    // and condition variable.
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  server_.reset();  // its handler waits on this test's locals
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("timed out"), std::string::npos) << answer.error();
}

// Holds a server handler until the test lets it go, so that a stalled server
// never outlives the test that stalls it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(m_);
    // Checks open_ before sleeping and after each wake-up, so a spurious wake-up does not pass and
    // a call after open() returns immediately. The gate never closes again.
    cv_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }
  void open() {
    {
      // The flag changes under the mutex so that a waiter cannot check it, miss the notification
      // and then sleep. The inner block ends the lock first, so a woken thread does not run
      // straight into a held mutex.
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST_F(UpdaterNetwork, AServerThatStopsSendingEndsTheTransferButASlowOneIsWaitedFor) {
  // Set before start(), which copies it. 400 ms is short enough for a quick test and still four
  // times the 100 ms between the pieces of the slow manifest.
  patience_.stall = std::chrono::milliseconds(400);
  Gate gate;
  const std::string body = manifest("0.2.0", server_->url("/installer"), signed_for(kPayload));
  server_->on("/silent", [&](Exchange& x) { gate.wait(); });
  // The head promises the full length and half of it follows, so the client knows that more is
  // due. The silence in the middle of a body must be treated like the silence of /silent, which
  // sends not even a status line.
  server_->on("/half-manifest", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {}, body.size()));
    x.write(body.substr(0, body.size() / 2));
    gate.wait();
  });
  server_->on("/slow-manifest", [&](Exchange& x) {
    // Twelve pieces 100 ms apart: longer than the stall time in all, never silent for it.
    x.write(Exchange::head(200, "OK", {}, body.size()));
    // Rounded up so that at most twelve pieces result. A body of 600 bytes would give pieces of
    // 51: eleven full ones and a last one of 39. With 100 ms before each, that is about 1.2 s in
    // all against a stall limit of 400 ms.
    std::size_t piece = body.size() / 12 + 1;
    for (std::size_t at = 0; at < body.size(); at += piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      x.write(body.substr(at, piece));
    }
  });
  // Sends 100 of the 1000 promised bytes and falls silent, so the stall happens in the download,
  // after the check has succeeded.
  server_->on("/installer", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {}, kPayload.size()));
    x.write(kPayload.substr(0, 100));
    gate.wait();
  });

  for (const char* path : {"/silent", "/half-manifest"}) {
    SCOPED_TRACE(path);
    start({server_->url(path)});
    EXPECT_EQ(check().error(), "the update server stopped sending");
  }
  start({server_->url("/slow-manifest")});
  Answer offer = check();
  ASSERT_TRUE(offer.ok) << offer.error();
  const auto rid = offer.value["rid"].get<std::uint32_t>();
  Answer installed = install(rid);
  EXPECT_EQ(installed.error(), "the update server stopped sending");
  // A partial download must neither be handed on nor leave a file behind.
  EXPECT_TRUE(handed_off_.empty());
  EXPECT_EQ(tmp_entries(), 0u);

  // The offer stays: the next try, once the server answers again, installs it.
  server_->on("/installer", [](Exchange& x) { x.respond(200, "OK", kPayload); });
  Answer retried = install(rid);
  EXPECT_TRUE(retried.ok) << retried.error();
  EXPECT_EQ(handed_off_.size(), 1u);
  // Opened only now, so that in the cases above it was the client's own limit that ended the
  // transfer and not the server giving way.
  gate.open();
  server_.reset();  // its handlers wait on this test's locals
}

TEST_F(UpdaterNetwork, ASignatureThatNamesNoVersionIsRefusedWhenVersionsAreRequired) {
  // The signature is valid for the payload, but its comment has a file field where the version
  // would be. The refusal thus comes from the missing version alone.
  std::string unversioned = key_->signature_setting(kPayload, "timestamp:1714560000\tfile:velmoran-0.2.0");
  std::string body = manifest("0.2.0", server_->url("/installer"), unversioned);
  server_->on("/latest.json", [body](Exchange& x) { x.respond(200, "OK", body); });
  server_->on("/installer", [](Exchange& x) { x.respond(200, "OK", kPayload); });
  start({server_->url("/latest.json")}, {{"requireSignedVersion", true}});
  // The check still answers with an offer. What the signature says about the version matters at
  // install, after the download.
  Answer answer = install(check().value["rid"].get<std::uint32_t>());
  EXPECT_EQ(answer.error(),
            "The update signature does not specify the version it was signed for, which requireSignedVersion "
            "requires. Re-sign and re-publish this release, or disable requireSignedVersion.");
  EXPECT_TRUE(handed_off_.empty());
}

TEST_F(UpdaterNetwork, CheckArgumentsAreValidatedBeforeAnythingIsSent) {
  serve_manifest("/good", "/installer", kPayload);
  start({server_->url("/good")});
  // `error` is the beginning of the expected text. The empty one, for the proxy, accepts any text,
  // so there the test asks only that the call fails.
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"headers", Json::array({Json::array({"Bad Name", "x"})})}}, "invalid HTTP header name"},
      {{{"headers", Json::array({Json::array({"X-Ok", "line\nbreak"})})}}, "failed to parse header value"},
      {{{"proxy", "not a url"}}, ""},
      {{{"target", "windows-x86_64"}}, "the platform `windows-x86_64` was not found in the response `platforms` object"},
      {{{"timeout", "soon"}}, "invalid args `timeout` for command `update_check`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer answer = check(c.args);
    ASSERT_FALSE(answer.ok);
    // rfind with position 0 can match only at the start, so this reads as "begins with".
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
  }
  // Counted over all cases. The unknown target has to fetch the manifest first, since its error is
  // about what the manifest lists, while the others fail on their arguments alone.
  EXPECT_EQ(server_->requests().size(), 1u) << "only the call with a target reached the server";

  // An empty list is accepted when the component is configured and reported when a check is made.
  start({});
  EXPECT_EQ(check().error(), "Updater does not have any endpoints set.");
}

TEST_F(UpdaterNetwork, DownloadStreamsProgressChunkByChunkThenHandsOff) {
  // The server sends 400, 400 and 200 bytes, each only after the client has
  // reported the previous chunk, so every chunk arrives on its own.
  serve_manifest("/latest.json", "/installer", kPayload);
  server_->on("/installer", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {{"Content-Type", "application/octet-stream"}}, 1000));
    std::size_t sent = 0;
    for (std::size_t size : {400u, 400u, 200u}) {
      // Waits until the reported chunk lengths add up to what was sent so far. In the first round
      // sent is 0 and the wait passes at once. Before the second piece it needs 400, before the
      // third 800. Without it the network could join pieces and the expected list would not hold.
      harness_.callbacks->wait_for(kChannelId, [&](const std::vector<Json>& e) {
        std::size_t seen = 0;
        for (const auto& m : e)
          if (m.contains("message") && m["message"]["event"] == "Progress") seen += m["message"]["data"]["chunkLength"].get<std::size_t>();
        return seen >= sent;
      });
      x.write(kPayload.substr(sent, size));
      sent += size;
    }
  });
  start({server_->url("/latest.json")});
  Answer offer = check();
  ASSERT_TRUE(offer.ok) << offer.error();
  auto rid = offer.value["rid"].get<std::uint32_t>();

  Answer installed = install(rid);
  ASSERT_TRUE(installed.ok) << installed.error();
  EXPECT_TRUE(installed.value.is_null());
  auto envelopes = harness_.callbacks->envelopes(kChannelId);
  // One index runs through all envelopes, the closing one included: a start, three chunks that add
  // up to the announced 1000, the finish and the end.
  std::vector<Json> expected = {
      Json::parse(R"({"index":0,"message":{"event":"Started","data":{"contentLength":1000}}})"),
      Json::parse(R"({"index":1,"message":{"event":"Progress","data":{"chunkLength":400}}})"),
      Json::parse(R"({"index":2,"message":{"event":"Progress","data":{"chunkLength":400}}})"),
      Json::parse(R"({"index":3,"message":{"event":"Progress","data":{"chunkLength":200}}})"),
      Json::parse(R"({"index":4,"message":{"event":"Finished"}})"),
      Json::parse(R"({"index":5,"end":true})"),
  };
  ASSERT_EQ(envelopes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Compared as text, because comparing Json values would not show clearly that the order of the
    // keys is the same.
    EXPECT_EQ(envelopes[i].dump(), expected[i].dump()) << "key order included";
  }
  ASSERT_EQ(handed_off_.size(), 1u);
  EXPECT_EQ(handed_off_[0].first, "0.2.0");
  EXPECT_EQ(handed_off_[0].second, kPayload);

  // The manifest was fetched first, so the last request is the download. It asks for a byte stream
  // where the check asked for JSON.
  auto download = server_->requests().back();
  EXPECT_EQ(download.target, "/installer");
  EXPECT_EQ(download.header("Accept"), "application/octet-stream");
  EXPECT_NE(harness_.resources().webview("main").get(rid), nullptr) << "the offer stays in its table";
}

TEST_F(UpdaterNetwork, DownloadWithoutLengthOrBodyReportsWhatItKnows) {
  serve_manifest("/latest.json", "/installer", kPayload);
  server_->on("/installer", [](Exchange& x) {
    // No Content-Length: the body runs until the connection closes.
    x.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    x.write(kPayload);
  });
  start({server_->url("/latest.json")});
  auto rid = check().value["rid"].get<std::uint32_t>();
  Answer installed = install(rid, {{"headers", Json::array({Json::array({"Authorization", "Bearer t"})})}});
  ASSERT_TRUE(installed.ok) << installed.error();
  auto all = messages();
  // Started, at least one Progress, Finished and the end. Nothing paces the server here, so the
  // body may arrive in more than one chunk and an exact count would be unreliable.
  ASSERT_GE(all.size(), 4u);
  // An unknown length is sent as null, with the key still there, so the page can rely on the shape
  // of the message.
  EXPECT_EQ(all.front().dump(), R"({"event":"Started","data":{"contentLength":null}})");
  // Headers given to the install command go out with the download, next to the Accept header the
  // updater sets itself.
  EXPECT_EQ(server_->requests().back().header("Authorization"), "Bearer t");
  EXPECT_EQ(server_->requests().back().header("Accept"), "application/octet-stream");

  // An empty body sends only "Finished"; its (missing) signature then fails.
  fresh_server();
  // New callbacks drop the envelopes of the first install, so the list compared below starts at
  // index 0.
  harness_.callbacks = std::make_shared<velmoran::fixtures::RecordingCallbacks>();
  // The signature in this manifest covers kPayload, so it cannot hold for a body of zero bytes.
  serve_manifest("/latest.json", "/empty", kPayload);
  server_->on("/empty", [](Exchange& x) { x.respond(200, "OK", ""); });
  start({server_->url("/latest.json")});
  rid = check().value["rid"].get<std::uint32_t>();
  Answer empty = install(rid);
  ASSERT_FALSE(empty.ok);
  EXPECT_EQ(empty.error(), "The signature verification failed");
  // "Finished" marks the end of the transfer and comes before the signature is judged. A page must
  // take success from the call's answer and not from this message. "Started" is missing because no
  // data came.
  EXPECT_EQ(Json(harness_.callbacks->envelopes(kChannelId)).dump(),
            R"([{"index":0,"message":{"event":"Finished"}},{"index":1,"end":true}])");
}

TEST_F(UpdaterNetwork, FailedInstallsWriteNothingAndKeepTheOffer) {
  // Same length as the real payload with just the last byte changed, so the size gives nothing
  // away and the signature check has to catch it.
  const std::string tampered = kPayload.substr(0, 999) + "!";
  serve_manifest("/latest.json", "/installer", kPayload);
  // `messages` leaves out the closing envelope. A body cut off after 400 bytes gives Started and
  // one Progress, a 404 gives none, and the tampered file arrives whole, so it also gets its
  // Finished. The odd reason phrase sent with the 404 shows that the error text uses the standard
  // one for the code.
  struct Case {
    const char* what;
    std::function<void(Exchange&)> installer;
    std::string error;  // the beginning of the expected text
    std::size_t messages;
  } cases[] = {
      {"a body cut off mid-way",
       [](Exchange& x) {
         x.write(Exchange::head(200, "OK", {}, 1000));
         x.write(kPayload.substr(0, 400));
       },
       "", 2},
      {"a missing file", [](Exchange& x) { x.respond(404, "Gone Fishing", "nope"); },
       "`Download request failed with status: 404 Not Found`", 0},
      {"a tampered file", [&](Exchange& x) { x.respond(200, "OK", tampered); }, "The signature verification failed", 3},
  };
  start({server_->url("/latest.json")});
  // One offer serves all the cases and the final good install, so each failure is also a test that
  // the one before did not use the offer up.
  auto rid = check().value["rid"].get<std::uint32_t>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without new callbacks the counts would add up over the cases, and install() would stop
    // waiting at the "end" of the previous one.
    harness_.callbacks = std::make_shared<velmoran::fixtures::RecordingCallbacks>();
    server_->on("/installer", c.installer);
    Answer answer = install(rid);
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
    EXPECT_FALSE(answer.error().empty());
    auto all = messages();
    // The extra one is the closing envelope, which is due after a failure too.
    EXPECT_EQ(all.size(), c.messages + 1) << Json(all).dump();
    EXPECT_EQ(all.back()["end"], true);
    EXPECT_TRUE(handed_off_.empty());
    EXPECT_EQ(tmp_entries(), 0u) << "nothing touches the disk before the signature holds";
    EXPECT_NE(harness_.resources().webview("main").get(rid), nullptr) << "the offer stays for another try";
  }
  // The same offer installs once the server is right again.
  harness_.callbacks = std::make_shared<velmoran::fixtures::RecordingCallbacks>();
  server_->on("/installer", [](Exchange& x) { x.respond(200, "OK", kPayload); });
  EXPECT_TRUE(install(rid).ok);
  EXPECT_EQ(handed_off_.size(), 1u);
}

TEST_F(UpdaterNetwork, InstallArgumentsAndResourcesAreChecked) {
  serve_manifest("/latest.json", "/installer", kPayload);
  start({server_->url("/latest.json")});
  // No check has been made, so rid 1 leads to nothing. That the error names the missing key shows
  // that the arguments are examined before the resource is looked up.
  Answer missing_channel = harness_.call("update_download_and_install", {{"rid", 1}});
  EXPECT_EQ(missing_channel.error(), "command update_download_and_install missing required key onEvent");
  Answer missing_rid = harness_.call("update_download_and_install", {{"onEvent", kChannel}});
  EXPECT_EQ(missing_rid.error(), "command update_download_and_install missing required key rid");
  // A well-formed call with a number that was never handed out.
  Answer unknown = harness_.call("update_download_and_install", {{"rid", 77}, {"onEvent", kChannel}});
  EXPECT_EQ(unknown.error(), "The resource id 77 is invalid.");
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST_F(UpdaterNetwork, AnInstallerAddressWithoutHttpsIsRefused) {
  // The manifest itself comes over https and its signature is in order. Only the scheme of the
  // installer's address is wrong, and the check still makes the offer: the refusal belongs to the
  // install.
  std::string body = manifest("0.2.0", "http://127.0.0.1:" + std::to_string(server_->port()) + "/installer",
                              signed_for(kPayload));
  server_->on("/latest.json", [body](Exchange& x) { x.respond(200, "OK", body); });
  start({server_->url("/latest.json")});
  auto rid = check().value["rid"].get<std::uint32_t>();
  Answer answer = install(rid);
  EXPECT_EQ(answer.error(), "refused to fetch http://127.0.0.1:" + std::to_string(server_->port()) +
                                "/installer: only https is allowed");
  // The one request is for the manifest, so nothing was sent to the plain address.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(UpdaterNetwork, TheSignedVersionMustMatchTheAnnouncedOne) {
  // The signature is valid for these very bytes, but it was made for 0.2.1. Without the
  // comparison, an endpoint could announce one version and deliver another release that was
  // properly signed.
  std::string body = manifest("0.2.0", server_->url("/installer"), signed_for(kPayload, "0.2.1"));
  server_->on("/latest.json", [body](Exchange& x) { x.respond(200, "OK", body); });
  server_->on("/installer", [](Exchange& x) { x.respond(200, "OK", kPayload); });
  start({server_->url("/latest.json")});
  auto rid = check().value["rid"].get<std::uint32_t>();
  Answer answer = install(rid);
  EXPECT_EQ(answer.error(),
            "The update was signed for version 0.2.1 but the update endpoint announced version 0.2.0. The endpoint "
            "response may have been tampered with to force installing a different release.");
  EXPECT_TRUE(handed_off_.empty());
}

TEST(UpdaterStartup, RefusesAnEndpointWithoutHttps) {
  UpdateComponent component;
  UpdaterIdentity identity{"0.1.0", PlatformIdentity{"linux", "x86_64", std::nullopt}, "Velmoran", {}};
  // Needs no server: the refusal comes from configure(), before a command could send anything.
  auto result = component.configure({{"endpoints", {"http://127.0.0.1:8080/latest.json"}}, {"pubkey", "K"}},
                                    identity, {"main"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "The configured updater endpoint must use a secure protocol like `https`.");
}

// Sends `pieces` one after another, `gap` apart, until they run out (`endless`:
// the last one again and again), the client goes or 20 s have passed: a server
// that never falls silent for long.
void drip(Exchange& x, const std::vector<std::string>& pieces, std::chrono::milliseconds gap, bool endless = false) {
  // The time limit ends the handler even if the client never hangs up, so a client that fails to
  // enforce its own limits makes the test fail instead of hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::size_t i = 0; std::chrono::steady_clock::now() < until; ++i) {
    if (i >= pieces.size() && !endless) return;
    // Once the list is used up, min() keeps choosing the last piece. With a status line and one
    // header line as pieces, the header line is repeated. An endless call needs at least one
    // piece, as size() - 1 would wrap around on an empty list. write() returning false means that
    // the client has gone.
    if (!x.write(pieces[std::min(i, pieces.size() - 1)])) return;
    std::this_thread::sleep_for(gap);
  }
}

// Splits the text into strings of one byte, the smallest pieces drip() can send.
std::vector<std::string> bytes_of(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text) out.emplace_back(1, c);
  return out;
}

TEST_F(UpdaterNetwork, ADrippingServerMeetsTheCheckDeadlineOrTheDownloadRateFloorButASlowRealOneIsServed) {
  // Shortened limits: never silent for the stall time, so only the deadline and
  // the rate floor can end these.
  patience_.stall = std::chrono::milliseconds(1500);
  patience_.check = std::chrono::milliseconds(2000);
  patience_.floor_window = std::chrono::milliseconds(1500);
  // Worked through: a byte every 300 ms is about 5 bytes in a window of 1500 ms, where the floor
  // asks for about 1500. The same 300 ms are well within the stall limit of 1500, so that limit
  // does not cut in first.
  patience_.floor_bytes_per_second = 1000;
  const auto gap = std::chrono::milliseconds(300);
  const std::string body = manifest("0.2.0", server_->url("/installer"), signed_for(kPayload));
  // Header lines one whole line at a time: each is a complete line, so the client
  // sees steady progress and never a silence.
  const std::vector<std::string> header_lines = {"HTTP/1.1 200 OK\r\n", "X-Pad: a\r\n"};
  server_->on("/manifest-bytes", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {}, body.size()));
    drip(x, {" "}, gap, true);  // whitespace before the document: valid JSON, sent for ever
  });
  // There is never a blank line, so the response head does not end and no body begins. The time
  // limits must cover this phase as well.
  server_->on("/manifest-lines", [&](Exchange& x) { drip(x, header_lines, gap, true); });
  server_->on("/installer-bytes", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {}, kPayload.size()));
    drip(x, bytes_of(kPayload), gap);
  });
  server_->on("/installer-lines", [&](Exchange& x) { drip(x, header_lines, gap, true); });
  // 64 KiB in 20 pieces 100 ms apart: about 32 000 bytes a second, past a window.
  const std::string large = kPayload + std::string(64 * 1024 - kPayload.size(), 'q');
  std::vector<std::string> slow_pieces;
  // 65536 / 20 is 3276 in whole numbers, and 20 such pieces leave 16 bytes for a short last one.
  // At 100 ms apart the transfer takes about 2 s, longer than one floor window, so the rate is
  // really measured and found high enough.
  for (std::size_t at = 0; at < large.size(); at += large.size() / 20) slow_pieces.push_back(large.substr(at, large.size() / 20));
  server_->on("/installer-slow", [&](Exchange& x) {
    x.write(Exchange::head(200, "OK", {}, large.size()));
    drip(x, slow_pieces, std::chrono::milliseconds(100));
  });
  // The manifests that name each installer.
  for (const char* installer : {"/installer-bytes", "/installer-lines", "/installer-slow"}) {
    // Each manifest signs the body its installer would deliver: the large one for the slow
    // installer, kPayload for the other two. Otherwise the slow download would arrive and then
    // fail on its signature. Wrapping the name in std::string makes this a comparison of text and
    // not of pointers.
    const std::string named =
        manifest("0.2.0", server_->url(installer), signed_for(installer == std::string("/installer-slow") ? large : kPayload));
    server_->on(std::string("/offer") + installer, [named](Exchange& x) { x.respond(200, "OK", named); });
  }

  for (const char* path : {"/manifest-bytes", "/manifest-lines"}) {
    SCOPED_TRACE(path);
    // The second endpoint would answer with an offer at once, so an error here shows that the time
    // limit covers the check as a whole and is not started anew for each endpoint.
    start({server_->url(path), server_->url("/offer/installer-slow")});
    // Later endpoints are not tried once the check's time is up.
    EXPECT_EQ(check().error(), "the update server took too long to answer");
  }
  // Header lines sent fast and without end are cut off by their size instead.
  server_->on("/many-headers", [](Exchange& x) {
    x.write("HTTP/1.1 200 OK\r\n");
    // Each line is 59 bytes, so up to 590 000 bytes are on offer. The loop stops as soon as a
    // write fails, which is when the client has hung up.
    for (int i = 0; i < 10000 && x.write("X-Pad: " + std::string(50, 'p') + "\r\n"); ++i) {
    }
  });
  start({server_->url("/many-headers")});
  EXPECT_EQ(check().error(), "the update server sent too many response headers");
  struct Case {
    const char* installer;
    std::string error;  // empty: installed
  } cases[] = {
      {"/installer-bytes", "the update server sent the download too slowly"},
      {"/installer-lines", "the update server sent the download too slowly"},
      {"/installer-slow", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installer);
    start({server_->url(std::string("/offer") + c.installer)});
    Answer offer = check();
    ASSERT_TRUE(offer.ok) << offer.error();
    // Fresh callbacks, so that install() waits for the end of this transfer and not for one
    // recorded in an earlier case.
    harness_.callbacks = std::make_shared<velmoran::fixtures::RecordingCallbacks>();
    Answer installed = install(offer.value["rid"].get<std::uint32_t>());
    EXPECT_EQ(installed.ok ? "" : installed.error(), c.error);
  }
  // Just the slow but steady installer was handed on. The vector is not cleared between cases, so
  // this covers all three.
  EXPECT_EQ(handed_off_.size(), 1u);
  EXPECT_EQ(tmp_entries(), 0u);
  server_.reset();  // its handlers use this test's locals
}

TEST_F(UpdaterNetwork, ASecondCheckJoinsTheOneUnderWayAndASecondInstallIsRefused) {
  // The gates hold the server's answers back, so that the second call is made while the first is
  // still being served.
  Gate manifest_gate, installer_gate;
  const std::string body = manifest("0.2.0", server_->url("/installer"), signed_for(kPayload));
  server_->on("/latest.json", [&](Exchange& x) {
    manifest_gate.wait();
    x.respond(200, "OK", body);
  });
  server_->on("/installer", [&](Exchange& x) {
    installer_gate.wait();
    x.respond(200, "OK", kPayload);
  });
  start({server_->url("/latest.json")});
  auto requests_to = [&](const std::string& target) {
    auto all = server_->requests();
    return std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.target == target; });
  };
  // Polls for up to 5 seconds, 500 times 10 ms, and then gives up without a failure of its own.
  // The counts checked later would show that a request never came.
  auto wait_for_request = [&](const std::string& target) {
    for (int i = 0; i < 500 && requests_to(target) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  auto first_check = harness_.send("update_check");
  // Makes sure the first check has reached the server before the second is sent. Otherwise the two
  // could start in either order.
  wait_for_request("/latest.json");
  auto second_check = harness_.send("update_check");
  manifest_gate.open();
  Answer first = first_check.get(), second = second_check.get();
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_EQ(first.value.dump(), second.value.dump()) << "the same answer, the same offer";
  EXPECT_EQ(requests_to("/latest.json"), 1);
  // Both answers carry the same rid, and the table holds one resource: joining a check does not
  // register a second offer.
  EXPECT_EQ(harness_.resources().webview("main").size(), 1u);

  const auto rid = first.value["rid"].get<std::uint32_t>();
  auto first_install = harness_.send("update_download_and_install", {{"rid", rid}, {"onEvent", kChannel}});
  wait_for_request("/installer");
  // Uses another channel id, so that whatever the refused call sends does not mix with the
  // messages of the install under way on kChannel.
  Answer refused = harness_.call("update_download_and_install", {{"rid", rid}, {"onEvent", "__HOST_CHANNEL__:4343"}});
  EXPECT_EQ(refused.error(), "an update is already being downloaded and installed");
  installer_gate.open();
  Answer installed = first_install.get();
  EXPECT_TRUE(installed.ok) << installed.error();
  EXPECT_EQ(requests_to("/installer"), 1);
  // Once it is over, the offer installs again.
  EXPECT_TRUE(install(rid).ok);
  EXPECT_EQ(handed_off_.size(), 2u);
  server_.reset();  // its handlers wait on this test's locals
}

TEST_F(UpdaterNetwork, AFailureThatMayPassSaysSoWithTheWaitTheServerAskedFor) {
  HttpsTestServer stranger(*stranger_);
  // The lambda runs once, on the spot, so the date is fixed before the first case. HTTP dates are
  // in GMT, hence gmtime and not localtime.
  const auto in_90_seconds = [] {
    std::time_t at = std::time(nullptr) + 90;
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&at));
    return std::string(text);
  }();
  server_->on("/busy", [](Exchange& x) { x.respond(503, "Service Unavailable", "", {{"Retry-After", "120"}}); });
  server_->on("/slow-down", [&](Exchange& x) { x.respond(429, "Too Many Requests", "", {{"Retry-After", in_90_seconds}}); });
  server_->on("/failing", [](Exchange& x) { x.respond(500, "Internal Server Error", ""); });
  server_->on("/missing", [](Exchange& x) { x.respond(404, "Not Found", ""); });
  server_->on("/not-json", [](Exchange& x) { x.respond(200, "OK", "{\"version\": "); });

  struct Case {
    const char* what;
    std::string endpoint;
    // Tells which of two shapes the error takes: an object with "transient" and perhaps a wait
    // when trying again may help, or a bare string when it will not.
    bool transient;
    std::optional<std::uint64_t> least_ms, most_ms;  // the wait asked for, when one was
  } cases[] = {
      {"no server listening", "https://127.0.0.1:1/latest.json", true, {}, {}},
      {"a certificate the store does not trust", stranger.url("/latest.json"), true, {}, {}},
      {"503 with Retry-After in seconds", server_->url("/busy"), true, 120000, 120000},
      // The date is read to the second against the clock when the answer came.
      {"429 with Retry-After as a date", server_->url("/slow-down"), true, 60000, 90000},
      {"500 without Retry-After", server_->url("/failing"), true, {}, {}},
      {"404", server_->url("/missing"), false, {}, {}},
      {"a manifest that does not read", server_->url("/not-json"), false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start({c.endpoint});
    Answer answer = check();
    ASSERT_FALSE(answer.ok);
    EXPECT_FALSE(answer.error().empty());
    if (!c.transient) {
      EXPECT_TRUE(answer.value.is_string()) << "a lasting failure is its text alone: " << answer.value.dump();
      continue;
    }
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_EQ(answer.value["transient"], true);
    // Without a Retry-After header the key is left out. A zero would read as a request to try
    // again at once.
    if (!c.least_ms) {
      EXPECT_FALSE(answer.value.contains("retryAfterMs")) << answer.value.dump();
      continue;
    }
    const auto ms = answer.value["retryAfterMs"].get<std::uint64_t>();
    // Seconds are turned into milliseconds, so 120 must give exactly 120000. The date allows a
    // range, because the time between making the date and reading the answer is taken off the 90
    // seconds, and whole seconds are lost to rounding. The lower bound leaves half a minute for a
    // slow machine.
    EXPECT_GE(ms, *c.least_ms);
    EXPECT_LE(ms, *c.most_ms);
  }
  // A passing failure at one endpoint makes the whole check's failure passing.
  start({server_->url("/busy"), server_->url("/missing")});
  Answer both = check();
  // The text comes from the last endpoint and the wait from the first. So the 404, lasting on its
  // own, does not hide that trying again after two minutes may help.
  EXPECT_EQ(both.error(), "Could not fetch a valid release JSON from the remote: the update server answered 404 Not Found");
  EXPECT_EQ(both.value["retryAfterMs"], 120000);
}

TEST_F(UpdaterNetwork, AnUnchangedManifestIsAskedForWithItsValidatorsAnd304MeansNoUpdate) {
  const std::string same_version = R"({"version": "0.1.0", "url": "https://u.example/a", "signature": "S"})";
  // Atomic because the test changes it while the server's handler reads it on another thread.
  std::atomic<bool> unchanged{false};
  server_->on("/latest.json", [&](Exchange& x) {
    // Answers 304 only when the client sent back the tag it was given, so a check that forgets its
    // validators gets the full document and is caught by the header checks below.
    if (unchanged && x.request().header("If-None-Match") == "\"m1\"") return x.respond(304, "Not Modified", "");
    x.respond(200, "OK", same_version, {{"ETag", "\"m1\""}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  });
  start({server_->url("/latest.json")});
  Answer first = check();
  ASSERT_TRUE(first.ok) << first.error();
  EXPECT_TRUE(first.value.is_null());
  unchanged = true;
  Answer second = check();
  ASSERT_TRUE(second.ok) << second.error();
  // A 304 repeats the outcome of the answer remembered before it, which was "no update".
  EXPECT_TRUE(second.value.is_null());
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].count("If-None-Match"), 0);
  // Both validators are returned exactly as received, the quotation marks of the tag included.
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"m1\"");
  EXPECT_EQ(requests[1].header("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");

  // An answer that offers an update is not remembered: every check makes the offer
  // afresh, for a page that may have lost the last one.
  fresh_server();
  const std::string body = manifest("0.2.0", server_->url("/installer"), signed_for(kPayload));
  server_->on("/latest.json", [body](Exchange& x) { x.respond(200, "OK", body, {{"ETag", "\"m2\""}}); });
  start({server_->url("/latest.json")});
  ASSERT_TRUE(check().ok);
  // The second check gets an object again. Had the tag m2 been remembered, a 304 would have left
  // the page without an offer.
  Answer again = check();
  ASSERT_TRUE(again.ok && again.value.is_object()) << again.value.dump();
  for (const auto& r : server_->requests()) EXPECT_EQ(r.count("If-None-Match"), 0);
  // A 304 nobody asked for is no answer.
  fresh_server();
  server_->on("/latest.json", [](Exchange& x) { x.respond(304, "Not Modified", ""); });
  // start() makes a new component, which has no manifest remembered. It sent no validators, so the
  // 304 refers to nothing and counts as a failed fetch.
  start({server_->url("/latest.json")});
  EXPECT_EQ(check().error(),
            "Could not fetch a valid release JSON from the remote: the update server answered 304 Not Modified");
}

TEST_F(UpdaterNetwork, TheNetworkComingBackIsToldOnTheLatestWatchChannel) {
  std::vector<std::function<void()>> watches;
  // Stands in for the system's monitor: it keeps the callback the component hands over, and the
  // test calls that itself to play the network's return. It is set before start(), which copies
  // it.
  watch_network_ = [&](std::function<void()> on_back) {
    watches.push_back(std::move(on_back));
    return std::make_unique<platform::NetworkWatch>();
  };
  // No handler is registered for this path, as the test makes no check and the address is there
  // just to configure the component.
  start({server_->url("/latest.json")});
  const Json back = {{"event", "NetworkBack"}};
  ASSERT_TRUE(harness_.call("update_watch_network", {{"onEvent", "__HOST_CHANNEL__:11"}}).ok);
  ASSERT_EQ(watches.size(), 1u);
  watches[0]();
  auto first = harness_.callbacks->envelopes(11);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["message"], back);

  // A reloaded page asks again: its channel takes the place of the old one, and the
  // system is watched once.
  ASSERT_TRUE(harness_.call("update_watch_network", {{"onEvent", "__HOST_CHANNEL__:12"}}).ok);
  // Still one: the second call changed where the news goes, not how the system is watched.
  EXPECT_EQ(watches.size(), 1u);
  // The very callback made for the first call now has to reach channel 12, so the channel must be
  // looked up when the news comes and not bound when the watch began.
  watches[0]();
  auto second = harness_.callbacks->envelopes(12);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["message"], back);
  // The old channel's page is gone: it hears nothing more, not even an end, which
  // would reach the new page as a stranger's.
  EXPECT_EQ(harness_.callbacks->envelopes(11).size(), 1u);

  // Without onEvent there is no channel to tell, so the call fails.
  EXPECT_FALSE(harness_.call("update_watch_network", {}).ok);
}

TEST(NetworkWatch, TheSystemsMonitorTellsWhenADefaultRouteAppears) {
  // The probe makes a network of its own, which takes the administrator's rights.
  if (::geteuid() != 0) GTEST_SKIP() << "a network of its own needs root";
  // The probe is a program of its own, and its output is dropped because only the exit code
  // counts. system() returns a wait status, which must be tested with WIFEXITED before an exit
  // code can be read from it: a probe killed by a signal has none.
  const int status = std::system(VELMORAN_NETWORK_WATCH_PROBE " >/dev/null");
  ASSERT_TRUE(WIFEXITED(status));
  // 77 is the probe's way of saying that it could not set up its network. That is a limit of the
  // machine, so the test is skipped and not failed.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine lets no process make a network of its own";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the watch did not tell that the network came back";
}

TEST(NetworkReturn, OnlyAReturnAfterAnAbsenceCounts) {
  // `back` holds the expected result for the report at the same place. Starting with a network,
  // the reports false, true, true give false, true, false: the first notes the loss, the second is
  // the return, and the third brings nothing new. Starting without one, the first true already
  // counts.
  const struct {
    bool at_start;
    std::vector<bool> reports;
    std::vector<bool> back;
  } cases[] = {
      {false, {true}, {true}},
      {true, {true, true}, {false, false}},
      {true, {false, true, true}, {false, true, false}},
      {false, {false, true, false, true}, {false, true, false, true}},
  };
  for (const auto& c : cases) {
    // One state object per case, fed the reports in order, because each result depends on the
    // report before it.
    platform::NetworkReturn state(c.at_start);
    std::vector<bool> back;
    for (bool available : c.reports) back.push_back(state.came_back(available));
    EXPECT_EQ(back, c.back);
  }
}
