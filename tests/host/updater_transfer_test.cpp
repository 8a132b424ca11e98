// The download against a real HTTPS server on 127.0.0.1 that misbehaves on
// purpose: it drops the connection midway, ignores ranges, changes the file,
// answers a range that does not fit, or sends too slowly for the download's size;
// and through a local proxy that wants a user name and password.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../fixtures/updater/connect_proxy.h"
#include "../fixtures/updater/https_test_server.h"
#include "updater/transfer/http_client.h"
#include "updater/transfer/resume.h"
#include "updater/update_install.h"

using namespace velmoran;
using namespace velmoran::updater;
using velmoran::fixtures::ConnectProxy;
using velmoran::fixtures::HttpsTestServer;
using velmoran::fixtures::TempDir;
using Exchange = HttpsTestServer::Exchange;

namespace {

std::string file_of(std::size_t size, char fill) {
  std::string out(size, fill);
  for (std::size_t i = 0; i < size; i += 7) out[i] = static_cast<char>('a' + i % 26);
  return out;
}

// What a download told the page.
struct Heard {
  std::mutex mutex;
  std::optional<std::optional<std::uint64_t>> started;
  std::vector<std::size_t> chunks;
  bool finished = false;

  DownloadProgress progress() {
    DownloadProgress p;
    p.started = [this](std::optional<std::uint64_t> length) { std::lock_guard l(mutex); started = length; };
    p.progress = [this](std::size_t n) { std::lock_guard l(mutex); chunks.push_back(n); };
    p.finished = [this] { std::lock_guard l(mutex); finished = true; };
    return p;
  }
  std::uint64_t total() {
    std::lock_guard l(mutex);
    std::uint64_t sum = 0;
    for (auto n : chunks) sum += n;
    return sum;
  }
};

class UpdaterTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("velmoran-transfer-");
    certs_ = new velmoran::fixtures::TestCertificates(velmoran::fixtures::make_test_certificates(*dir_, "transfer"));
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete dir_;
  }
  void SetUp() override {
    server_ = std::make_unique<HttpsTestServer>(*certs_);
    patience_.resume_pause = std::chrono::milliseconds(20);
  }

  // A client that goes direct unless the request names a proxy.
  HttpClient client() const {
    return HttpClient(HttpTls{certs_->ca_cert.string()}, "velmoran-updater/0.1.0", patience_,
                      [](const std::string&, auto) { return ProxyChoice{ProxyChoice::Kind::Direct, {}}; });
  }

  Result<platform::LargeBuffer> download(const std::string& path, Heard& heard,
                                         std::optional<std::string> proxy = std::nullopt) {
    OfferedUpdate offer;
    offer.download_url = server_->url(path);
    offer.proxy = std::move(proxy);
    return download_installer(offer, client(), heard.progress());
  }

  static inline TempDir* dir_ = nullptr;
  static inline velmoran::fixtures::TestCertificates* certs_ = nullptr;
  HttpPatience patience_;
  std::unique_ptr<HttpsTestServer> server_;
};

// A file server of a few kinds, counting the body bytes it sent.
struct FileServer {
  std::string first;                 // the file
  std::string later;                 // the file from the second request on
  std::vector<std::pair<std::string, std::string>> validators;  // ETag, Last-Modified
  bool honours_range = true;
  bool wrong_range = false;          // a 206 whose range starts elsewhere
  int cuts = 1;                      // requests cut after 40 % of their body
  std::atomic<int> served{0};
  std::atomic<std::uint64_t> body_bytes{0};

  void operator()(Exchange& x) {
    const int n = served++;
    const std::string& file = n == 0 ? first : later;
    const std::string range = x.request().header("Range"), if_range = x.request().header("If-Range");
    // If-Range holds only while the file is the one the validator names.
    bool same = false;
    for (const auto& [name, value] : validators) same = same || (!if_range.empty() && value == if_range && later == first);
    std::size_t from = 0;
    int status = 200;
    if (honours_range && !range.empty() && same) {
      from = std::stoul(range.substr(range.find('=') + 1));
      status = 206;
    }
    auto headers = validators;
    std::string body = file.substr(from);
    if (status == 206) {
      std::size_t start = wrong_range ? 0 : from;
      headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(start + body.size() - 1) +
                                                "/" + std::to_string(file.size()));
    }
    x.write(Exchange::head(status, status == 206 ? "Partial Content" : "OK", headers, body.size()));
    if (n < cuts) body = body.substr(0, body.size() * 2 / 5);  // then the connection drops
    x.write(body);
    body_bytes += body.size();
  }
};

}  // namespace

