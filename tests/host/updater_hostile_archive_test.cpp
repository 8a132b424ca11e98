// Archives made to unpack without end: too many entries, or more content than any
// installer needs. Each is refused with its text and nothing is written.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "../fixtures/updater/test_files.h"
#include "updater/handoff/archive.h"

using namespace velmoran::updater;
using velmoran::fixtures::TempDir;

namespace {

// A ZIP archive of `count` small stored entries, made with libzip.
std::string make_zip(std::size_t count, const std::string& content) {
  TempDir dir("velmoran-zipbomb-");
  auto path = dir / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_int64_t index = zip_file_add(archive, ("f" + std::to_string(i) + ".exe").c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites every declared uncompressed size (local and central headers alike, so
// the archive stays consistent) to `size`.
std::string declaring(std::string zip, std::uint32_t size) {
  auto patch = [&](const char* signature, std::size_t field) {
    for (std::size_t at = zip.find(signature, 0, 4); at != std::string::npos; at = zip.find(signature, at + 4, 4))
      std::memcpy(zip.data() + at + field, &size, 4);
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  return zip;
}

}  // namespace

TEST(UpdaterHostileArchive, TooManyEntriesOrTooMuchContentIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* shape;
    std::string zip;
    std::string error;
  } cases[] = {
      {"three entries", make_zip(3, "MZ"), ""},
      {"10001 entries", make_zip(10001, "MZ"), kTooManyEntriesText},
      {"three entries declaring 1.5 GiB", declaring(make_zip(3, "MZ"), 512u << 20), kTooLargeUnpackedText},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.shape);
    TempDir folder("velmoran-unzip-");
    auto files = extract_zip(c.zip, folder.path());
    if (c.error.empty()) {
      ASSERT_TRUE(files.ok()) << files.error();
      EXPECT_EQ(files->size(), 3u);
    } else {
      ASSERT_FALSE(files.ok());
      EXPECT_EQ(files.error(), c.error);
      EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
  }
}
