// The three resource tables: random ids drawn again while in use, the lookup
// order of resource_close, and emptying them before the process ends.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "bridge/resource_table.h"

namespace velmoran::bridge {
namespace {

// Writes its name to the log when destroyed, so the log shows the order of release. The log is
// held by plain pointer and must outlive the resource.
struct Tracked final : Resource {
  Tracked(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  ~Tracked() override { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};

TEST(ResourceTable, DrawsAgainWhileAnIdIsInUse) {
  // The first add takes 7. The second draws 7, 7 and then 9; the third draws 7, 9 and then 11.
  std::vector<ResourceId> draws{7, 7, 7, 9, 7, 9, 11};
  std::size_t next = 0;
  std::vector<std::string> log;  // outlives the table, whose resources write to it
  ResourceTable table([&] { return draws[next++]; });
  EXPECT_EQ(table.add(std::make_shared<Tracked>(&log, "a")), 7u);
  EXPECT_EQ(table.add(std::make_shared<Tracked>(&log, "b")), 9u);
  EXPECT_EQ(table.add(std::make_shared<Tracked>(&log, "c")), 11u);
  // All seven draws were used, so each id in use cost exactly one more draw.
  EXPECT_EQ(next, draws.size());
}

TEST(ResourceTable, IdsFromTheRandomSourceAreNeitherSmallNorSequential) {
  std::vector<std::string> log;
  ResourceTable table;
  std::set<ResourceId> ids;
  for (int i = 0; i < 64; ++i) ids.insert(table.add(std::make_shared<Tracked>(&log, "x")));
  EXPECT_EQ(ids.size(), 64u);
  // A counter starting near zero would only have reached about 63 here.
  EXPECT_GT(*ids.rbegin(), 1'000'000u);
  int consecutive = 0;
  // The set is sorted, so this counts neighbours that differ by one. Up to two are allowed, since
  // random ids may happen to touch.
  for (auto it = std::next(ids.begin()); it != ids.end(); ++it) consecutive += (*it == *std::prev(it) + 1);
  EXPECT_LT(consecutive, 3);
}

TEST(ResourceTable, GetTakeAndCloseByTypeAndId) {
  std::vector<std::string> log;
  ResourceTable table;
  const ResourceId id = table.add(std::make_shared<Tracked>(&log, "offer"));
  EXPECT_NE(table.get_as<Tracked>(id), nullptr);
  // A resource of another type: the id is right, yet the typed lookup must give null.
  struct Other : Resource {};
  EXPECT_EQ(table.get_as<Other>(id), nullptr);
  EXPECT_TRUE(table.close(id));
  // The table held the last reference, so close() destroys the resource at once.
  EXPECT_EQ(log, std::vector<std::string>{"offer"});
  EXPECT_FALSE(table.close(id));
  EXPECT_EQ(table.take(id), nullptr);
}

TEST(ResourceTables, CloseLooksInTheWebViewThenTheWindowThenTheApplication) {
  // One draw for each table. An id has to be unique only within its own table, so all three can
  // hold 5 without drawing again.
  std::vector<ResourceId> draws{5, 5, 5};
  std::size_t next = 0;
  std::vector<std::string> log;
  ResourceTables tables([&] { return draws[next++]; });
  tables.app().add(std::make_shared<Tracked>(&log, "app"));
  tables.window("main").add(std::make_shared<Tracked>(&log, "window"));
  tables.webview("main").add(std::make_shared<Tracked>(&log, "webview"));
  // Each close removes one match, which uncovers the 5 in the next table.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tables.close(5, "main", "main").ok());
  EXPECT_EQ(log, (std::vector<std::string>{"webview", "window", "app"}));
  auto fourth = tables.close(5, "main", "main");
  ASSERT_FALSE(fourth.ok());
  EXPECT_EQ(fourth.error(), "The resource id 5 is invalid.");
}

TEST(ResourceTables, EmptyingReleasesTheApplicationsThenEachWindowsThenEachWebViews) {
  std::vector<std::string> log;
  ResourceTables tables;
  tables.webview("main").add(std::make_shared<Tracked>(&log, "webview"));
  tables.window("main").add(std::make_shared<Tracked>(&log, "window"));
  tables.app().add(std::make_shared<Tracked>(&log, "app"));
  // The callback runs between the release of the window's resources and that of its web view's,
  // and its log entry pins down that place.
  tables.clear_all([&](const std::string& label) { log.push_back("hide " + label); });
  EXPECT_EQ(log, (std::vector<std::string>{"app", "window", "hide main", "webview"}));
  EXPECT_EQ(tables.webview("main").size(), 0u);
}

// Ids live at the same time are distinct, whatever the threads do at once. A
// closed id may come again later (ids are random), so only those still held count.
TEST(ResourceTable, ConcurrentAddsAndClosesKeepEveryIdDistinct) {
  ResourceTable table;
  struct Quiet : Resource {};
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<ResourceId, std::shared_ptr<Resource>>>> added(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        auto object = std::make_shared<Quiet>();
        added[t].emplace_back(table.add(object), object);
      }
      for (std::size_t i = 0; i < added[t].size(); i += 2) EXPECT_TRUE(table.close(added[t][i].first));
    });
  for (auto& thread : threads) thread.join();
  std::set<ResourceId> held;
  for (auto& list : added)
    for (std::size_t i = 1; i < list.size(); i += 2) {
      held.insert(list[i].first);
      EXPECT_EQ(table.get(list[i].first), list[i].second) << "an id held by another object";
    }
  EXPECT_EQ(held.size(), 4000u);
  EXPECT_EQ(table.size(), 4000u);
}

}  // namespace
}  // namespace velmoran::bridge
