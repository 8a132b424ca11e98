#include "platform/fail_fast.h"

namespace velmoran::platform {

std::string fail_fast_text(std::string_view message, std::source_location where) {
  std::string text(message);
  text += "\n  at ";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += '\n';
  return text;
}

}  // namespace velmoran::platform
