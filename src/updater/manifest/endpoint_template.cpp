/*
 * Fills the placeholders of an update endpoint's URL with the running program's version, target,
 * architecture and installer kind. Only the version is percent-encoded; the other values go in as
 * they are.
 */
#include "updater/manifest/endpoint_template.h"

#include <utility>

namespace velmoran::updater {
namespace {

// Searching resumes after the inserted text, so a value that contains its own placeholder cannot
// loop forever. An empty search text would match at each position, so callers must pass a
// non-empty one.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string encode_version_for_url(std::string_view version) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : version) {
    // A plain char may be negative for bytes above 0x7f, which would break both the range test and
    // the table index below.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f || c == '+') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string fill_endpoint_template(std::string url, const TemplateValues& values) {
  const std::string version = encode_version_for_url(values.current_version);
  const std::string kind = values.installer_kind.value_or("unknown");
  // The pairs hold views, not copies, so version and kind are named locals that outlive the loop.
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", version}, {"%7B%7Btarget%7D%7D", values.target},
      {"%7B%7Barch%7D%7D", values.arch},        {"%7B%7Bbundle_type%7D%7D", kind},
      {"{{current_version}}", version},         {"{{target}}", values.target},
      {"{{arch}}", values.arch},                {"{{bundle_type}}", kind},
  };
  for (const auto& [from, to] : replacements) replace_all(url, from, to);
  return url;
}

}  // namespace velmoran::updater
