/*
 * Tells download formats apart by their leading bytes alone, without looking at a file name or
 * reading the rest. The Linux check goes further than the signature and also compares ELF header
 * fields with the processor this program was built for.
 */
#include "updater/handoff/installer_format.h"

namespace velmoran::updater {
namespace {

// substr stops at the end of the input, so input shorter than the prefix simply compares unequal.
bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

#if defined(__x86_64__)
constexpr unsigned kElfClass = 2, kElfMachine = 62;
#elif defined(__aarch64__)
constexpr unsigned kElfClass = 2, kElfMachine = 183;
#elif defined(__i386__)
constexpr unsigned kElfClass = 1, kElfMachine = 3;
#else
// Class 0 is ELF's invalid class, so on other processors no valid executable matches.
constexpr unsigned kElfClass = 0, kElfMachine = 0;
#endif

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
  // The literal is split because "\x7FE" would be read as one longer hex escape. Index 19 is the
  // highest one read below, hence at least 20 bytes.
  if (!starts_with(bytes, "\x7F" "ELF"sv) || bytes.size() < 20) return fail(kInvalidFormatText);
  // Only an executable this machine can run replaces the program: the right word
  // size, byte order and processor.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The low byte comes first: B7 00 gives 183, the aarch64 value.
  unsigned machine = at(18) | (at(19) << 8);
  if (at(4) != kElfClass || at(5) != 1 /* little-endian */ || machine != kElfMachine) return fail(kInvalidFormatText);
  return DownloadFormat::LinuxExecutable;
}

}  // namespace velmoran::updater
