// What keeps the GTK window on the application's own pages: which dropped
// addresses are files.
#include <gtest/gtest.h>

#include "shell/file_drop.h"

using namespace velmoran::shell;

// Entries that are not local files are skipped one by one, and a bad one does not spoil the rest
// of the list.
TEST(FileDrop, KeepsTheLocalFilesOfAnAddressList) {
  // Lines end in CR LF, in a bare LF or, for the last one, in nothing. The comment, the web link,
  // the blank line, the file on another host and the broken escape `%zz` drop out, which leaves
  // three paths.
  const std::string list =
      "# a comment\r\n"
      "file:///tmp/report.pdf\r\n"
      "https://example.com/link\r\n"
      "file:///tmp/with%20space%C3%A9.txt\r\n"
      "\r\n"
      "file://otherhost/tmp/remote.txt\r\n"
      "file:///tmp/bad%zzescape\n"
      "file:///last-line-without-end";
  // The escapes are decoded to bytes: `%20` becomes a space and `%C3%A9` the two UTF-8 bytes of
  // one letter.
  EXPECT_EQ(dropped_file_paths(list),
            (std::vector<std::string>{"/tmp/report.pdf", "/tmp/with space\xc3\xa9.txt", "/last-line-without-end"}));
  EXPECT_TRUE(dropped_file_paths("").empty());
  // A mebibyte of empty lines, 1048576 of them, gives no path at all.
  EXPECT_TRUE(dropped_file_paths(std::string(1 << 20, '\n')).empty());
}

