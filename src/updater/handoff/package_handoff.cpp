#include "updater/handoff/package_handoff.h"

#include <csignal>
#include <cstring>

#include "platform/private_files.h"
#include "updater/handoff/windows_installer.h"

namespace velmoran::updater {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

constexpr std::size_t kLastLineLimit = 300;

struct ToolChoice {
  const char* path;
  std::vector<std::string> args_before_package;
};

// Each tool resolves the package's new dependencies from the configured
// repositories. apt-get waits a while for another package run to finish rather than
// failing at once, and never removes another package to make room.
const std::vector<ToolChoice>& tools_for(PackageFormat format) {
  static const std::vector<ToolChoice> deb = {
      {"/usr/bin/apt-get", {"install", "--yes", "--no-remove", "-o", "DPkg::Lock::Timeout=120"}},
  };
  static const std::vector<ToolChoice> rpm = {
      {"/usr/bin/dnf", {"install", "--assumeyes"}},
      {"/usr/bin/zypper", {"--non-interactive", "install", "--allow-unsigned-rpm"}},
      {"/usr/bin/yum", {"install", "--assumeyes"}},
  };
  return format == PackageFormat::Deb ? deb : rpm;
}

std::string tool_names(const std::vector<ToolChoice>& tools) {
  std::string out;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (i) out += i + 1 == tools.size() ? " or " : ", ";
    out += std::filesystem::path(tools[i].path).filename().string();
  }
  return out;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

Result<void> recognise_package(PackageFormat format, std::string_view bytes) {
  using namespace std::string_view_literals;
  const bool known = format == PackageFormat::Deb ? starts_with(bytes, "!<arch>\ndebian-binary"sv)
                                                  : starts_with(bytes, "\xED\xAB\xEE\xDB"sv);
  if (!known) return fail(kInvalidFormatText);
  return {};
}

Result<PackageToolCommand> package_install_command(PackageFormat format, const std::string& package, bool as_root,
                                                   const std::function<bool(const std::string&)>& available) {
  const auto& tools = tools_for(format);
  const ToolChoice* chosen = nullptr;
  for (const auto& tool : tools) {
    if (available(tool.path)) {
      chosen = &tool;
      break;
    }
  }
  if (!chosen)
    return fail("no package tool was found (" + tool_names(tools) + "): install the update with your package manager");
  if (!as_root && !available(kPkexec))
    return fail("pkexec is not installed, so the update cannot ask for the administrator's password: "
                "install pkexec, or install the update with your package manager");

  PackageToolCommand command;
  command.tool = std::filesystem::path(chosen->path).filename().string();
  std::vector<std::string> args = chosen->args_before_package;
  args.push_back(package);
  if (as_root) {
    command.program = chosen->path;
    command.args = std::move(args);
  } else {
    command.program = kPkexec;
    command.through_pkexec = true;
    command.args.push_back(chosen->path);
    command.args.insert(command.args.end(), args.begin(), args.end());
  }
  return command;
}

std::string last_output_line(std::string_view output) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t end = output.size();
  while (end > 0 && blank(output[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && output[start - 1] != '\n' && output[start - 1] != '\r') --start;
  while (start < end && blank(output[start])) ++start;
  std::string line(output.substr(start, end - start));
  if (line.size() > kLastLineLimit) line = line.substr(0, kLastLineLimit) + "…";
  return line;
}

Result<void> package_tool_verdict(const PackageToolCommand& command, const platform::ProcessOutcome& outcome) {
  if (outcome.exit_code == 0) return {};
  // pkexec's own endings: 126 when the password prompt was dismissed, 127 when
  // the user is not allowed (or could not be asked).
  if (command.through_pkexec && outcome.exit_code == 126) return fail(kCancelledText);
  std::string text;
  if (command.through_pkexec && outcome.exit_code == 127) {
    text = "pkexec ended with exit status 127 (not authorised)";
  } else if (outcome.exit_code) {
    text = command.tool + " ended with exit status " + std::to_string(*outcome.exit_code);
  } else if (outcome.signal) {
    text = command.tool + " was ended by signal " + std::to_string(*outcome.signal);
    if (const char* name = sigabbrev_np(*outcome.signal)) text += std::string(" (SIG") + name + ")";
  } else {
    text = command.tool + " ended without an exit status";
  }
  if (auto line = last_output_line(outcome.output); !line.empty()) text += ": " + line;
  return fail(text);
}

PackageHost system_package_host() {
  PackageHost host;
  host.running_as_root = platform::running_as_root();
  host.available = [](const std::string& path) { return platform::is_executable_file(path); };
  host.run_tool = [](const std::string& program, const std::vector<std::string>& args) {
    return platform::run_to_completion(program, args);
  };
  return host;
}

Result<void> hand_off_package(PackageFormat format, const OfferedUpdate& update, std::string_view bytes,
                              const std::filesystem::path& executable, const PackageHost& host,
                              const ProcessExit& exit) {
  if (auto known = recognise_package(format, bytes); !known) return known;
  auto folder = platform::make_private_temp_dir(updater_folder_prefix(update.product_name, update.version));
  if (!folder) return std::move(folder).take_error();
  const auto package =
      *folder / installer_file_name(update.product_name, update.version, format == PackageFormat::Deb ? ".deb" : ".rpm");
  auto command = package_install_command(format, package.string(), host.running_as_root, host.available);
  if (!command) {
    remove_quietly(*folder);
    return std::move(command).take_error();
  }
  // Only the tool reads it, and only after it has been written and flushed whole.
  if (auto written = platform::write_new_file(package, bytes, 0600); !written) {
    remove_quietly(*folder);
    return written;
  }
  auto outcome = host.run_tool(command->program, command->args);
  // The tool has read the package (or never will): the copy goes now.
  remove_quietly(*folder);
  if (!outcome) return fail(std::filesystem::path(command->program).filename().string() +
                            " could not be started: " + outcome.error());
  if (auto verdict = package_tool_verdict(*command, *outcome); !verdict) return verdict;

  if (exit.pre_exit_cleanup) exit.pre_exit_cleanup();
  // The new version runs as this user: this process never had more rights. A start
  // that fails goes unreported: the update is installed and the next start runs it.
  if (update.restart_after_install && exit.spawn) (void)exit.spawn(executable, update.program_args);
  exit.end_process(0);
  return {};
}

}  // namespace velmoran::updater
