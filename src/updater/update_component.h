#pragma once
// The update component ("updater"): reads its settings at start-up (an endpoint
// without https ends start-up) and adds `update_check` and
// `update_download_and_install` to the bridge. Both run on worker threads, each
// one at a time. `update_watch_network` tells the page on a channel when the
// network comes back, so that it checks at once.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "lib/json.h"
#include "bridge/resource_table.h"
#include "lib/component.h"
#include "platform/network_watch.h"
#include "updater/transfer/http_client.h"
#include "updater/handoff/installer_handoff.h"
#include "updater/offer/offered_update.h"
#include "updater/update_check.h"
#include "updater/offer/update_settings.h"

namespace velmoran {
class AppControl;
}

namespace velmoran::updater {

// An offered update as the web view's resource table keeps it.
class OfferedUpdateResource : public bridge::Resource {
 public:
  explicit OfferedUpdateResource(OfferedUpdate update) : update_(std::move(update)) {}
  const OfferedUpdate& update() const { return update_; }

 private:
  OfferedUpdate update_;
};

// The offer as the page receives it: rid, currentVersion, version, date, body, rawJson.
bridge::Json offer_json(bridge::ResourceId rid, const OfferedUpdate& update);

// The progress messages of a download, as the page receives them.
bridge::Json started_message(std::optional<std::uint64_t> content_length);
bridge::Json progress_message(std::size_t chunk_length);
bridge::Json finished_message();

// A failed check as the page receives it: the text alone, or for a failure that may
// pass {"message", "transient": true, "retryAfterMs" when the server asked}.
bridge::Json check_failure_json(const Error& error);
// The message a network watch sends when the network comes back.
bridge::Json network_back_message();

// What the component takes from its surroundings; the program's own by default,
// stand-ins in tests.
struct UpdaterEnvironment {
  HttpTls tls;
  // How long transfers wait for a server: the program's own, shortened by tests.
  HttpPatience patience;
  // Identity values; unset ones are filled in from the built-in context at start-up.
  std::optional<UpdaterIdentity> identity;
  std::optional<std::filesystem::path> own_executable;
  // The hand-off after a verified download. Unset: the platform's own, which ends
  // the process on success.
  std::function<Result<void>(const OfferedUpdate&, std::string_view bytes, AppControl& app,
                             bridge::ResourceTables& tables, const std::vector<std::string>& windows)>
      handoff;
  // Runs a task on a worker thread. Unset: a new detached thread per task.
  std::function<void(std::function<void()>)> run_async;
  // Starts watching for the network's return. Unset: the system's network monitor.
  std::function<std::unique_ptr<platform::NetworkWatch>(std::function<void()> on_back)> watch_network;
};

inline constexpr const char* kInstallUnderWayText = "an update is already being downloaded and installed";

class UpdateComponent : public Component {
 public:
  explicit UpdateComponent(UpdaterEnvironment environment = {});

  std::string_view name() const override { return "updater"; }
  Result<void> initialize(const BuiltInContext& context) override;
  void register_commands(bridge::CommandRegistry& registry) override;

  // Reads the "updater" settings document and the identity (separately testable).
  Result<void> configure(const nlohmann::ordered_json& settings, const UpdaterIdentity& identity,
                         std::vector<std::string> window_labels);

  const UpdateSettings& settings() const { return settings_; }
  const UpdaterIdentity& identity() const { return identity_; }

 private:
  UpdaterEnvironment env_;
  UpdateSettings settings_;
  UpdaterIdentity identity_;
  std::vector<std::string> window_labels_;
  std::unique_ptr<HttpClient> client_;

  // One check at a time: a check asked for while one runs joins it and gets its
  // answer. Set while a check runs: the replies of the calls that joined it.
  std::mutex check_mutex_;
  std::optional<std::vector<bridge::Reply>> joined_checks_;
  // Used by one check at a time.
  ValidatorMemory validators_;
  // The page's network watch (main thread only): the latest channel asked for.
  std::unique_ptr<platform::NetworkWatch> network_watch_;
  std::shared_ptr<bridge::Channel> network_channel_;
  std::vector<std::shared_ptr<bridge::Channel>> replaced_network_channels_;  // one a page load
  // One install at a time: a second is refused while the first downloads,
  // verifies or hands over.
  std::mutex install_mutex_;
  bool installing_ = false;

  void run_check(bridge::Call call, CheckRequest request);
  // The download and install; the call's answer is left to the caller.
  Result<void> run_install(const bridge::Call& call, OfferedUpdate update, std::shared_ptr<bridge::Channel> channel);
};

// The identity values of this build: target and arch of the platform, installer
// kind from the build marker.
PlatformIdentity this_platform();

}  // namespace velmoran::updater

namespace velmoran {
// The update component of the shipped program.
std::unique_ptr<Component> make_update_component();
}  // namespace velmoran
