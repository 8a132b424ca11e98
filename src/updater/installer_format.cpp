/*
 * Tells the format of a downloaded update from its first bytes alone, with one entry point for
 * Windows and one for Linux. A download that matches no known signature fails with the same text
 * on both.
 */
#include "updater/installer_format.h"

namespace velmoran::updater {
namespace {

// substr clamps to the length of the input, so a download shorter than the signature, even an
// empty one, compares unequal instead of being read past its end.
bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool is_zip(std::string_view bytes) {
  using namespace std::string_view_literals;
  return starts_with(bytes, "PK\x03\x04"sv) || starts_with(bytes, "PK\x05\x06"sv) ||
         starts_with(bytes, "PK\x07\x08"sv) || starts_with(bytes, "PK00PK\x03\x04"sv);
}

}  // namespace

Result<DownloadFormat> recognise_windows_download(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (is_zip(bytes)) return DownloadFormat::ZipArchive;
  if (starts_with(bytes, "MZ"sv)) return DownloadFormat::NsisInstaller;
  if (starts_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return DownloadFormat::MsiPackage;
  return fail(kInvalidFormatText);
}

Result<DownloadFormat> recognise_linux_download(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The literal is split because E is a hex digit: written in one piece, the escape would take it
  // in as part of the byte's value.
  if (starts_with(bytes, "\x7F" "ELF"sv)) return DownloadFormat::LinuxExecutable;
  return fail(kInvalidFormatText);
}

}  // namespace velmoran::updater
