// A message from the page, as the bridge hands its body to the dispatcher: the
// host's own commands (window, resources, app_info) behind the real permission
// tables. Every message is answered exactly once, with a value or an error text,
// whether it comes from the application's page or from another origin.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "acl/permission_tables.h"
#include "assets/asset_store.h"
#include "bridge/builtin_commands.h"
#include "bridge/dispatcher.h"
#include "bridge_fakes.h"
#include "fuzz_check.h"
#include "context/built_in_context.h"

namespace {

using namespace velmoran;
using namespace velmoran::bridge;

constexpr const char* kKey = "rT0j!nC?4Qz8pL2w*mX#";

struct Host {
  Host() {
    register_window_commands(registry);
    register_resource_commands(registry);
    (void)own.initialize(context);
    own.register_commands(registry);
  }
  BuiltInContext context = make_built_in_context(assets::AssetStore({}, {}));
  OwnCommands own;
  CommandRegistry registry;
  testing::FakeApp app;
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  Dispatcher dispatcher{registry, acl::built_in_permission_tables(), kKey, &app, &registry.resources(), sink};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host* host = new Host;  // lives as long as the process, as the real one does
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const Caller callers[] = {{"main", "main", "velmoran://localhost/index.html", true},
                            {"main", "main", "https://elsewhere.example/", false}};
  for (const Caller& caller : callers) {
    int answers = 0;
    bool ok = false;
    std::string text;
    host->dispatcher.dispatch(kKey, body, caller, Reply([&](Reply::Answer answer) {
                                ++answers;
                                ok = answer.ok;
                                text = answer.value.dump();
                              }));
    FUZZ_CHECK(answers == 1, std::string(body));
    if (!ok) FUZZ_CHECK(text.size() > 2, std::string(body));  // a non-empty error text
    // A message under any other key runs nothing and is never answered.
    host->dispatcher.dispatch("rT0j!nC?4Qz8pL2w*mX?", body, caller, Reply([&](Reply::Answer) { ++answers; }));
    FUZZ_CHECK(answers == 1, std::string(body));
  }
  host->app.main.log.clear();
  host->app.exit_codes.clear();
  host->sink->payloads.clear();
  return 0;
}
