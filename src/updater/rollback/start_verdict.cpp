#include "updater/rollback/start_verdict.h"

#include <algorithm>

#include "lib/json.h"

namespace velmoran::updater {

AfterStart after_start(StartOutcome outcome, bool previous_kept) {
  AfterStart after;
  if (outcome == StartOutcome::Healthy || outcome == StartOutcome::Quit) {
    after.remove_kept_copy = previous_kept;
    return after;
  }
  after.stop_new = outcome == StartOutcome::Hung;
  after.restore_previous = previous_kept;
  after.refuse_version = true;
  return after;
}

std::string start_failure_text(std::string_view product, std::string_view failed_version,
                               std::optional<std::string_view> restored_version) {
  std::string text = std::string(product) + " " + std::string(failed_version) + " did not start";
  if (restored_version) text += "; " + std::string(*restored_version) + " was restored";
  return text;
}

bool offer_allowed(std::string_view version, const std::vector<std::string>& refused) {
  return std::find(refused.begin(), refused.end(), version) == refused.end();
}

std::string start_failure_json(const StartFailure& failure) {
  nlohmann::json out = nlohmann::json::object();
  out["version"] = failure.version;
  out["restored"] = failure.restored ? nlohmann::json(*failure.restored) : nlohmann::json(nullptr);
  out["message"] = failure.message;
  return out.dump();
}

std::optional<StartFailure> parse_start_failure(std::string_view text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto version = doc.find("version");
  auto message = doc.find("message");
  auto restored = doc.find("restored");
  if (version == doc.end() || !version->is_string() || message == doc.end() || !message->is_string())
    return std::nullopt;
  StartFailure failure;
  failure.version = version->get<std::string>();
  failure.message = message->get<std::string>();
  if (restored != doc.end() && restored->is_string()) failure.restored = restored->get<std::string>();
  else if (restored != doc.end() && !restored->is_null()) return std::nullopt;
  return failure;
}

std::string refused_versions_json(const std::vector<std::string>& versions) { return nlohmann::json(versions).dump(); }

std::vector<std::string> parse_refused_versions(std::string_view text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> versions;
  if (!doc.is_array()) return versions;
  for (const auto& item : doc)
    if (item.is_string()) versions.push_back(item.get<std::string>());
  return versions;
}

std::vector<std::string> with_refused(std::vector<std::string> versions, const std::string& version) {
  if (offer_allowed(version, versions)) versions.push_back(version);
  return versions;
}

}  // namespace velmoran::updater
