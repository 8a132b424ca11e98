/*
 * Takes one update from its request to the package tool: it copies the package from the input into
 * a fresh folder, verifies the signature over that copy, compares the package's name and version
 * with what was asked for and what is installed, and only then installs it. A step that fails
 * returns its HelperEnding at once, and the staging folder's destructor removes the copy on the
 * way out. A noted stop signal ends the run between steps, up to the start of the install tool.
 */
#include "install_helper/install_helper.h"

#include "install_helper/own_session.h"
#include "install_helper/package_input.h"
#include "install_helper/staging_folder.h"
#include "release/helper_request.h"
#include "release/signature_check.h"

namespace velmoran::install_helper {
namespace {

// The download limit of the program, which sends no more.
constexpr std::size_t kPackageLimit = 1024ull * 1024 * 1024;

// The tools see nothing of the user's environment.
const std::vector<std::string>& tool_environment() {
  static const std::vector<std::string> environment = {
      "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
      "LC_ALL=C",
      "DEBIAN_FRONTEND=noninteractive",
  };
  return environment;
}

HelperEnding refused(const std::string& why) { return {kRefused, "the update was refused: " + why}; }

// The run ends here, between two steps, when a signal asked it to stop.
std::optional<HelperEnding> stopped() {
  if (const int signal = stop_request()) return HelperEnding{kNotStaged, stop_text(signal), signal};
  return std::nullopt;
}

// Runs a tool and reads its answer; a tool that cannot run is a refusal too: nothing
// is installed without every check.
template <class Read>
auto ask(const HelperSystem& system, const ToolCall& call, Read read) -> decltype(read(platform::ProcessOutcome{})) {
  // The result has the type `read` returns, so a tool that could not start and an answer that was
  // turned down reach the caller as the same kind of error.
  auto outcome = system.run(call);
  if (!outcome) return fail(tool_name(call.program) + " could not be started: " + outcome.error());
  return read(*outcome);
}

// The package's own fields and the installed versions, read from root's copy.
std::optional<HelperEnding> check_package(const HelperRequest& request, const std::string& copy,
                                          const HelperSettings& settings, const HelperSystem& system) {
  const auto format = settings.format;
  const auto fields_call = package_fields_call(format, copy);
  auto fields = ask(system, fields_call, [&](const platform::ProcessOutcome& outcome) -> Result<PackageFields> {
    // The tool's verdict comes first: output of a failed run is not parsed for fields.
    if (auto read = tool_verdict(fields_call, outcome); !read) return std::move(read).take_error();
    return read_package_fields(outcome.output);
  });
  // Looked at before the answer, so that a signal noted while the tool ran is reported as a stop
  // and not as a refused package.
  if (auto stop = stopped()) return stop;
  if (!fields) return refused(fields.error());
  if (fields->name != settings.package_name)
    return refused("the package is " + fields->name + ", not " + settings.package_name);
  const std::string& wanted = request.package_version;
  // Compared as text, not by version order: 1.2.0 and 1.2.0-1 do not match.
  if (fields->version != wanted)
    return refused("the package holds version " + fields->version + ", not " + wanted);

  auto installed = ask(system, installed_version_call(format, settings.package_name),
                       [&](const platform::ProcessOutcome& outcome) { return read_installed_versions(format, outcome); });
  if (auto stop = stopped()) return stop;
  if (!installed) return refused(installed.error());
  // The wanted version must not be older than a single one of them: with 1.4 and 1.6 installed,
  // 1.5 passes the first round and is refused in the second. An empty list passes.
  for (const auto& version : *installed) {
    auto older = ask(system, older_call(format, wanted, version),
                     [&](const platform::ProcessOutcome& outcome) { return read_older(format, outcome); });
    if (auto stop = stopped()) return stop;
    if (!older) return refused(older.error());
    if (*older) return refused("version " + wanted + " is older than the installed " + version);
  }
  return std::nullopt;
}

}  // namespace

HelperSystem system_helper() {
  HelperSystem system;
  system.available = [](const std::string& path) { return platform::is_executable_file(path); };
  system.run = [](const ToolCall& call) {
    platform::RunOptions options;
    options.environment = tool_environment();
    options.new_session = true;
    return platform::run_to_completion(call.program, call.args, options);
  };
  return system;
}

HelperEnding run_install_helper(const std::vector<std::string>& args, const HelperSettings& settings,
                                const HelperSystem& system) {
  // Comes before the arguments are read, so even a run with a bad command line clears what an
  // earlier one left.
  remove_stale_staging(settings.staging);
  auto request = read_request(args);
  if (!request) return {kBadCommandLine, request.error()};

  // Root's own copy, written as it arrives: what is checked is what is installed.
  auto folder = StagingFolder::make(settings.staging);
  if (!folder) return {kNotStaged, "the update could not be copied: " + folder.error()};
  const std::string name = settings.format == PackageFormat::Deb ? "update.deb" : "update.rpm";
  // The file is created by `name` through the folder's descriptor, while the tools are given this
  // path to it.
  const auto copy = (folder->path() / name).string();
  {
    // The mapping lives only in this block: it is unmapped after the signature check, before the
    // package tools open the copy by its path.
    auto package = receive_package(system.package_input, folder->fd(), name,
                                   {kPackageLimit, "the package is larger than 1 GiB", settings.read_deadline});
    // Must precede the error check: an interrupted copy also fails with the stop text, but
    // returning that error would leave the ending's signal at 0 and the status unchanged by the
    // stop.
    if (auto stop = stopped()) return *stop;
    if (!package) return {kNotStaged, package.error()};
    updater::SignatureCheck signature{settings.pubkey, request->signature, request->version, true};
    if (auto verified = updater::verify_update_signature(package->bytes(), signature); !verified)
      return refused(verified.error());
  }

  if (auto refusal = check_package(*request, copy, settings, system)) return *refusal;

  auto install = install_call(settings.format, copy, system.available);
  if (!install) return {kToolFailed, install.error()};
  // The last point where a stop ends the run. Once the tool has run, its result is reported even
  // if a signal was noted meanwhile, because the stop text says that nothing was installed.
  if (auto stop = stopped()) return *stop;
  auto outcome = system.run(*install);
  if (!outcome) return {kToolFailed, tool_name(install->program) + " could not be started: " + outcome.error()};
  if (auto verdict = tool_verdict(*install, *outcome); !verdict) return {kToolFailed, verdict.error()};
  return {kInstalled, ""};
}

}  // namespace velmoran::install_helper
