// The update client goes through the proxy the desktop names for each address,
// as the web view does: GNOME's settings (in a private home, on the key-file
// settings store) or the proxy variables, each against a local proxy that
// counts its tunnels. The client runs in a program of its own, so that each case
// starts with the desktop as the case sets it.
#include <gtest/gtest.h>

#include "../fixtures/updater/connect_proxy.h"
#include "../fixtures/updater/https_test_server.h"

using velmoran::fixtures::ConnectProxy;
using velmoran::fixtures::HttpsTestServer;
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
                                  shell_quote(server.url(c.path)) + " " + shell_quote(certs.ca_cert.string()));
    EXPECT_EQ(out, "status 200 bytes 3000\n");
    EXPECT_EQ(server.requests().size(), requests_before + 1);
    EXPECT_EQ(direct_server.requests().size() - direct_before, static_cast<std::size_t>(c.direct_requests));
    EXPECT_EQ(open_proxy.tunnels() - open_before, c.open_tunnels);
    EXPECT_EQ(guarded_proxy.tunnels() - guarded_before, c.guarded_tunnels);
  }
  EXPECT_EQ(guarded_proxy.refused(), 0) << "the password went with the first request";
}