TEST_F(UpdaterTransfer, ACutDownloadContinuesFromWhatItHoldsOrStartsAgainCleanly) {
  const std::string file = file_of(100000, 'f'), changed = file_of(100000, 'g');
  const std::pair<std::string, std::string> etag{"ETag", "\"v1\""}, weak{"ETag", "W/\"v1\""},
      modified{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> validators;
    bool honours_range;
    bool changes;
    bool wrong_range;
    std::string if_range;           // the second request's If-Range; empty: no range asked
    std::uint64_t sent;             // body bytes the server sent in all (0: not counted)
    int requests;
  } cases[] = {
      {"resumed by its entity tag", {etag, modified}, true, false, false, "\"v1\"", 100000, 2},
      {"resumed by its date", {modified}, true, false, false, "Tue, 01 Dec 2026 10:00:00 GMT", 100000, 2},
      {"a server that ignores ranges", {etag}, false, false, false, "\"v1\"", 140000, 2},
      {"a file that changed", {etag}, true, true, false, "\"v1\"", 140000, 2},
      {"a range that does not fit", {etag}, true, false, true, "\"v1\"", 0, 3},
      {"a weak tag names no file", {weak}, true, false, false, "", 140000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileServer files;
    files.first = file;
    files.later = c.changes ? changed : file;
    files.validators = c.validators;
    files.honours_range = c.honours_range;
    files.wrong_range = c.wrong_range;
    server_->on("/installer", [&](Exchange& x) { files(x); });
    Heard heard;
    auto body = download("/installer", heard);
    ASSERT_TRUE(body.ok()) << body.error();
    EXPECT_EQ(body->view(), c.changes ? changed : file);
    if (c.sent) EXPECT_EQ(files.body_bytes, c.sent);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
    EXPECT_EQ(requests[0].header("Range"), "");
    EXPECT_EQ(requests[1].header("If-Range"), c.if_range);
    EXPECT_EQ(requests[1].header("Range"), c.if_range.empty() ? "" : "bytes=40000-");
    if (c.requests > 2) EXPECT_EQ(requests[2].header("Range"), "") << "after a range that does not fit, the whole file";
    // The page hears of each byte once, in order: never backwards, never twice.
    EXPECT_EQ(heard.started, std::optional<std::uint64_t>(100000));
    EXPECT_EQ(heard.total(), 100000u);
    EXPECT_TRUE(heard.finished);
    server_ = std::make_unique<HttpsTestServer>(*certs_);
  }
}

TEST_F(UpdaterTransfer, ADownloadCutEveryTimeFailsAfterAFewTriesAndTheSizeCapStillHolds) {
  FileServer files;
  files.first = files.later = file_of(10000, 'f');
  files.validators = {{"ETag", "\"v1\""}};
  files.cuts = 100;
  server_->on("/installer", [&](Exchange& x) { files(x); });
  Heard heard;
  auto body = download("/installer", heard);
  ASSERT_FALSE(body.ok());
  EXPECT_FALSE(body.error().empty());
  EXPECT_EQ(server_->requests().size(), 1u + patience_.resume_tries);
  EXPECT_FALSE(heard.finished);

  // The call's time-out covers every try: with 300 ms and pauses of 200 ms and
  // more, it runs out before the tries do.
  patience_.resume_pause = std::chrono::milliseconds(200);
  files.served = 0;
  OfferedUpdate timed;
  timed.download_url = server_->url("/installer");
  timed.timeout_ms = 300;
  auto before = server_->requests().size();
  auto out_of_time = download_installer(timed, client(), heard.progress());
  ASSERT_FALSE(out_of_time.ok());
  EXPECT_NE(out_of_time.error().find("timed out"), std::string::npos) << out_of_time.error();
  EXPECT_LT(server_->requests().size() - before, 1u + patience_.resume_tries);

  // A server announcing more than the cap is refused at once, and not asked again.
  before = server_->requests().size();
  server_->on("/huge", [](Exchange& x) {
    x.write(Exchange::head(200, "OK", {{"ETag", "\"h\""}}, kDownloadLimitBytes + 1));
    x.write(std::string(1 << 16, 'h'));
  });
  auto huge = download("/huge", heard);
  EXPECT_EQ(huge.ok() ? "" : huge.error(), "the download is larger than 1 GiB");
  EXPECT_EQ(server_->requests().size(), before + 1) << "no second try";
  server_.reset();  // its handlers use this test's locals
}

// Sends `file` in pieces `gap` apart, with or without its length, until done or
// the client goes.
void drip(Exchange& x, const std::string& file, std::size_t piece, std::chrono::milliseconds gap, bool with_length) {
  x.write(Exchange::head(200, "OK", {}, with_length ? std::optional<std::size_t>(file.size()) : std::nullopt));
  for (std::size_t at = 0; at < file.size(); at += piece) {
    if (!x.write(file.substr(at, piece))) return;
    std::this_thread::sleep_for(gap);
  }
}

TEST_F(UpdaterTransfer, ADownloadEndsWithinATimeThatGrowsWithItsSize) {
  // Scaled down: 1000 bytes a second plus 2.5 s, so a 1000-byte file has 3.5 s.
  // The slow server needs 5 s; the fast one sends at once.
  patience_.sized_deadline_bytes_per_second = 1000;
  patience_.sized_deadline_grace = std::chrono::milliseconds(2500);
  const std::string file = file_of(1000, 'd');
  server_->on("/slow", [&](Exchange& x) { drip(x, file, 20, std::chrono::milliseconds(100), true); });
  server_->on("/slow-unsized", [&](Exchange& x) { drip(x, file, 20, std::chrono::milliseconds(100), false); });
  server_->on("/fast", [&](Exchange& x) { drip(x, file, 1000, std::chrono::milliseconds(0), true); });
  struct Case {
    const char* path;
    std::string error;
  } cases[] = {
      {"/slow", kDownloadTooLongText},
      {"/slow-unsized", kDownloadTooLongText},  // the bytes that came stand for the size
      {"/fast", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Heard heard;
    auto body = download(c.path, heard);
    EXPECT_EQ(body.ok() ? "" : body.error(), c.error);
  }
  EXPECT_EQ(server_->requests().size(), 3u) << "a download past its time is not tried again";
  EXPECT_EQ(std::string(kDownloadTooLongText),
            "the download took too long: longer than a 16 KiB/s connection needs for its size, plus 10 minutes");
  server_.reset();  // a slow server may still be sending this test's file
}

TEST_F(UpdaterTransfer, AProxyThatWantsAUserNameAndPasswordSaysSo) {
  // "user:secret" in base64.
  ConnectProxy proxy("dXNlcjpzZWNyZXQ=");
  const std::string file = file_of(5000, 'p');
  server_->on("/installer", [&](Exchange& x) { x.respond(200, "OK", file); });
  struct Case {
    std::string user_info;
    std::string error;
    int tunnels;
  } cases[] = {
      {"", kProxyWantsCredentialsText, 0},
      {"user:wrong", kProxyRefusedCredentialsText, 0},
      {"user:secret", "", 1},
  };
  int tunnels_before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_info);
    Heard heard;
    auto body = download("/installer", heard, proxy.url(c.user_info));
    EXPECT_EQ(body.ok() ? "" : body.error(), c.error);
    if (body.ok()) EXPECT_EQ(body->view(), file);
    EXPECT_EQ(proxy.tunnels() - tunnels_before, c.tunnels);
    tunnels_before = proxy.tunnels();
  }
  EXPECT_EQ(server_->requests().size(), 1u) << "only through the tunnel";

  // A proxy that is not there: the text names it without its password.
  std::string gone = "http://user:hunter2@127.0.0.1:1";
  Heard heard;
  auto body = download("/installer", heard, gone);
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().find("hunter2"), std::string::npos) << body.error();
  server_.reset();  // its handler uses this test's file
}

