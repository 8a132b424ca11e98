#pragma once
// An update that a check found and offered: everything the install needs, so the
// install can work on its own copy while the page holds the offer's resource id.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/transfer/http_client.h"
#include "updater/offer/update_settings.h"

namespace velmoran::updater {

struct OfferedUpdate {
  std::string current_version;      // canonical text
  std::string version;              // the offered version, canonical text
  std::optional<std::string> date;  // RFC 3339 text
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;            // base64 of the minisign signature file
  // The manifest's own fields as read (the page's `rawJson`), shared by the offer's
  // copies. Fields the manifest does not define are not kept.
  std::shared_ptr<const nlohmann::ordered_json> manifest_fields;

  // Request settings of the check, reused by the download.
  HeaderList headers;
  std::optional<std::string> proxy;
  std::optional<std::uint64_t> timeout_ms;  // none from a check; an install may pass one

  bool restart_after_install = true;

  // The settings the install needs.
  InstallerMode install_mode = InstallerMode::Passive;
  std::vector<std::string> installer_args;
  std::string pubkey;
  bool require_signed_version = false;

  std::string product_name;
  std::vector<std::string> program_args;
};

}  // namespace velmoran::updater
