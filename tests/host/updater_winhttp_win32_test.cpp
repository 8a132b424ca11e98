// The Windows transfer against a real HTTPS server on localhost: the Linux-side
// server of tests/fixtures/windows/https_test_server.py, which the Windows test
// run starts before the tests and names through the environment. Its test
// authority goes into this wine prefix's own store of trusted roots; the
// stranger's port serves a certificate of an authority nobody trusts.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "../fixtures/system/test_system.h"
#include "updater/transfer/http_client.h"
#include "updater/update_install.h"

using namespace velmoran;
using namespace velmoran::updater;
using velmoran::fixtures::get_variable;

namespace {

struct Server {
  std::string port, stranger_port;
  std::string url(const std::string& path) const { return "https://localhost:" + port + path; }
  std::string stranger_url(const std::string& path) const { return "https://localhost:" + stranger_port + path; }
};

// Trusts the server's authority in the current user's roots of this prefix.
void trust_authority(const std::string& pem_file) {
  std::ifstream in(pem_file, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read the test authority " << pem_file;
  std::stringstream pem;
  pem << in.rdbuf();
  const std::string text = pem.str();
  DWORD size = 0;
  ASSERT_TRUE(::CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr));
  std::string der(size, '\0');
  ASSERT_TRUE(::CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                     &size, nullptr, nullptr));
  HCERTSTORE roots = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(roots, nullptr);
  BOOL added = ::CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                  size, CERT_STORE_ADD_USE_EXISTING, nullptr);
  DWORD error = ::GetLastError();
  ::CertCloseStore(roots, 0);
  ASSERT_TRUE(added || error == static_cast<DWORD>(CRYPT_E_EXISTS)) << "error " << error;
}

bool is_passing(Result<HttpHead> result) { return !result.ok() && std::move(result).take_error().passing; }

struct Fetched {
  Result<HttpHead> result = fail("not run");
  std::optional<HttpHead> head;  // as on_head saw it
  std::string body;
  bool interrupted = false;
  std::chrono::milliseconds took{};
};

Fetched fetch(const HttpClient& client, HttpRequest request, std::function<bool(const HttpHead&)> on_head = {}) {
  Fetched out;
  const auto started = std::chrono::steady_clock::now();
  out.result = client.get(
      request,
      [&](const HttpHead& head) {
        out.head = head;
        return on_head ? on_head(head) : true;
      },
      [&](std::string_view chunk) {
        out.body.append(chunk);
        return true;
      },
      &out.interrupted);
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return out;
}

std::string good_body() {
  std::string out;
  char line[64];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(line, sizeof line, "line %04d of the good body\n", i);
    out += line;
  }
  return out;
}

class WinHttpTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto port = get_variable("VELMORAN_TEST_HTTPS_PORT");
    auto stranger = get_variable("VELMORAN_TEST_HTTPS_STRANGER_PORT");
    auto ca = get_variable("VELMORAN_TEST_HTTPS_CA");
    if (!port || !stranger || !ca) return;
    server_ = Server{*port, *stranger};
    trust_authority(*ca);
  }
  void SetUp() override {
    ASSERT_FALSE(server_.port.empty())
        << "no test server: scripts/test-windows.sh starts it and names it in VELMORAN_TEST_HTTPS_PORT, "
           "VELMORAN_TEST_HTTPS_STRANGER_PORT and VELMORAN_TEST_HTTPS_CA";
    patience_.connect = std::chrono::milliseconds(10000);
    patience_.stall = std::chrono::milliseconds(10000);
  }

  HttpClient client() const { return HttpClient({}, "velmoran-updater/0.1.0", patience_, direct_); }
  HttpRequest request(const std::string& path) const {
    HttpRequest r;
    r.url = server_.url(path);
    return r;
  }

  static inline Server server_;
  HttpPatience patience_;
  ProxyLookup direct_ = [](const std::string&) { return ProxyChoice{ProxyChoice::Kind::Direct, {}}; };
};

}  // namespace