TEST_F(UpdaterTransfer, EachAddressOfARedirectChainGetsItsOwnProxy) {
  // 127.0.0.1 goes through the proxy, localhost direct: the desktop's answer,
  // asked for every address the chain visits.
  ConnectProxy proxy;
  HttpsTestServer direct_server(*certs_);
  const std::string file = file_of(7000, 'r');
  const std::string direct = "https://localhost:" + std::to_string(direct_server.port());
  server_->on("/start", [&](Exchange& x) { x.respond(302, "Found", "not this", {{"Location", direct + "/middle"}}); });
  direct_server.on("/middle", [&](Exchange& x) { x.respond(307, "Temporary Redirect", "", {{"Location", "/file?n=1"}}); });
  direct_server.on("/file", [&](Exchange& x) { x.respond(200, "OK", file); });
  std::mutex m;
  std::vector<std::string> asked;
  HttpClient client(HttpTls{certs_->ca_cert.string()}, "velmoran-updater/0.1.0", patience_, [&](const std::string& url, auto) {
    std::lock_guard lock(m);
    asked.push_back(url);
    if (url.rfind("https://127.0.0.1:", 0) == 0) return ProxyChoice{ProxyChoice::Kind::Proxy, proxy.url()};
    return ProxyChoice{ProxyChoice::Kind::Direct, {}};
  });
  HttpRequest request;
  request.url = server_->url("/start");
  request.headers = {{"Accept", "application/octet-stream"}, {"Authorization", "Bearer for-the-first-host"}};
  std::string body;
  std::vector<long> heads;
  auto head = client.get(
      request, [&](const HttpHead& h) { heads.push_back(h.status); return true; },
      [&](std::string_view chunk) { body.append(chunk); return true; });
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(heads, std::vector<long>{200}) << "only the last answer is the caller's";
  EXPECT_EQ(body, file);
  EXPECT_EQ(asked, (std::vector<std::string>{request.url, direct + "/middle", direct + "/file?n=1"}));
  EXPECT_EQ(proxy.tunnels(), 1) << "the first address only";
  ASSERT_EQ(server_->requests().size(), 1u);
  ASSERT_EQ(direct_server.requests().size(), 2u);
  EXPECT_EQ(server_->requests()[0].header("Authorization"), "Bearer for-the-first-host");
  for (const auto& r : direct_server.requests()) {
    EXPECT_EQ(r.header("Authorization"), "") << "credentials stay with their own host";
    EXPECT_EQ(r.header("Accept"), "application/octet-stream");
  }

  // A chain without end stops after ten redirects.
  server_->on("/loop", [&](Exchange& x) { x.respond(302, "Found", "", {{"Location", "/loop"}}); });
  request.url = server_->url("/loop");
  auto looped = client.get(request, [](const HttpHead&) { return true; }, [](std::string_view) { return true; });
  ASSERT_FALSE(looped.ok());
  EXPECT_EQ(looped.error(), "the update server redirected more than 10 times");
  EXPECT_EQ(server_->requests().size(), 1u + 11u);
  server_.reset();  // its handlers use this test's file
}

