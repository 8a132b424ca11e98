#include "shell/launch_token.h"

#include <glib.h>

namespace velmoran::shell {
namespace {

// A token is printable text of a sane length: it goes into window properties
// and compositor requests as it is.
bool usable(std::optional<std::string_view> token) {
  if (!token || token->empty() || token->size() > 1024) return false;
  if (!g_utf8_validate(token->data(), static_cast<gssize>(token->size()), nullptr)) return false;
  for (const char c : *token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string launch_token(std::optional<std::string_view> activation_token, std::optional<std::string_view> startup_id) {
  if (usable(activation_token)) return std::string(*activation_token);
  if (usable(startup_id)) return std::string(*startup_id);
  return {};
}

}  // namespace velmoran::shell