TEST_F(WinHttpTransfer, AGoodGetBringsTheBodyAndTheHeadersAndSendsTheCallersHeaders) {
  Fetched good = fetch(client(), request("/good"));
  ASSERT_TRUE(good.result.ok()) << good.result.error();
  ASSERT_TRUE(good.head);
  EXPECT_EQ(good.head->status, 200);
  EXPECT_EQ(good.head->reason, "OK");
  EXPECT_EQ(good.head->header("x-served-by"), "loopback test");
  EXPECT_EQ(good.head->header("Content-Type"), "text/plain");
  EXPECT_EQ(good.head->content_length, good_body().size());
  EXPECT_EQ(good.body, good_body());
  EXPECT_EQ(good.result.value().status, 200);

  HttpRequest echo = request("/echo");
  echo.headers = with_default_accept({{"X-Channel", "beta"}}, "application/json");
  Fetched echoed = fetch(client(), echo);
  ASSERT_TRUE(echoed.result.ok()) << echoed.result.error();
  for (const char* line : {"User-Agent: velmoran-updater/0.1.0\n", "X-Channel: beta\n", "Accept: application/json\n"})
    EXPECT_NE(echoed.body.find(line), std::string::npos) << line << " not in what the server saw:\n" << echoed.body;

  // A body that runs until the connection closes, and an empty one.
  Fetched unsized = fetch(client(), request("/no-length"));
  ASSERT_TRUE(unsized.result.ok()) << unsized.result.error();
  EXPECT_EQ(unsized.head->content_length, std::nullopt);
  EXPECT_EQ(unsized.body, good_body());
  Fetched empty = fetch(client(), request("/empty"));
  ASSERT_TRUE(empty.result.ok()) << empty.result.error();
  EXPECT_EQ(empty.result.value().content_length, 0u);
  EXPECT_EQ(empty.body, "");
}

TEST_F(WinHttpTransfer, AnyStatusIsAnAnswerWithItsReason) {
  Fetched missing = fetch(client(), request("/status/404"));
  ASSERT_TRUE(missing.result.ok()) << missing.result.error();
  EXPECT_EQ(missing.result.value().status, 404);
  EXPECT_EQ(status_text(missing.result.value()), "404 Not Found");
  Fetched odd = fetch(client(), request("/status/299"));
  ASSERT_TRUE(odd.result.ok()) << odd.result.error();
  EXPECT_EQ(status_text(odd.result.value()), "299 Quite Fine");
  EXPECT_EQ(odd.result.value().header("Retry-After"), "120");
}

TEST_F(WinHttpTransfer, RedirectsStayOnHttps) {
  Fetched followed = fetch(client(), request("/to-https"));
  ASSERT_TRUE(followed.result.ok()) << followed.result.error();
  EXPECT_EQ(followed.result.value().status, 200);
  EXPECT_EQ(followed.body, good_body());

  Fetched refused = fetch(client(), request("/to-http"));
  ASSERT_FALSE(refused.result.ok());
  EXPECT_EQ(refused.result.error(),
            "refused to follow a redirect to http://localhost:" + server_.port + "/good: only https is allowed");
  EXPECT_FALSE(refused.head) << "the redirect's own answer is not handed over";

  HttpRequest plain;
  plain.url = "http://localhost:" + server_.port + "/good";
  Fetched not_https = fetch(client(), plain);
  EXPECT_EQ(not_https.result.error(), "refused to fetch " + plain.url + ": only https is allowed");
}

TEST_F(WinHttpTransfer, ACertificateOfAnUntrustedAuthorityIsRefused) {
  HttpRequest r;
  r.url = server_.stranger_url("/good");
  Fetched refused = fetch(client(), r);
  ASSERT_FALSE(refused.result.ok());
  EXPECT_NE(refused.result.error().find("certificate"), std::string::npos) << refused.result.error();
  EXPECT_NE(refused.result.error().find("localhost:" + server_.stranger_port), std::string::npos)
      << refused.result.error();
  EXPECT_TRUE(is_passing(refused.result)) << "a network's failure may pass";
  EXPECT_FALSE(refused.head);
}

TEST_F(WinHttpTransfer, NetworkFailuresHaveClearTextsAndMayPass) {
  HttpRequest dead;
  dead.url = "https://localhost:1/good";
  Fetched refused = fetch(client(), dead);
  ASSERT_FALSE(refused.result.ok());
  EXPECT_EQ(refused.result.error(), "could not connect to the update server (localhost:1)");
  EXPECT_TRUE(is_passing(refused.result));
  EXPECT_TRUE(refused.interrupted);

  HttpRequest nowhere;
  nowhere.url = "https://nowhere.invalid/good";
  Fetched unresolved = fetch(client(), nowhere);
  ASSERT_FALSE(unresolved.result.ok());
  EXPECT_EQ(unresolved.result.error(), "the update server's name could not be resolved (nowhere.invalid:443)");
  EXPECT_TRUE(is_passing(unresolved.result));
}

