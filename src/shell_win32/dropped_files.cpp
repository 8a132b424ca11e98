/*
 * Reads the paths of files attached to a web message, and builds the page's drop event script from
 * a JSON position and a list of paths. Failure shows as an empty list or an empty script, with no
 * error reported.
 */
#include "shell_win32/dropped_files.h"

#include "lib/json_reader.h"
#include "shell_win32/com_callback.h"
#include "shell_win32/com_text.h"
#include "window/drop_event.h"

namespace velmoran::shell_win32 {

std::vector<std::string> attached_file_paths(ICoreWebView2WebMessageReceivedEventArgs* args) {
  std::vector<std::string> paths;
  auto with_objects = query<ICoreWebView2WebMessageReceivedEventArgs2>(args, IID_ICoreWebView2WebMessageReceivedEventArgs2);
  if (!with_objects) return paths;
  ComRef<ICoreWebView2ObjectCollectionView> objects;
  UINT32 count = 0;
  if (FAILED(with_objects->get_AdditionalObjects(objects.put())) || !objects || FAILED(objects->get_Count(&count)))
    return paths;
  for (UINT32 i = 0; i < count; ++i) {
    ComRef<IUnknown> object;
    // Unreadable objects, and below those that are not files, are skipped, so there may be fewer
    // paths than `count`.
    if (FAILED(objects->GetValueAtIndex(i, object.put())) || !object) continue;
    auto file = query<ICoreWebView2File>(object.get(), IID_ICoreWebView2File);
    LPWSTR path = nullptr;
    if (file && SUCCEEDED(file->get_Path(&path))) paths.push_back(take_text(path));
  }
  return paths;
}

std::string dropped_files_script(std::string_view position_json, const std::vector<std::string>& paths) {
  const auto read = read_json(position_json);
  if (!read || !read.value().document.is_object()) return {};
  const auto& position = read.value().document;
  const auto x = position.find("x");
  const auto y = position.find("y");
  // Both coordinates must be JSON integers: {"x": 10, "y": 20} passes, while {"x": 10.5, "y": 20}
  // yields an empty script.
  if (x == position.end() || y == position.end() || !x->is_number_integer() || !y->is_number_integer()) return {};
  return window::drag_drop_event_script("drop", &paths, x->get<int>(), y->get<int>(), true);
}

}  // namespace velmoran::shell_win32
