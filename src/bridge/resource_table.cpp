/*
 * Keeps shared objects under numeric ids, in one table for the application and one per window or
 * web view label. Each table has its own mutex, and a further mutex guards the two maps that find
 * a table by label. Objects are moved out of a table under its lock and released after it, because
 * a destructor may run code that needs the same lock.
 */
#include "bridge/resource_table.h"

#include <vector>

#include "platform/random_source.h"

namespace velmoran::bridge {

ResourceTable::ResourceTable(IdSource ids) : ids_(ids ? std::move(ids) : IdSource(platform::random_u32)) {}

ResourceId ResourceTable::add(std::shared_ptr<Resource> object) {
  std::lock_guard lock(mutex_);
  ResourceId id = ids_();
  while (objects_.contains(id)) id = ids_();
  objects_.emplace(id, std::move(object));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> ResourceTable::take(ResourceId id) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(id);
  if (it == objects_.end()) return nullptr;
  std::shared_ptr<Resource> object = std::move(it->second);
  objects_.erase(it);
  return object;
}

bool ResourceTable::close(ResourceId id) {
  // The object is released here, after the lock is given back.
  return take(id) != nullptr;
}

void ResourceTable::clear() {
  // Declared outside the locked block, so the objects are destroyed once the mutex is free.
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(objects_);
  }
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

// Copied for ids_ first and moved into app_ last, matching the order in which the members are
// declared.
ResourceTables::ResourceTables(ResourceTable::IdSource ids) : ids_(ids), app_(std::move(ids)) {}

ResourceTable& ResourceTables::table_for(std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>>& tables,
                                         std::string_view label) {
  std::lock_guard lock(tables_mutex_);
  auto it = tables.find(label);
  // The first use of a label creates its table. Tables are never removed, so the returned
  // reference stays valid as long as this object lives.
  if (it == tables.end()) it = tables.emplace(std::string(label), std::make_unique<ResourceTable>(ids_)).first;
  return *it->second;
}

ResourceTable& ResourceTables::window(std::string_view label) { return table_for(windows_, label); }
ResourceTable& ResourceTables::webview(std::string_view label) { return table_for(webviews_, label); }

Result<void> ResourceTables::close(ResourceId id, std::string_view window_label, std::string_view webview_label) {
  // Ids are unique within one table only. If two tables hold the same number, the search stops at
  // the first and leaves the other object alone.
  if (webview(webview_label).close(id) || window(window_label).close(id) || app_.close(id)) return {};
  return fail("The resource id " + std::to_string(id) + " is invalid.");
}

void ResourceTables::clear_all(const std::function<void(const std::string& window_label)>& after_window) {
  app_.clear();
  // Collected first so that tables_mutex_ is free while destructors and after_window run; either
  // could ask for a table by label.
  std::vector<std::pair<std::string, ResourceTable*>> windows, webviews;
  {
    std::lock_guard lock(tables_mutex_);
    for (auto& [label, table] : windows_) windows.emplace_back(label, table.get());
    for (auto& [label, table] : webviews_) webviews.emplace_back(label, table.get());
  }
  for (auto& [label, table] : windows) {
    table->clear();
    if (after_window) after_window(label);
  }
  for (auto& [label, table] : webviews) table->clear();
}

}  // namespace velmoran::bridge
