#include "process/process_component.h"

#include "bridge/command.h"
#include "config/build_settings.h"
#include "context/built_in_context.h"
#include "platform/instance_lock.h"
#include "platform/process_identity.h"
#include "platform/spawn.h"
#include "process/pre_exit_cleanup.h"

namespace velmoran::process {

ProcessComponent::ProcessComponent(ProcessEnvironment environment) : env_(std::move(environment)) {
  if (!env_.own_executable)
    env_.own_executable = []() -> Result<std::filesystem::path> {
      // An AppImage starts again as a whole; its inner executable goes with its image.
      if (std::string_view(build::kInstallerKind) == "appimage") {
        if (auto image = platform::appimage_file()) return *image;
      }
      return platform::own_executable_path();
    };
  if (!env_.program_arguments) env_.program_arguments = [] { return platform::program_arguments(); };
  if (!env_.spawn)
    env_.spawn = [](const std::filesystem::path& program, const std::vector<std::string>& args) {
      platform::let_go_of_instance_claim();  // the new instance takes it
      return platform::spawn_detached(program, args);
    };
  if (!env_.end_process) env_.end_process = [](int code) { platform::end_process_now(code); };
}

Result<void> ProcessComponent::initialize(const BuiltInContext& context) {
  window_labels_ = {context.config->window.label};
  // The executable's path is found while the file there is still the one running
  // (an update may replace it later).
  if (auto path = env_.own_executable()) executable_ = *path;
  arguments_ = env_.program_arguments();
  arguments_known_ = true;
  return {};
}

void ProcessComponent::relaunch() {
  // Normally initialize has stored both values; these fallbacks cover a relaunch without it, or a
  // path lookup that failed then.
  if (!executable_) {
    if (auto path = env_.own_executable()) executable_ = *path;
  }
  if (!arguments_known_) {
    arguments_ = env_.program_arguments();
    arguments_known_ = true;
  }
  // Without a path nothing is started, but the process still ends.
  if (executable_) (void)env_.spawn(*executable_, arguments_);
  env_.end_process(0);
}

void ProcessComponent::register_commands(bridge::CommandRegistry& registry) {
  bridge::ResourceTables* tables = &registry.resources();
  registry.when_running([this, tables](AppControl& app) {
    app.on_loop_exit([this, tables](int) {
      if (!restart_mark_.load()) return;
      tables->clear_all();
      relaunch();
    });
  });

  registry.add("process_restart", [this](bridge::Call call) {
    // Set before the request, because the loop may end and its hook read the mark before
    // request_exit has even returned here.
    restart_mark_.store(true);
    if (call.app().request_exit(kRestartCode)) return call.reply.resolve(nullptr);
    // The loop is already gone: clean up and start again from here, unanswered.
    run_pre_exit_cleanup(call.app(), call.resources(), window_labels_);
    relaunch();
  });

  registry.add("process_exit", [this](bridge::Call call) {
    // A code that cannot be read rejects the call, and the program keeps running.
    auto code = call.required<std::int32_t>("code");
    if (!code) return call.reply.reject(code.error());
    if (call.app().request_exit(*code)) return call.reply.resolve(nullptr);
    run_pre_exit_cleanup(call.app(), call.resources(), window_labels_);
    env_.end_process(*code);
  });
}

}  // namespace velmoran::process

namespace velmoran {

std::unique_ptr<Component> make_process_component() { return std::make_unique<process::ProcessComponent>(); }

}  // namespace velmoran
