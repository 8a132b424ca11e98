// The Windows transfer against a real HTTPS server on localhost: the Linux-side
// server of tests/fixtures/windows/https_test_server.py, which the Windows test
// run starts before the tests and names through the environment. Its test
// authority goes into this wine prefix's own store of trusted roots; the
// stranger's port serves a certificate of an authority nobody trusts.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "../fixtures/system/test_system.h"
#include "platform/proxy_lookup.h"
#include "updater/transfer/http_client.h"
#include "updater/transfer/winhttp_errors.win32.h"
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
};

Fetched fetch(const HttpClient& client, HttpRequest request, std::function<bool(const HttpHead&)> on_head = {}) {
  Fetched out;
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
  ProxyLookup direct_ = [](const std::string&, auto) { return ProxyChoice{ProxyChoice::Kind::Direct, {}}; };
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
  for (const char* path : {"/to-https", "/to-relative"}) {
    SCOPED_TRACE(path);
    Fetched followed = fetch(client(), request(path));
    ASSERT_TRUE(followed.result.ok()) << followed.result.error();
    EXPECT_EQ(followed.result.value().status, 200);
    EXPECT_EQ(followed.body, good_body());
  }
  Fetched looped = fetch(client(), request("/loop"));
  EXPECT_EQ(looped.result.error(), "the update server redirected more than 10 times");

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

TEST_F(WinHttpTransfer, AServerThatNeverFinishesTheHandshakeIsAConnectionTimedOut) {
  const std::string mute = get_variable("VELMORAN_TEST_MUTE_PORT").value_or("");
  ASSERT_FALSE(mute.empty());
  patience_.connect = std::chrono::milliseconds(1000);
  HttpRequest r;
  r.url = "https://localhost:" + mute + "/good";
  Fetched timed_out = fetch(client(), r);
  ASSERT_FALSE(timed_out.result.ok());
  EXPECT_EQ(timed_out.result.error(), "the connection to the update server timed out (localhost:" + mute + ")");
  EXPECT_TRUE(is_passing(timed_out.result));
}

TEST_F(WinHttpTransfer, AServerThatFallsSilentIsAStall) {
  patience_.stall = std::chrono::milliseconds(1000);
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
  }
}

TEST_F(WinHttpTransfer, ADownloadOfTenGigabytesIsRefusedByItsLengthAndADripByItsSizedDeadline) {
  OfferedUpdate update;
  update.download_url = server_.url("/huge");
  bool started = false;
  DownloadProgress progress{[&](std::optional<std::uint64_t>) { started = true; }, [](std::size_t) {}, [] {}};
  auto huge = download_installer(update, client(), progress);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "the download is larger than 1 GiB");
  EXPECT_FALSE(started) << "refused by its head, before any of its body";

  patience_.sized_deadline_grace = std::chrono::milliseconds(1500);
  patience_.resume_tries = 0;
  update.download_url = server_.url("/drip-body");
  auto dripped = download_installer(update, client(), progress);
  ASSERT_FALSE(dripped.ok());
  EXPECT_EQ(dripped.error(), kDownloadTooLongText);
}