TEST_F(WinHttpTransfer, AServerThatFallsSilentIsAStall) {
  patience_.stall = std::chrono::milliseconds(600);
  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    Fetched stalled = fetch(client(), request(path));
    ASSERT_FALSE(stalled.result.ok());
    EXPECT_EQ(stalled.result.error(), kStalledServerText);
    EXPECT_TRUE(is_passing(stalled.result));
    EXPECT_TRUE(stalled.interrupted) << "another request may go on where this one stopped";
  }
  // Pieces 100 ms apart never leave it silent for the stall time.
  Fetched slow = fetch(client(), request("/slow"));
  ASSERT_TRUE(slow.result.ok()) << slow.result.error();
  EXPECT_EQ(slow.body, std::string(1200, 's'));
}

TEST_F(WinHttpTransfer, ADripIsEndedByTheDeadlineOrTheRateFloor) {
  // A byte every 300 ms: never silent, so only the clocks end it.
  struct Case {
    const char* what;
    const char* path;
    bool deadline, floor;
    const char* error;
  } cases[] = {
      {"a body dripped, with a deadline", "/drip-body", true, false, kDeadlinePassedText},
      {"header lines dripped, with a deadline", "/drip-headers", true, false, kDeadlinePassedText},
      {"a body dripped, with a rate floor", "/drip-body", false, true, kTooSlowText},
      {"header lines dripped, with a rate floor", "/drip-headers", false, true, kTooSlowText},
  };
  patience_.stall = std::chrono::milliseconds(5000);
  patience_.floor_window = std::chrono::milliseconds(1500);
  patience_.floor_bytes_per_second = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpRequest r = request(c.path);
    if (c.deadline) r.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    r.rate_floor = c.floor;
    Fetched dripped = fetch(client(), r);
    ASSERT_FALSE(dripped.result.ok());
    EXPECT_EQ(dripped.result.error(), c.error);
    EXPECT_TRUE(is_passing(dripped.result));
    // The server would drip for 20 s: ending well before shows the clock ended it.
    EXPECT_LT(dripped.took, std::chrono::milliseconds(15000));
  }
}

TEST_F(WinHttpTransfer, ADownloadOfTenGigabytesIsRefusedByItsLengthAndADripByItsSizedDeadline) {
  OfferedUpdate update;
  update.download_url = server_.url("/huge");
  std::optional<std::uint64_t> announced;
  DownloadProgress progress{[&](std::optional<std::uint64_t> length) { announced = length; }, [](std::size_t) {},
                            [] {}};
  const auto started = std::chrono::steady_clock::now();
  auto huge = download_installer(update, client(), progress);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "the download is larger than 1 GiB");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << "nothing of it was read";

  patience_.sized_deadline_grace = std::chrono::milliseconds(1500);
  patience_.resume_tries = 0;
  update.download_url = server_.url("/drip-body");
  auto dripped = download_installer(update, client(), progress);
  ASSERT_FALSE(dripped.ok());
  EXPECT_EQ(dripped.error(), kDownloadTooLongText);
}

TEST_F(WinHttpTransfer, HeadersWithoutEndAndABodyCutShortAreFailures) {
  Fetched many = fetch(client(), request("/many-headers"));
  ASSERT_FALSE(many.result.ok());
  EXPECT_EQ(many.result.error(), kTooManyHeadersText);
  EXPECT_FALSE(is_passing(many.result));

  Fetched cut = fetch(client(), request("/cut"));
  ASSERT_FALSE(cut.result.ok());
  EXPECT_TRUE(is_passing(cut.result)) << cut.result.error();
  EXPECT_TRUE(cut.interrupted) << cut.result.error();
  EXPECT_EQ(cut.body, std::string(400, 'c'));
}

TEST_F(WinHttpTransfer, AStopFromTheCallerEndsTheTransferWithTheHead) {
  Fetched stopped = fetch(client(), request("/huge"), [](const HttpHead&) { return false; });
  ASSERT_TRUE(stopped.result.ok()) << stopped.result.error();
  EXPECT_EQ(stopped.result.value().content_length, 10ull * 1024 * 1024 * 1024);
  EXPECT_EQ(stopped.body, "");
}
