#include "release/package_tools.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "release/installed_state.h"

namespace velmoran::install_helper {
namespace {

constexpr std::size_t kLastLineLimit = 300;

struct InstallTool {
  const char* path;
  std::vector<std::string> args_before_package;
};

// Each tool resolves the package's new dependencies from the configured
// repositories. apt-get waits a while for another package run to finish rather than
// failing at once, and never removes another package to make room.
const std::vector<InstallTool>& install_tools(PackageFormat format) {
  static const std::vector<InstallTool> deb = {
      {"/usr/bin/apt-get", {"install", "--yes", "--no-remove", "-o", "DPkg::Lock::Timeout=120"}},
  };
  static const std::vector<InstallTool> rpm = {
      {"/usr/bin/dnf", {"install", "--assumeyes"}},
      {"/usr/bin/zypper", {"--non-interactive", "install", "--allow-unsigned-rpm"}},
      {"/usr/bin/yum", {"install", "--assumeyes"}},
  };
  return format == PackageFormat::Deb ? deb : rpm;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string status_text(const std::string& tool, const platform::ProcessOutcome& outcome) {
  if (outcome.exit_code) return tool + " ended with exit status " + std::to_string(*outcome.exit_code);
  if (outcome.signal) {
    std::string text = tool + " was ended by signal " + std::to_string(*outcome.signal);
    if (auto name = platform::signal_name(*outcome.signal)) text += " (" + *name + ")";
    return text;
  }
  return tool + " ended without an exit status";
}

Error tool_failure(const std::string& program, const platform::ProcessOutcome& outcome) {
  std::string text = status_text(tool_name(program), outcome);
  if (auto line = last_output_line(outcome.output); !line.empty()) text += ": " + line;
  return fail(text);
}

}  // namespace

std::string tool_name(const std::string& program) {
  const auto slash = program.rfind('/');
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

namespace {

// One identifier list (the part after "-" or "+"), written as the package tools
// order it; empty when a numeric identifier has a leading zero, which they ignore.
std::string package_identifiers(std::string_view identifiers) {
  std::string out;
  while (true) {
    const auto dot = identifiers.find('.');
    const auto identifier = identifiers.substr(0, dot);
    const bool numeric = identifier.find_first_not_of("0123456789") == std::string_view::npos;
    if (numeric && identifier.size() > 1 && identifier[0] == '0') return {};
    if (numeric) {
      out += identifier;
    } else {
      for (char c : identifier) {
        if (c == '-') out += 'A';
        else if (c >= '0' && c <= '9') out += static_cast<char>('B' + (c - '0'));
        else if (c >= 'A' && c <= 'Z') out.append(1, 'L').append(1, c);
        else out += c;
      }
      out += '~';
    }
    if (dot == std::string_view::npos) return out;
    out += '.';
    identifiers.remove_prefix(dot + 1);
  }
}

}  // namespace

// The same text cmake/DebianVersion.cmake gives the package when it is built: "~"
// before a pre-release, "+" before build metadata, each alphanumeric identifier
// spelled in letters and closed by "~" so that the package tools keep its order.
std::optional<std::string> package_version_of(std::string_view version) {
  const auto build = version.find('+');
  const auto release_end = std::min(version.find('-'), build);
  std::string out(version.substr(0, release_end));
  if (release_end < build) {
    auto identifiers = package_identifiers(version.substr(release_end + 1, build - release_end - 1));
    if (identifiers.empty()) return std::nullopt;
    out.append(1, '~').append(identifiers);
  }
  if (build != std::string_view::npos) {
    auto identifiers = package_identifiers(version.substr(build + 1));
    if (identifiers.empty()) return std::nullopt;
    out.append(1, '+').append(identifiers);
  }
  return out;
}

bool is_plain_version_text(std::string_view text) {
  if (text.empty() || text.size() > 256) return false;
  for (char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                       c == '~' || c == '+' || c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

ToolCall package_fields_call(PackageFormat format, const std::string& package) {
  if (format == PackageFormat::Deb)
    return {"/usr/bin/dpkg-deb", {"--show", "--showformat=${Package}\\t${Version}\\n", package}};
  return {"/usr/bin/rpm", {"--query", "--package", "--queryformat", "%{NAME}\\t%{VERSION}\\n", package}};
}

Result<PackageFields> read_package_fields(std::string_view output) {
  const auto lines = lines_of(output);
  const auto tab = lines.size() == 1 ? lines[0].find('\t') : std::string_view::npos;
  if (tab == std::string_view::npos || lines[0].find('\t', tab + 1) != std::string_view::npos)
    return fail("the package's name and version could not be read");
  PackageFields fields{std::string(lines[0].substr(0, tab)), std::string(lines[0].substr(tab + 1))};
  if (fields.name.empty() || fields.version.empty()) return fail("the package's name and version could not be read");
  return fields;
}

ToolCall installed_version_call(PackageFormat format, const std::string& name) {
  if (format == PackageFormat::Deb)
    return {"/usr/bin/dpkg-query",
            {"--show", "--showformat=${db:Status-Status}\\t${Version}\\t${Config-Version}\\n", name}};
  return {"/usr/bin/rpm", {"--query", "--queryformat", "installed\\t%{VERSION}\\t\\n", name}};
}

Result<std::vector<std::string>> read_installed_versions(PackageFormat format,
                                                         const platform::ProcessOutcome& outcome) {
  // Both tools end with 1 for a package they have never heard of.
  if (outcome.exit_code == 1) return std::vector<std::string>{};
  if (outcome.exit_code != 0) return tool_failure(format == PackageFormat::Deb ? "dpkg-query" : "rpm", outcome);
  return versions_to_compare(outcome.output);
}

ToolCall older_call(PackageFormat format, const std::string& candidate, const std::string& installed) {
  if (format == PackageFormat::Deb) return {"/usr/bin/dpkg", {"--compare-versions", candidate, "lt", installed}};
  // Both texts are version texts (is_plain_version_text, is_debian_version_text): no
  // quote can end the expression's strings.
  return {"/usr/bin/rpm", {"--eval", "%{lua:print(rpm.vercmp('" + candidate + "', '" + installed + "'))}"}};
}

Result<bool> read_older(PackageFormat format, const platform::ProcessOutcome& outcome) {
  if (format == PackageFormat::Deb) {
    // dpkg --compare-versions answers with its exit status: 0 true, 1 false.
    if (outcome.exit_code == 0) return true;
    if (outcome.exit_code == 1) return false;
    return tool_failure("dpkg", outcome);
  }
  if (outcome.exit_code != 0) return tool_failure("rpm", outcome);
  const auto answer = last_output_line(outcome.output);
  if (answer == "-1") return true;
  if (answer == "0" || answer == "1") return false;
  return fail("the versions could not be compared");
}

std::vector<std::string> install_tool_paths(PackageFormat format) {
  std::vector<std::string> paths;
  for (const auto& tool : install_tools(format)) paths.push_back(tool.path);
  return paths;
}

std::string no_install_tool_text(PackageFormat format) {
  const auto& tools = install_tools(format);
  std::string names;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (i) names += i + 1 == tools.size() ? " or " : ", ";
    names += tool_name(tools[i].path);
  }
  return "no package tool was found (" + names + "): install the update with your package manager";
}

Result<ToolCall> install_call(PackageFormat format, const std::string& package,
                              const std::function<bool(const std::string&)>& available) {
  for (const auto& tool : install_tools(format)) {
    if (!available(tool.path)) continue;
    ToolCall call{tool.path, tool.args_before_package};
    call.args.push_back(package);
    return call;
  }
  return fail(no_install_tool_text(format));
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

Result<void> tool_verdict(const ToolCall& call, const platform::ProcessOutcome& outcome) {
  if (outcome.exit_code == 0) return {};
  return tool_failure(call.program, outcome);
}

}  // namespace velmoran::install_helper
