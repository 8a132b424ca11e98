#pragma once
// Files dropped onto the window. The web view would otherwise navigate to a
// dropped file or link; instead the shell takes every drag that carries a list of
// addresses from another program and reports it to the page as drag-and-drop
// events (window/drop_event.h). Drags
// inside the page, and plain text dragged in, stay the web view's own.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmoran::shell {

// The local files named by a text/uri-list: one address per line, "#" lines are
// comments; addresses that are not local files are left out. Linear in the text.
std::vector<std::string> dropped_file_paths(std::string_view uri_list);

class FileDropTarget {
 public:
  FileDropTarget(WebKitWebView* view, std::vector<std::string> local_origins);
  FileDropTarget(const FileDropTarget&) = delete;
  FileDropTarget& operator=(const FileDropTarget&) = delete;

 private:
  bool takes(GdkDragContext* context) const;
  void report(const std::string& script);

  WebKitWebView* view_;
  std::vector<std::string> local_origins_;
  bool inside_ = false;     // a drag we take is over the window
  bool awaiting_ = false;   // a drop we take waits for its data
  int drop_x_ = 0, drop_y_ = 0;
};

}  // namespace velmoran::shell