TEST_F(WinHttpTransfer, ADownloadCutOffGoesOnFromWhatItHolds) {
  patience_.resume_pause = std::chrono::milliseconds(1);
  OfferedUpdate update;
  update.download_url = server_.url("/resumable");
  std::vector<std::size_t> chunks;
  DownloadProgress progress{[](std::optional<std::uint64_t>) {}, [&](std::size_t n) { chunks.push_back(n); }, [] {}};
  auto body = download_installer(update, client(), progress);
  ASSERT_TRUE(body.ok()) << body.error();
  std::string expected;
  for (int i = 0; i < 4000; ++i) expected += static_cast<char>(i % 251);
  EXPECT_EQ(body->view(), expected) << "the rest came as the 206 the server gives only to a matching range";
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

namespace {

// The plain-HTTP answer of a proxy's own page (its tunnel count), through
// WinHTTP directly: the update client speaks https only.
int tunnels_of(const std::string& port) {
  HINTERNET session = ::WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = ::WinHttpConnect(session, L"localhost", static_cast<INTERNET_PORT>(std::stoi(port)), 0);
  HINTERNET request = ::WinHttpOpenRequest(connection, L"GET", L"/tunnels", nullptr, nullptr, nullptr, 0);
  std::string body;
  if (::WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && ::WinHttpReceiveResponse(request, nullptr)) {
    char buffer[64];
    DWORD got = 0;
    while (::WinHttpReadData(request, buffer, sizeof buffer, &got) && got > 0) body.append(buffer, got);
  }
  ::WinHttpCloseHandle(request);
  ::WinHttpCloseHandle(connection);
  ::WinHttpCloseHandle(session);
  return body.empty() ? -1 : std::stoi(body);
}

const std::wstring kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The user's Internet Settings as the system keeps them: a version, a counter,
// the flags (1 direct, 2 a proxy, 4 a script's address, 8 detection), then the
// proxy list, the bypass list and the script's address, each after its length.
void set_internet_settings(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
  std::string blob;
  auto put_dword = [&](DWORD value) { blob.append(reinterpret_cast<const char*>(&value), sizeof value); };
  auto put_text = [&](const std::string& text) {
    put_dword(static_cast<DWORD>(text.size()));
    blob += text;
  };
  put_dword(0x46);
  put_dword(1);
  put_dword(flags);
  put_text(proxy);
  put_text(bypass);
  put_text(script);
  blob.append(32, '\0');
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

void forget_internet_settings() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kConnections.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  ::RegDeleteValueW(key, L"DefaultConnectionSettings");
  ::RegCloseKey(key);
}

}  // namespace

// One test for the proxy, which counts its tunnels: a given proxy, then the
// desktop's. A proxy's 407 to the tunnel's CONNECT is not checked here: wine's
// WinHTTP does not read it (it starts TLS over the refusal), where Windows reports
// the 407.
TEST_F(WinHttpTransfer, TheTransferGoesThroughTheGivenProxyElseTheDesktops) {
  const std::string open = get_variable("VELMORAN_TEST_PROXY_PORT").value_or("");
  ASSERT_FALSE(open.empty());
  const int before_given = tunnels_of(open);
  HttpRequest r = request("/good");
  // By its address: wine's WinHTTP opens no tunnel through a proxy named as the server is.
  r.proxy = "http://127.0.0.1:" + open;
  Fetched through = fetch(client(), r);
  ASSERT_TRUE(through.result.ok()) << through.result.error();
  EXPECT_EQ(through.body, good_body());
  EXPECT_EQ(tunnels_of(open) - before_given, 1);

  // A proxy that is not there: the text names no password.
  HttpRequest gone = request("/good");
  gone.proxy = "http://user:hunter2@127.0.0.1:1";
  Fetched failed = fetch(client(), gone);
  ASSERT_FALSE(failed.result.ok());
  EXPECT_EQ(failed.result.error().find("hunter2"), std::string::npos) << failed.result.error();
  EXPECT_TRUE(is_passing(failed.result)) << failed.result.error();
  // A SOCKS proxy is named as one the Windows transfer cannot use.
  HttpRequest socks = request("/good");
  socks.proxy = "socks5h://127.0.0.1:1080";
  EXPECT_EQ(fetch(client(), socks).result.error(),
            "the proxy socks5h://127.0.0.1:1080 speaks socks5h, and the Windows transfer can use only an http proxy");

  // The desktop's, from its Internet Settings, else the variables.
  const std::string url = server_.url("/good");
  const std::string proxy = "http://127.0.0.1:" + open;
  using velmoran::fixtures::set_variable;
  using velmoran::fixtures::unset_variable;
  struct Case {
    const char* what;
    std::optional<DWORD> flags;  // the Internet Settings' flags; none: no settings kept
    std::string proxy_list, bypass, script;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::string> answers;
  } cases[] = {
      {"no settings, no variables", std::nullopt, "", "", "", {}, {"direct://"}},
      {"no settings, HTTPS_PROXY", std::nullopt, "", "", "", {{"HTTPS_PROXY", "127.0.0.1:" + open}}, {proxy}},
      {"no settings, HTTPS_PROXY and a NO_PROXY naming the host", std::nullopt, "", "", "",
       {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "example.com,localhost"}}, {"direct://"}},
      {"a manual proxy for every scheme", 3, "127.0.0.1:" + open, "", "", {}, {proxy}},
      {"a manual proxy for https only", 3, "http=127.0.0.1:1;https=127.0.0.1:" + open, "", "", {}, {proxy}},
      {"a manual proxy whose bypass list names the host", 3, "127.0.0.1:" + open, "*.example.com;local*", "", {},
       {"direct://"}},
      {"a manual proxy overrules the variables", 3, "127.0.0.1:" + open, "", "", {{"HTTPS_PROXY", "127.0.0.1:1"}},
       {proxy}},
      {"a configuration script", 5, "", "", "http://localhost:" + open + "/proxy.pac", {}, {proxy, "direct://"}},
      {"direct in the settings leaves the variables", 1, "", "", "", {{"HTTPS_PROXY", proxy}}, {proxy}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.flags) set_internet_settings(*c.flags, c.proxy_list, c.bypass, c.script);
    else forget_internet_settings();
    for (const auto& [name, value] : c.variables) set_variable(name, value);
    auto found = platform::desktop_proxies_for(url, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    for (const auto& [name, value] : c.variables) unset_variable(name);
    EXPECT_FALSE(found.too_late);
    ASSERT_TRUE(found.answers);
    EXPECT_EQ(*found.answers, c.answers);
  }
  // The client asks the desktop when the call names no proxy: through the tunnel.
  set_internet_settings(3, "127.0.0.1:" + open, "", "");
  const int before = tunnels_of(open);
  Fetched desktop = fetch(HttpClient({}, "velmoran-updater/0.1.0", patience_), request("/good"));
  forget_internet_settings();
  ASSERT_TRUE(desktop.result.ok()) << desktop.result.error();
  EXPECT_EQ(desktop.body, good_body());
  EXPECT_EQ(tunnels_of(open) - before, 1);
}

// A chain whose first address goes through the proxy and the rest direct: the
// desktop is asked for every address, and the user's credentials stay with the
// origin they were given for.
TEST_F(WinHttpTransfer, EachAddressOfARedirectChainGetsItsOwnProxy) {
  const std::string open = get_variable("VELMORAN_TEST_PROXY_PORT").value_or("");
  const std::string other = get_variable("VELMORAN_TEST_HTTPS_OTHER_PORT").value_or("");
  ASSERT_FALSE(open.empty());
  ASSERT_FALSE(other.empty()) << "scripts/test-windows.sh names the second origin in VELMORAN_TEST_HTTPS_OTHER_PORT";
  const std::string first = server_.url("/chain");
  const std::string later = "https://localhost:" + other;
  std::vector<std::string> asked;
  HttpClient client({}, "velmoran-updater/0.1.0", patience_, [&](const std::string& url, auto) {
    asked.push_back(url);
    // By its address: wine's WinHTTP opens no tunnel through a proxy named as the server is.
    if (url == first) return ProxyChoice{ProxyChoice::Kind::Proxy, "http://127.0.0.1:" + open};
    return ProxyChoice{ProxyChoice::Kind::Direct, {}};
  });
  HttpRequest r = request("/chain");
  r.headers = {{"Accept", "application/octet-stream"}, {"Authorization", "Bearer for-the-first-host"},
               {"Cookie", "session=first"}};
  const int before = tunnels_of(open);
  std::vector<long> heads;
  Fetched chained = fetch(client, r, [&](const HttpHead& head) {
    heads.push_back(head.status);
    return true;
  });
  ASSERT_TRUE(chained.result.ok()) << chained.result.error();
  EXPECT_EQ(heads, std::vector<long>{200}) << "only the last answer is the caller's";
  EXPECT_EQ(asked, (std::vector<std::string>{first, later + "/hop", later + "/echo"}));
  EXPECT_EQ(tunnels_of(open) - before, 1) << "the first address only";
  EXPECT_NE(chained.body.find("Accept: application/octet-stream\n"), std::string::npos) << chained.body;
  EXPECT_EQ(chained.body.find("Authorization"), std::string::npos) << chained.body;
  EXPECT_EQ(chained.body.find("Cookie"), std::string::npos) << chained.body;

  // A desktop that does not say in time for a later address ends the chain there.
  asked.clear();
  HttpClient late({}, "velmoran-updater/0.1.0", patience_, [&](const std::string& url, auto) {
    asked.push_back(url);
    if (url == first) return ProxyChoice{ProxyChoice::Kind::Direct, {}};
    return ProxyChoice{ProxyChoice::Kind::TooLate, {}};
  });
  Fetched too_late = fetch(late, request("/chain"));
  EXPECT_EQ(too_late.result.error(), kProxyLookupTooLongText);
  EXPECT_TRUE(is_passing(too_late.result));
  EXPECT_EQ(asked, (std::vector<std::string>{first, later + "/hop"}));
}

TEST(WinHttpErrors, EveryNumberBecomesAClearText) {
  struct Case {
    DWORD error, flags;
    std::string text;
    bool passing;
  } cases[] = {
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, 0,
       "the secure connection to the update server failed (h:443): its certificate is not trusted here, or no TLS "
       "version and cipher suite are common to both",
       true},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA,
       "the update server's certificate was refused (h:443): it is not issued by an authority this system trusts", true},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
       "the update server's certificate was refused (h:443): it is made out to another host name", true},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
       "the update server's certificate was refused (h:443): it has expired or is not valid yet", true},
      {ERROR_WINHTTP_SECURE_FAILURE, 0, "the update server's certificate was refused (h:443): it is not trusted here", true},
      {ERROR_WINHTTP_TIMEOUT, 0, "the connection to the update server timed out (h:443)", true},
      {WSAETIMEDOUT, 0, "the connection to the update server timed out (h:443)", true},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, 0, "the update server's name could not be resolved (h:443)", true},
      {ERROR_WINHTTP_CANNOT_CONNECT, 0, "could not connect to the update server (h:443)", true},
      {WSAECONNREFUSED, 0, "could not connect to the update server (h:443)", true},
      {ERROR_WINHTTP_CONNECTION_ERROR, 0, "the connection to the update server was reset or closed (h:443)", true},
      {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, 0, kTooManyHeadersText, false},
      {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, 0, "the update server asks for a client certificate (h:443)", false},
      {ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, 0, "the proxy auto-configuration script could not be fetched", true},
      {12999, 0, "the transfer failed (h:443): WinHTTP error 12999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(winhttp_error_text({c.error, c.flags, "h:443"}), c.text);
    EXPECT_EQ(winhttp_error_is_passing(c.error), c.passing);
  }
}