TEST(UpdaterProxyLookup, WaitsForTheDesktopNoLongerThanTheRequestMay) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const HttpPatience patience;  // 30 s for a lookup; 16 KiB/s and 10 minutes for a download
  const Clock::time_point now = Clock::now(), started = now - 1s;
  struct Case {
    const char* what;
    std::optional<Clock::time_point> deadline;
    std::optional<std::uint64_t> timeout_ms;
    std::optional<HttpRequest::SizedDeadline> sized;
    Clock::time_point by;
  } cases[] = {
      {"nothing sooner", std::nullopt, std::nullopt, std::nullopt, now + 30s},
      {"a check's deadline", now + 5s, std::nullopt, std::nullopt, now + 5s},
      {"a deadline later than the lookup's own", now + 60s, std::nullopt, std::nullopt, now + 30s},
      {"a deadline already past", now - 1s, std::nullopt, std::nullopt, now - 1s},
      {"the call's time-out, from the request's start", std::nullopt, 2000, std::nullopt, now + 1s},
      {"a time-out without end", std::nullopt, UINT64_MAX, std::nullopt, now + 30s},
      {"a download near its sized deadline", std::nullopt, std::nullopt,
       HttpRequest::SizedDeadline{now - 9min - 50s, 0}, now + 10s},
      {"a download whose held bytes gave it more time", std::nullopt, std::nullopt,
       HttpRequest::SizedDeadline{now - 9min - 50s, 16 * 1024 * 5}, now + 15s},
      {"the soonest of all", now + 7s, 5000, HttpRequest::SizedDeadline{now - 9min - 50s, 0}, now + 4s},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.deadline = c.deadline;
    request.timeout_ms = c.timeout_ms;
    request.sized_deadline = c.sized;
    EXPECT_EQ(proxy_lookup_deadline(request, patience, started, now), c.by) << c.what;
  }
}

TEST_F(UpdaterTransfer, ADesktopThatDoesNotNameAProxyInTimeEndsTheRequestWithASayingText) {
  server_->on("/latest.json", [](Exchange& x) { x.respond(200, "OK", "{}"); });
  std::optional<std::chrono::steady_clock::time_point> asked_by;
  HttpClient client(HttpTls{certs_->ca_cert.string()}, "velmoran-updater/0.1.0", patience_,
                    [&](const std::string&, std::chrono::steady_clock::time_point by) {
                      asked_by = by;
                      return ProxyChoice{ProxyChoice::Kind::TooLate, {}};
                    });
  HttpRequest request;
  request.url = server_->url("/latest.json");
  request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  auto head = client.get(request, [](const HttpHead&) { return true; }, [](std::string_view) { return true; });
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), kProxyLookupTooLongText);
  EXPECT_TRUE(std::move(head).take_error().passing) << "the next check may find the desktop answering";
  EXPECT_EQ(asked_by, request.deadline);
  EXPECT_TRUE(server_->requests().empty());
}
