#pragma once
// Host-side objects that the page refers to by resource id. There are three
// tables: the application's, each window's and each web view's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/result.h"

namespace velmoran::bridge {

using ResourceId = std::uint32_t;

// Anything kept for the page derives from this; releasing it is its destructor.
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using IdSource = std::function<ResourceId()>;
  // Ids come from the system's random source unless a test gives its own.
  explicit ResourceTable(IdSource ids = {});

  // Stores the object under a random id not in use yet, and returns the id.
  ResourceId add(std::shared_ptr<Resource> object);
  std::shared_ptr<Resource> get(ResourceId id) const;
  template <class T>
  std::shared_ptr<T> get_as(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }
  // Removes and returns the object (nullptr when the id is not held).
  std::shared_ptr<Resource> take(ResourceId id);
  // Removes and releases the object; false when the id is not held.
  bool close(ResourceId id);
  // Releases every object.
  void clear();
  std::size_t size() const;

 private:
  IdSource ids_;
  mutable std::mutex mutex_;
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> objects_;
};

class ResourceTables {
 public:
  explicit ResourceTables(ResourceTable::IdSource ids = {});

  ResourceTable& app() { return app_; }
  ResourceTable& window(std::string_view label);
  ResourceTable& webview(std::string_view label);

  // Releases `id` from the web view's table, else the window's, else the
  // application's; "The resource id N is invalid." when none holds it.
  Result<void> close(ResourceId id, std::string_view window_label, std::string_view webview_label);

  // Empties the application's table, then each window's (calling `after_window`
  // with its label, e.g. to hide it), then each web view's.
  void clear_all(const std::function<void(const std::string& window_label)>& after_window = {});

 private:
  ResourceTable& table_for(std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>>& tables,
                           std::string_view label);

  ResourceTable::IdSource ids_;
  ResourceTable app_;
  std::mutex tables_mutex_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> webviews_;
};

}  // namespace velmoran::bridge
