/*
 * Joins the page's update commands to the manifest check and the installer hand-off. Start-up
 * settles the identity and paths, then configure builds the HTTP client; check and install use
 * that client without a null test, so configure must have succeeded before either runs. Both
 * commands read their arguments first, claim a slot under a mutex and pass the work to a task,
 * which frees the slot before it answers. A check leaves its offer in the web view's resource
 * table, and a later install names it by its id. The tasks hold a plain pointer to the component,
 * which must outlive them.
 */
#include "updater/update_component.h"

#include <thread>

#include "bridge/command.h"
#include "config/build_settings.h"
#include "context/built_in_context.h"
#include "platform/health_signal.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/process_identity.h"
#include "platform/run_process.h"
#include "platform/shell_open.h"
#include "platform/spawn.h"
#include "platform/watched_start.h"
#include "process/pre_exit_cleanup.h"
#include "updater/handoff/install_route.h"
#include "release/semver.h"
#include "release/signature_check.h"
#include "updater/rollback/start_records.h"
#include "updater/update_install.h"

namespace velmoran::updater {

using bridge::Json;

// An absent date, body or manifest becomes null instead of a missing key, so the page finds the
// same six keys in each offer.
Json offer_json(bridge::ResourceId rid, const OfferedUpdate& update) {
  Json out = Json::object();
  out["rid"] = rid;
  out["currentVersion"] = update.current_version;
  out["version"] = update.version;
  out["date"] = update.date ? Json(*update.date) : Json(nullptr);
  out["body"] = update.notes ? Json(*update.notes) : Json(nullptr);
  out["rawJson"] = update.manifest_fields ? *update.manifest_fields : Json(nullptr);
  return out;
}

// An unknown length is sent as null, with the key still present.
Json started_message(std::optional<std::uint64_t> content_length) {
  Json data = Json::object();
  data["contentLength"] = content_length ? Json(*content_length) : Json(nullptr);
  Json out = Json::object();
  out["event"] = "Started";
  out["data"] = std::move(data);
  return out;
}

Json progress_message(std::size_t chunk_length) {
  Json data = Json::object();
  data["chunkLength"] = chunk_length;
  Json out = Json::object();
  out["event"] = "Progress";
  out["data"] = std::move(data);
  return out;
}

// Null as a whole means there is no failed start to tell of; a null restoredVersion means the
// record names no version that was put back.
Json start_failure_json_for_page(const std::optional<StartFailure>& failure) {
  if (!failure) return Json(nullptr);
  Json out = Json::object();
  out["version"] = failure->version;
  out["restoredVersion"] = failure->restored ? Json(*failure->restored) : Json(nullptr);
  out["message"] = failure->message;
  return out;
}

Json finished_message() {
  Json out = Json::object();
  out["event"] = "Finished";
  return out;
}

Json check_failure_json(const Error& error) {
  // JSON text has to be UTF-8, and an error's text is not bound to be.
  const std::string text = to_valid_utf8(error.text);
  // The page gets two shapes and must tell them apart by type: a bare string for a lasting
  // failure, an object for a passing one.
  if (!error.passing) return Json(text);
  Json out = Json::object();
  out["message"] = text;
  out["transient"] = true;
  // The cap comes before the multiplication, so a huge wait cannot overflow: 90 seconds give
  // 90000, 200000 seconds give 86400000.
  if (error.retry_after_seconds) {
    // A day at most: the page never waits longer than its regular period.
    out["retryAfterMs"] = std::min<std::uint64_t>(*error.retry_after_seconds, 86400) * 1000;
  }
  return out;
}

Json network_back_message() {
  Json out = Json::object();
  out["event"] = "NetworkBack";
  return out;
}

PlatformIdentity this_platform() {
  PlatformIdentity identity;
  identity.target = build::kTargetOs;
  identity.arch = build::kTargetArch;
  std::string kind = build::kInstallerKind;
  // An empty marker leaves the kind unset, so that later code sees no kind at all instead of one
  // with an empty name.
  if (!kind.empty()) identity.installer_kind = kind;
  return identity;
}

UpdateComponent::UpdateComponent(UpdaterEnvironment environment) : env_(std::move(environment)) {
  // A detached thread is never joined: nothing waits for its task when the program ends.
  if (!env_.run_async)
    env_.run_async = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
}

Result<void> UpdateComponent::configure(const nlohmann::ordered_json& settings, const UpdaterIdentity& identity,
                                        std::vector<std::string> window_labels) {
  // Read into a local first, so a refused document leaves the settings, identity and client of an
  // earlier call as they were.
  auto read = read_update_settings(settings);
  if (!read) return std::move(read).take_error();
  settings_ = std::move(*read);
  identity_ = identity;
  window_labels_ = std::move(window_labels);
  // Replaces the client of an earlier call, so configure must not run while a check or an install
  // is using it. Version 1.4.0 gives the text velmoran-updater/1.4.0.
  client_ = std::make_unique<HttpClient>(env_.tls, "velmoran-updater/" + identity_.current_version, env_.patience);
  return {};
}

// Values already set in env_ win over the built-in ones: identity, executable, CA file and profile
// are each filled in only when missing. The profile is set before configure, whose error becomes
// the result of start-up.
Result<void> UpdateComponent::initialize(const BuiltInContext& context) {
  const auto& config = *context.config;
  auto document = config.component_settings.find("updater");
  if (document == config.component_settings.end()) return fail("the updater settings are missing");
  UpdaterIdentity identity;
  if (env_.identity) {
    identity = *env_.identity;
  } else {
    auto version = parse_version(config.identity.version);
    if (!version) return fail("the product version `" + config.identity.version + "` is not a semantic version");
    // Written back from the parsed form, so the identity holds the canonical text and not the
    // spelling in the configuration.
    identity.current_version = version->text();
    identity.platform = this_platform();
    identity.product_name = config.identity.product_name;
    identity.program_args = platform::program_arguments();
  }
  if (!env_.own_executable) {
    // Found now, while the file at that path is still the one running. An AppImage
    // is replaced as a whole.
    if (identity.platform.installer_kind == "appimage") env_.own_executable = platform::appimage_file();
    // Also reached when the AppImage lookup gave nothing. Finding no path is no error at start-up,
    // since checks work without it; it matters only to an install.
    if (!env_.own_executable) {
      if (auto path = platform::own_executable_path()) env_.own_executable = *path;
    }
  }
  if (env_.tls.extra_ca_file.empty()) env_.tls.extra_ca_file = build::kTestCaFile;
  set_profile(env_.profile ? *env_.profile : platform::user_data_dir() / config.identity.identifier);
  return configure(*document, identity, {config.window.label});
}

std::vector<std::string> UpdateComponent::refused_versions() const {
  // Without a profile folder there are no records to read, so no version counts as refused.
  return profile_.empty() ? std::vector<std::string>{} : read_refused_versions(profile_);
}

void UpdateComponent::set_profile(std::filesystem::path profile) { profile_ = std::move(profile); }

void UpdateComponent::register_commands(bridge::CommandRegistry& registry) {
  registry.add("update_check", [this](bridge::Call call) {
    // The page asks first when its chat screen shows: this version starts well.
    platform::report_healthy();
    CheckRequest request;
    // Each optional argument has two layers: the outer result says whether it could be read, the
    // inner optional whether it was given. All four are read before the slot is claimed, so a
    // rejected call cannot leave it taken.
    auto headers = call.optional<HeaderList>("headers");
    if (!headers) return call.reply.reject(headers.error());
    auto timeout = call.optional<std::uint64_t>("timeout");
    if (!timeout) return call.reply.reject(timeout.error());
    auto proxy = call.optional<std::string>("proxy");
    if (!proxy) return call.reply.reject(proxy.error());
    auto target = call.optional<std::string>("target");
    if (!target) return call.reply.reject(target.error());
    request.headers = headers->value_or(HeaderList{});
    request.timeout_ms = *timeout;
    request.proxy = *proxy;
    request.target = *target;

    {
      std::lock_guard lock(check_mutex_);
      // A joining call's own headers, timeout, proxy and target are dropped; it gets the answer to
      // the request already running.
      if (joined_checks_) {
        joined_checks_->push_back(call.reply);
        return;
      }
      // An empty list, as opposed to no list, marks a check as running. It is set under the same
      // lock as the test above, so two calls cannot both start one.
      joined_checks_.emplace();
    }
    // Called after the lock is released: a run_async that runs its task in place would otherwise
    // have run_check lock check_mutex_ a second time on the same thread.
    env_.run_async([this, call = std::move(call), request = std::move(request)]() mutable {
      run_check(std::move(call), std::move(request));
    });
  });

  registry.add("update_start_failure", [this](bridge::Call call) {
    // Read when the page first asks, not at start: a launch that hands on to the
    // running program must not touch its profile.
    std::optional<StartFailure> failure;
    {
      std::lock_guard lock(failure_mutex_);
      // The first call sets the flag whether or not it finds a record, so a failed start is told
      // once and a reloaded page gets null.
      if (!std::exchange(start_failure_taken_, true) && !profile_.empty()) failure = take_start_failure(profile_);
    }
    call.reply.resolve(start_failure_json_for_page(failure));
  });

  registry.add("update_watch_network", [this](bridge::Call call) {
    auto channel = call.channel("onEvent");
    if (!channel) return call.reply.reject(channel.error());
    // One watcher: a page that asks again (a reload) takes the place of the last.
    // The channel it replaces is kept, not ended: its page is gone, and an end sent
    // now would reach the new page, which never knew that channel.
    if (network_channel_) replaced_network_channels_.push_back(std::move(network_channel_));
    network_channel_ = std::move(*channel);
    // The watch is started once and outlives page reloads. Its callback reads network_channel_
    // when it fires, not when it is made, and so reaches the latest page.
    if (!network_watch_) {
      auto on_back = [this] {
        if (network_channel_) network_channel_->send(network_back_message());
      };
      network_watch_ = env_.watch_network ? env_.watch_network(on_back) : platform::watch_network(on_back);
    }
    call.reply.resolve(nullptr);
  });

  registry.add("update_download_and_install", [this](bridge::Call call) {
    auto rid = call.required<std::uint32_t>("rid");
    if (!rid) return call.reply.reject(rid.error());
    auto channel = call.channel("onEvent");
    if (!channel) return call.reply.reject(channel.error());
    InstallOverrides overrides;
    auto headers = call.optional<HeaderList>("headers");
    if (!headers) return call.reply.reject(headers.error());
    auto timeout = call.optional<std::uint64_t>("timeout");
    if (!timeout) return call.reply.reject(timeout.error());
    auto restart = call.optional<bool>("restartAfterInstall");
    if (!restart) return call.reply.reject(restart.error());
    // Handed on as optionals, so that apply_overrides can tell a value left out from one given.
    overrides.headers = *headers;
    overrides.timeout_ms = *timeout;
    overrides.restart_after_install = *restart;

    // Looked up before the slot is claimed, so that an invalid id does not block later installs.
    auto offered = call.webview_resources().get_as<OfferedUpdateResource>(*rid);
    if (!offered) return call.reply.reject("The resource id " + std::to_string(*rid) + " is invalid.");
    // The install works on its own copy: the offer stays as it is, whatever happens.
    OfferedUpdate update = apply_overrides(offered->update(), overrides);

    {
      std::lock_guard lock(install_mutex_);
      // A second install is rejected, not joined as a check is. Test and set share one lock, so
      // two calls cannot both pass.
      if (installing_) return call.reply.reject(kInstallUnderWayText);
      installing_ = true;
    }
    env_.run_async([this, call = std::move(call), update = std::move(update),
                    channel = std::move(*channel)]() mutable {
      Result<void> result;
      // An exception leaving a detached thread would end the whole program. Turned into an error,
      // it takes the same way out as other failures, and installing_ is cleared.
      try {
        result = run_install(call, std::move(update), std::move(channel));
      } catch (const std::exception& error) {
        result = fail(error.what());
      }
      {
        // Over before the answer, so the page may install again as soon as it has it.
        std::lock_guard lock(install_mutex_);
        installing_ = false;
      }
      if (!result) return call.reply.reject(to_valid_utf8(result.error()));
      // Reached only when the hand-off returns; one that ends the process on success leaves the
      // page without this answer.
      call.reply.resolve(nullptr);
    });
  });
}

void UpdateComponent::run_check(bridge::Call call, CheckRequest request) {
  // Whatever happens, the check ends here, so that later checks start anew.
  Result<Json> answer = Json(nullptr);
  std::optional<Json> failure;
  try {
    // Success with an empty optional means no update: answer then keeps its null, just as it does
    // for a version that is refused here.
    auto result = check_for_update(settings_, identity_, request, *client_, &validators_);
    if (!result) {
      failure = check_failure_json(std::move(result).take_error());
    } else if (*result && !offer_allowed((*result)->version, refused_versions())) {
      // It did not start here before; a newer one is offered as usual.
    } else if (*result) {
      // Moved into the resource first and read back from there, as the result no longer holds the
      // offer. It is registered once, with the web view of the call that started the check, and
      // joined calls are given the same rid.
      auto resource = std::make_shared<OfferedUpdateResource>(std::move(**result));
      bridge::ResourceId rid = call.webview_resources().add(resource);
      answer = offer_json(rid, resource->update());
    }
  } catch (const std::exception& error) {
    failure = Json(to_valid_utf8(error.what()));
  }
  std::vector<bridge::Reply> joined;
  {
    std::lock_guard lock(check_mutex_);
    // Taking the list and freeing the slot are one locked step: a call that comes before it is in
    // the list, one that comes after starts a new check, and no reply is lost between the two.
    joined = std::move(*joined_checks_);
    joined_checks_.reset();
  }
  joined.push_back(call.reply);
  // Answered outside the lock and after the slot is free, so a page that asks again on getting its
  // answer starts a new check.
  for (const auto& reply : joined) {
    if (failure) reply.reject_with(*failure);
    else reply.settle(answer);
  }
}

Result<void> UpdateComponent::run_install(const bridge::Call& call, OfferedUpdate update,
                                          std::shared_ptr<bridge::Channel> channel) {
  // Chosen once for both the test before the download and the hand-off, so that both judge the
  // same way of installing.
  const InstallRoute route = install_route(identity_.platform.installer_kind);
  // These callbacks and the hand-off below refer to locals of this function, so they may be called
  // only while it runs.
  DownloadProgress progress;
  progress.started = [&](std::optional<std::uint64_t> length) { channel->send(started_message(length)); };
  progress.progress = [&](std::size_t length) { channel->send(progress_message(length)); };
  progress.finished = [&] { channel->send(finished_message()); };
  InstallerHandoff handoff = [&](const OfferedUpdate& verified, std::string_view bytes) -> Result<void> {
    // A hand-off from the environment replaces everything below it, the route and the need for an
    // executable path included.
    if (env_.handoff) return env_.handoff(verified, bytes, call.app(), call.resources(), window_labels_);
    if (!env_.own_executable) return fail("the program's own executable could not be found");
    ProcessExit exit;
    exit.pre_exit_cleanup = [&] { process::run_pre_exit_cleanup(call.app(), call.resources(), window_labels_); };
    exit.spawn = [](const std::filesystem::path& program, const std::vector<std::string>& args) {
      // Let go before the start, not after it, or the new process could find the claim still held.
      platform::let_go_of_instance_claim();  // the updated version takes it
      return platform::spawn_detached(program, args);
    };
    exit.end_process = [](int code) { platform::end_process_now(code); };
    // The watcher leaves its notes in the profile folder; without one, nothing watches.
    if (!profile_.empty())
      exit.start_watch = [this](StartWatchRequest request) {
        // The one field filled in here; the rest of the request comes from the hand-off.
        request.profile = profile_;
        platform::let_go_of_instance_claim();  // the version it starts takes it
        return platform::spawn_self_detached(watch_arguments(request));
      };
    const ShellStart shell_start = [](const InstallerLaunch& launch, const platform::HeldFile& installer) {
      return platform::open_with_shell(launch.program, launch.parameters(), &installer);
    };
    return hand_off_installed(route, verified, bytes, *env_.own_executable, exit, system_package_host(),
                              shell_start);
  };
  // A copy that could not put the update in place fails before the download.
  Result<void> result = check_before_download(route, env_.own_executable, update.product_name,
                                              [](const auto& folder) { return platform::folder_is_writable(folder); },
                                              system_package_host());
  // A failed test is returned as it is, before any progress message has been sent.
  if (result) result = download_and_install(update, *client_, progress, handoff);
  // The channel ends with the call: its end envelope goes before the answer.
  channel.reset();
  return result;
}

}  // namespace velmoran::updater

namespace velmoran {

// Built with an empty environment, so the identity, hand-off, worker threads and network watch are
// the program's own.
std::unique_ptr<Component> make_update_component() { return std::make_unique<updater::UpdateComponent>(); }

}  // namespace velmoran
