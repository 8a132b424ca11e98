#pragma once
// The system's package tools as the update's installer runs them, and what their
// answers mean: every command an argument vector with an absolute program path,
// every answer read strictly. Nothing here touches the system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <functional>

#include "lib/result.h"
#include "platform/run_process.h"

namespace velmoran::install_helper {

enum class PackageFormat { Deb, Rpm };

struct ToolCall {
  std::string program;            // an absolute path
  std::vector<std::string> args;  // without argv[0]
};

// The version a package of the release `version` (a semantic version) carries,
// written so that the package tools order any two as the update client does:
// 0.2.0-rc.1 is 0.2.0~rc~.1. None for a build identifier with a leading zero,
// which no package of ours can carry.
std::optional<std::string> package_version_of(std::string_view version);

// A package's own name and version, as its control fields (or header) say.
struct PackageFields {
  std::string name;
  std::string version;
};
ToolCall package_fields_call(PackageFormat format, const std::string& package);
// The call's output: one line, the name and the version separated by a tab.
Result<PackageFields> read_package_fields(std::string_view output);

// The installed versions of the package `name` that an update must not be older
// than (see versions_to_compare); none when it is not on the system.
ToolCall installed_version_call(PackageFormat format, const std::string& name);
Result<std::vector<std::string>> read_installed_versions(PackageFormat format,
                                                         const platform::ProcessOutcome& outcome);

// Whether `candidate` is older than `installed`, in the package tool's own order.
ToolCall older_call(PackageFormat format, const std::string& candidate, const std::string& installed);
Result<bool> read_older(PackageFormat format, const platform::ProcessOutcome& outcome);

// Version texts that may be handed to the tools: letters, digits and . ~ + - _ only.
bool is_plain_version_text(std::string_view text);

// The tools that install a package file with any dependencies it newly needs, in
// order of preference: apt-get for a Debian package; dnf, zypper or yum for an RPM.
std::vector<std::string> install_tool_paths(PackageFormat format);

// The text when none of them is there.
std::string no_install_tool_text(PackageFormat format);

// The install command for the package file `package` (an absolute path) with the
// first tool that `available` finds.
Result<ToolCall> install_call(PackageFormat format, const std::string& package,
                              const std::function<bool(const std::string&)>& available);

// The last line of a tool's output that is not blank, trimmed and cut to a
// readable length.
std::string last_output_line(std::string_view output);

// What the end of a tool means: nothing when it succeeded; else its exit status
// (or the signal) and its last line of output.
Result<void> tool_verdict(const ToolCall& call, const platform::ProcessOutcome& outcome);

// The tool's name: the last part of its path.
std::string tool_name(const std::string& program);

}  // namespace velmoran::install_helper
