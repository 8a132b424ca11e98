// The update client goes through the proxy the desktop names for each address,
// as the web view does: GNOME's settings (in a private home, on the key-file
// settings store), a proxy auto-configuration script they name, or the proxy
// variables, each against a local proxy that counts its tunnels. The client runs
// in a program of its own, so that each case starts with the desktop as the case
// sets it; a PAC script is run by GLib's helper on a session bus of the case's own.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "../fixtures/updater/connect_proxy.h"
#include "../fixtures/updater/https_test_server.h"
#include "../fixtures/updater/pac_server.h"
#include "updater/transfer/http_client.h"

using velmoran::fixtures::ConnectProxy;
using velmoran::fixtures::HttpsTestServer;
using velmoran::fixtures::PacServer;
using velmoran::fixtures::run_command;
using velmoran::fixtures::shell_quote;
using velmoran::fixtures::TempDir;
using Exchange = HttpsTestServer::Exchange;

namespace {

// A process environment of only these variables (and PATH).
std::string env_of(const std::vector<std::string>& variables) {
  std::string out = "env -i PATH=" + shell_quote(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (const auto& v : variables) out += " " + shell_quote(v);
  return out;
}

// GNOME's settings in a private home: what the probe is started with.
struct PrivateDesktop {
  TempDir home{"velmoran-proxy-home-"};
  std::vector<std::string> variables = {"HOME=" + home.path().string(),
                                        "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
                                        "GSETTINGS_BACKEND=keyfile"};

  void set(const std::vector<std::string>& settings) const {
    for (const auto& setting : settings) run_command(env_of(variables) + " gsettings set " + setting);
  }
  // GNOME's proxy in 'auto' mode, its script at `pac_url`. Loopback addresses
  // are among the hosts it leaves out unless told otherwise: here only localhost
  // is, so that the script decides for the test servers on 127.0.0.1.
  void automatic(const std::string& pac_url) const {
    set({"org.gnome.system.proxy mode auto", "org.gnome.system.proxy autoconfig-url " + shell_quote(pac_url),
         "org.gnome.system.proxy ignore-hosts \"['localhost']\""});
  }
  // The probe's lines for `urls`, on a session bus of its own (GLib runs a PAC
  // script in a helper it starts there), DEADLINE_MS as the probe takes it.
  std::string probe_on_session_bus(const std::string& ca_file, long deadline_ms,
                                   const std::vector<std::string>& urls) const {
    std::vector<std::string> all = variables;
    all.push_back("XDG_CURRENT_DESKTOP=GNOME");
    std::string command = env_of(all) + " dbus-run-session -- " + shell_quote(VELMORAN_PROXY_PROBE) + " " +
                          shell_quote(ca_file) + " " + std::to_string(deadline_ms);
    for (const auto& url : urls) command += " " + shell_quote(url);
    // The bus and GLib's helper write notes of their own; only the probe's lines count.
    std::string out, line;
    std::istringstream lines(run_command(command));
    while (std::getline(lines, line))
      if (line.rfind("status ", 0) == 0 || line.rfind("error ", 0) == 0) out += line + "\n";
    return out;
  }
};

}  // namespace

TEST(UpdaterDesktopProxy, TheClientGoesThroughTheProxyTheDesktopNames) {
  TempDir dir("velmoran-desktop-proxy-");
  auto certs = velmoran::fixtures::make_test_certificates(dir, "proxy");
  HttpsTestServer server(certs);
  server.on("/latest.json", [](Exchange& x) { x.respond(200, "OK", std::string(3000, 'm')); });
  // A redirect to a host the settings send direct: the proxy opens no tunnel to
  // it (it would refuse one to any host but 127.0.0.1).
  HttpsTestServer direct_server(certs);
  direct_server.on("/file", [](Exchange& x) { x.respond(200, "OK", std::string(3000, 'd')); });
  const std::string elsewhere = "https://localhost:" + std::to_string(direct_server.port()) + "/file";
  server.on("/moved", [&](Exchange& x) { x.respond(302, "Found", "", {{"Location", elsewhere}}); });
  ConnectProxy open_proxy;
  ConnectProxy guarded_proxy("dXNlcjpzZWNyZXQ=");  // user:secret

  struct Case {
    const char* what;
    std::vector<std::string> gsettings;  // "SCHEMA KEY VALUE" for GNOME's settings
    std::vector<std::string> variables;
    int open_tunnels;
    int guarded_tunnels;
    const char* path = "/latest.json";
    int direct_requests = 0;
  } cases[] = {
      {"GNOME's manual proxy, no proxy variables",
       {"org.gnome.system.proxy mode manual", "org.gnome.system.proxy ignore-hosts []",
        "org.gnome.system.proxy.https host 127.0.0.1",
        "org.gnome.system.proxy.https port " + std::to_string(open_proxy.port())},
       {"XDG_CURRENT_DESKTOP=GNOME"},
       1, 0},
      {"GNOME without a proxy overrules the variables",
       {"org.gnome.system.proxy mode none"},
       {"XDG_CURRENT_DESKTOP=GNOME", "HTTPS_PROXY=" + open_proxy.url()},
       0, 0},
      {"a variable with a user name and password, no desktop",
       {},
       {"HTTPS_PROXY=" + guarded_proxy.url("user:secret")},
       0, 1},
      {"GNOME's manual proxy, then a redirect to a host it ignores",
       {"org.gnome.system.proxy mode manual", "org.gnome.system.proxy ignore-hosts \"['localhost']\"",
        "org.gnome.system.proxy.https host 127.0.0.1",
        "org.gnome.system.proxy.https port " + std::to_string(open_proxy.port())},
       {"XDG_CURRENT_DESKTOP=GNOME"},
       1, 0, "/moved", 1},
      {"the proxy variables, then a redirect to a host NO_PROXY names",
       {},
       {"HTTPS_PROXY=" + open_proxy.url(), "NO_PROXY=localhost"},
       1, 0, "/moved", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home("velmoran-proxy-home-");
    std::vector<std::string> desktop = {"HOME=" + home.path().string(),
                                        "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
                                        "GSETTINGS_BACKEND=keyfile"};
    for (const auto& setting : c.gsettings) run_command(env_of(desktop) + " gsettings set " + setting);
    std::vector<std::string> variables = desktop;
    variables.insert(variables.end(), c.variables.begin(), c.variables.end());
    const int open_before = open_proxy.tunnels(), guarded_before = guarded_proxy.tunnels();
    const auto requests_before = server.requests().size();
    const auto direct_before = direct_server.requests().size();

    std::string out = run_command(env_of(variables) + " " + shell_quote(VELMORAN_PROXY_PROBE) + " " +
                                  shell_quote(certs.ca_cert.string()) + " 0 " + shell_quote(server.url(c.path)));
    EXPECT_EQ(out, "status 200 bytes 3000\n");
    EXPECT_EQ(server.requests().size(), requests_before + 1);
    EXPECT_EQ(direct_server.requests().size() - direct_before, static_cast<std::size_t>(c.direct_requests));
    EXPECT_EQ(open_proxy.tunnels() - open_before, c.open_tunnels);
    EXPECT_EQ(guarded_proxy.tunnels() - guarded_before, c.guarded_tunnels);
  }
  EXPECT_EQ(guarded_proxy.refused(), 0) << "the password went with the first request";
}

TEST(UpdaterDesktopProxy, TheManifestAndTheDownloadGoThroughTheProxyAPacScriptNames) {
  TempDir dir("velmoran-pac-");
  auto certs = velmoran::fixtures::make_test_certificates(dir, "pac");
  HttpsTestServer server(certs);
  server.on("/latest.json", [](Exchange& x) { x.respond(200, "OK", std::string(700, 'm')); });
  server.on("/installer", [](Exchange& x) { x.respond(200, "OK", std::string(9000, 'i')); });
  ConnectProxy proxy;
  // The update server's host goes through the proxy; anything else would go direct.
  PacServer pac("function FindProxyForURL(url, host) {\n"
                "  if (host == \"127.0.0.1\")\n"
                "    return \"PROXY 127.0.0.1:" + std::to_string(proxy.port()) + "\";\n"
                "  return \"DIRECT\";\n}\n");
  PrivateDesktop desktop;
  desktop.automatic(pac.url());

  std::string out = desktop.probe_on_session_bus(certs.ca_cert.string(), 0,
                                                 {server.url("/latest.json"), server.url("/installer")});
  EXPECT_EQ(out, "status 200 bytes 700\nstatus 200 bytes 9000\n");
  EXPECT_GE(pac.requests(), 1) << "the script was fetched";
  EXPECT_EQ(proxy.tunnels(), 2);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(UpdaterDesktopProxy, APacScriptThatNeverArrivesEndsTheRequestByItsDeadline) {
  TempDir dir("velmoran-pac-hang-");
  auto certs = velmoran::fixtures::make_test_certificates(dir, "pac-hang");
  HttpsTestServer server(certs);
  server.on("/latest.json", [](Exchange& x) { x.respond(200, "OK", "{}"); });
  PacServer pac(std::nullopt);
  PrivateDesktop desktop;
  desktop.automatic(pac.url());

  // GLib's own wait for its helper is 25 s; the request's deadline is far sooner.
  const auto started = std::chrono::steady_clock::now();
  std::string out = desktop.probe_on_session_bus(certs.ca_cert.string(), 6000, {server.url("/latest.json")});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(out, std::string("error ") + velmoran::updater::kProxyLookupTooLongText + "\n");
  EXPECT_GE(pac.requests(), 1) << "the helper was waiting for the script";
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_TRUE(server.requests().empty());
}
