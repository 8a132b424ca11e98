// What the host believes about a minimized window, from what the window system
// reports and what the program asked, on window systems that report it and not.
#include "shell/minimized_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmoran::shell {
namespace {

// One step: the program asks to minimize ("ask"), or the window system reports
// a change ("iconified focused", "shown focused", "shown unfocused", ...).
struct Step {
  const char* what;
  bool expected;
};

struct MinimizedCase {
  const char* name;
  bool reported;
  std::vector<Step> steps;
};

void apply(MinimizedState& state, const std::string& what) {
  if (what == "ask") return state.asked();
  state.changed(what.starts_with("iconified"), what.ends_with(" focused"));
}

TEST(MinimizedState, FollowsReportsOrTheAskedMinimizeUntilTheWindowIsFocused) {
  const MinimizedCase cases[] = {
      {"X11: the report is the truth, asking alone changes nothing",
       true,
       {{"ask", false}, {"iconified unfocused", true}, {"shown unfocused", false}, {"shown focused", false}}},
      {"X11: minimized by the user",
       true,
       {{"iconified unfocused", true}, {"shown focused", false}}},
      {"Wayland: asked, then the compositor takes the focus, then gives it back",
       false,
       {{"ask", false}, {"shown unfocused", true}, {"shown unfocused", true}, {"shown focused", false}}},
      {"Wayland: losing the focus without asking is not minimized",
       false,
       {{"shown unfocused", false}, {"shown focused", false}, {"shown unfocused", false}}},
      {"Wayland: a compositor that ignores the request leaves the window focused",
       false,
       {{"ask", false}, {"shown focused", false}, {"shown unfocused", false}}},
      {"Wayland: minimized twice in a row",
       false,
       {{"ask", false}, {"shown unfocused", true}, {"shown focused", false}, {"ask", false}, {"shown unfocused", true}}},
  };
  for (const MinimizedCase& c : cases) {
    MinimizedState state(c.reported);
    int index = 0;
    for (const Step& step : c.steps) {
      apply(state, step.what);
      EXPECT_EQ(state.minimized(), step.expected) << c.name << ", step " << index << " (" << step.what << ")";
      ++index;
    }
  }
}

}  // namespace
}  // namespace velmoran::shell
