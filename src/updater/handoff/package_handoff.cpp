/*
 * Installs a deb or rpm update by running a separate installer process and feeding it the package
 * bytes. hand_off_package recognises the format, checks the tools, builds the command, runs it and
 * judges its end with installer_verdict. A failure in one of these steps returns before cleanup,
 * so the program runs on. The system is reached through PackageHost, which system_package_host
 * fills with the real calls.
 */
#include "updater/handoff/package_handoff.h"

#include "config/build_settings.h"
#include "release/helper_request.h"
#include "updater/handoff/windows_installer.h"

namespace velmoran::updater {
namespace {

// substr stops at the end of the bytes, so a download shorter than the prefix, even an empty one,
// compares unequal.
bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Without output the text stays as it is; with a last line "denied", "failed" becomes "failed:
// denied".
std::string with_last_line(std::string text, const platform::ProcessOutcome& outcome) {
  if (auto line = install_helper::last_output_line(outcome.output); !line.empty()) text += ": " + line;
  return text;
}

}  // namespace

Result<void> recognise_package(PackageFormat format, std::string_view bytes) {
  using namespace std::string_view_literals;
  const bool known = format == PackageFormat::Deb ? starts_with(bytes, "!<arch>\ndebian-binary"sv)
                                                  : starts_with(bytes, "\xED\xAB\xEE\xDB"sv);
  if (!known) return fail(kInvalidFormatText);
  return {};
}

PackageHost system_package_host() {
  PackageHost host;
  host.running_as_root = platform::running_as_root();
  host.installer = build::kInstallHelper;
  host.available = [](const std::string& path) { return platform::is_executable_file(path); };
  host.run_installer = [](const std::string& program, const std::vector<std::string>& args, std::string_view input) {
    platform::RunOptions options;
    options.input = input;
    return platform::run_to_completion(program, args, options);
  };
  return host;
}

// The first missing piece ends the check: the installer, then pkexec unless running as root, then
// the package tool, where one of the listed paths is enough.
Result<void> check_package_tools(PackageFormat format, const PackageHost& host) {
  if (!host.available(host.installer))
    return fail("the update's installer " + host.installer +
                " is missing: reinstall Velmoran, or install the update with your package manager");
  if (!host.running_as_root && !host.available(kPkexec))
    return fail("pkexec is not installed, so the update cannot ask for the administrator's password: "
                "install pkexec, or install the update with your package manager");
  bool tool = false;
  for (const auto& path : install_helper::install_tool_paths(format)) tool = tool || host.available(path);
  if (!tool) return fail(install_helper::no_install_tool_text(format));
  return {};
}

// pkexec takes the program to run as its first argument, so the installer's path moves into args:
// {installer, version, signature} instead of {version, signature}.
InstallerCommand installer_command(const PackageHost& host, const std::string& version, const std::string& signature) {
  if (host.running_as_root) return {host.installer, {version, signature}, false};
  return {kPkexec, {host.installer, version, signature}, true};
}

// An empty exit_code is unequal to 0, so it is no success; it also skips the status tests and ends
// in tool_verdict.
Result<void> installer_verdict(const InstallerCommand& command, const platform::ProcessOutcome& outcome) {
  if (outcome.exit_code == 0) return {};
  // pkexec's own endings: 126 when the password prompt was dismissed, 127 when
  // the user is not allowed (or could not be asked).
  if (command.through_pkexec && outcome.exit_code == 126) return fail(kCancelledText);
  if (command.through_pkexec && outcome.exit_code == 127)
    return fail(with_last_line("pkexec ended with exit status 127 (not authorised)", outcome));
  const std::string name = install_helper::kHelperName;
  if (outcome.exit_code && install_helper::is_helper_status(*outcome.exit_code)) {
    // The installer's last line is the whole story.
    auto line = install_helper::last_output_line(outcome.output);
    if (!line.empty()) return fail(line);
  }
  // Reached when the status is not one of the installer's own, or when it left no last line to
  // show; the general verdict is then given under the installer's name.
  install_helper::ToolCall call{name, {}};
  return install_helper::tool_verdict(call, outcome);
}

Result<void> hand_off_package(PackageFormat format, const OfferedUpdate& update, std::string_view bytes,
                              const std::filesystem::path& executable, const PackageHost& host,
                              const ProcessExit& exit) {
  if (auto known = recognise_package(format, bytes); !known) return known;
  // Asked again even if check_before_download passed, since the tools can disappear while the
  // download runs.
  if (auto ready = check_package_tools(format, host); !ready) return ready;
  const auto command = installer_command(host, update.version, update.signature);
  auto outcome = host.run_installer(command.program, command.args, bytes);
  if (!outcome)
    return fail(install_helper::tool_name(command.program) + " could not be started: " + outcome.error());
  if (auto verdict = installer_verdict(command, *outcome); !verdict) return verdict;

  if (exit.pre_exit_cleanup) exit.pre_exit_cleanup();
  // The new version runs as this user: this process never had more rights. It is
  // watched through its first start; a package is not rolled back, so one that
  // does not start is only reported.
  if (update.restart_after_install) start_new_version(update, executable, std::nullopt, exit);
  exit.end_process(0);
  return {};
}

}  // namespace velmoran::updater
