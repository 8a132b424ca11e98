// The window's rules that hold on every system: which navigations are followed,
// refused or handed to the browser, which of the web view's menu items stay, and
// how a drop is told to the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/drop_event.h"
#include "window/menu_choice.h"
#include "window/navigation_policy.h"

using namespace velmoran::window;

namespace {

// An origin is scheme and host with no path or closing slash; the rules have to find where the
// host of an address ends by themselves.
const std::vector<std::string> kOrigins{"velmoran://localhost"};

}  // namespace

// An own page is followed in the same window whatever the kind. A web address goes to the browser
// only with a user gesture, and then only for a clicked link or a new window; a submitted form is
// refused even with one.
TEST(NavigationPolicy, FollowsOwnPagesRefusesOthersAndSendsClickedWebLinksToTheBrowser) {
  using K = NavigationKind;
  using V = NavigationVerdict;
  // The two flags stand side by side in each row, gesture first and new_window second, so swapping
  // them still compiles but tests another case.
  struct Case {
    const char* uri;
    K kind;
    bool gesture;
    bool new_window;
    V verdict;
  };
  // Rows for the same sort of address differ in few fields. A web address of kind other is
  // followed in place without a gesture, refused as a new window without one, and sent to the
  // browser as a new window with one. The upper-case row asks that scheme and host be compared
  // without regard to case.
  const Case cases[] = {
      {"velmoran://localhost/index.html", K::other, false, false, V::follow},
      {"velmoran://localhost/", K::reload, false, false, V::follow},
      {"VELMORAN://LOCALHOST/x?y#z", K::link_clicked, true, false, V::follow},
      {"velmoran://elsewhere/index.html", K::link_clicked, true, false, V::refuse},
      {"https://example.com/docs", K::link_clicked, true, false, V::open_in_browser},
      {"http://127.0.0.1:8080/", K::link_clicked, true, false, V::open_in_browser},
      // a click the user did not make: a script's a.click()
      {"https://example.com/", K::link_clicked, false, false, V::refuse},
      {"file:///etc/passwd", K::link_clicked, true, false, V::refuse},
      {"mailto:someone@example.com", K::link_clicked, true, false, V::refuse},
      {"https://example.com/form", K::form_submitted, true, false, V::refuse},
      {"https://example.com/", K::back_forward, false, false, V::refuse},
      // a frame's own load (or a script's location change, refused at its response)
      {"https://example.com/framed", K::other, false, false, V::follow},
      {"about:blank", K::other, false, false, V::refuse},
      {"file:///tmp/dropped.txt", K::other, false, false, V::refuse},
      {"ftp://example.com/", K::other, false, false, V::refuse},
      // new windows: never; a clicked web link goes to the browser
      {"https://example.com/", K::link_clicked, true, true, V::open_in_browser},
      {"https://example.com/", K::other, true, true, V::open_in_browser},
      {"https://example.com/", K::other, false, true, V::refuse},
      {"velmoran://localhost/index.html", K::link_clicked, true, true, V::refuse},
      {"file:///etc/passwd", K::other, true, true, V::refuse},
  };
  for (const Case& c : cases) {
    const NavigationRequest request{.uri = c.uri, .kind = c.kind, .user_gesture = c.gesture, .new_window = c.new_window};
    // Several rows share an address, so a failure prints the kind and both flags as well, to tell
    // which row it was.
    EXPECT_EQ(decide_navigation(request, kOrigins), c.verdict)
        << c.uri << " kind " << static_cast<int>(c.kind) << " gesture " << c.gesture << " window " << c.new_window;
  }
}

// Stricter than decide_navigation, which lets a web page of kind other through because it may
// belong to a frame. Once the page is known to be for the top frame, the same address has to be
// refused.
TEST(NavigationPolicy, TopFrameShowsOnlyOwnPages) {
  EXPECT_TRUE(top_frame_page_allowed("velmoran://localhost/index.html", kOrigins));
  EXPECT_FALSE(top_frame_page_allowed("https://example.com/", kOrigins));
  EXPECT_FALSE(top_frame_page_allowed("about:blank", kOrigins));
  EXPECT_FALSE(top_frame_page_allowed("data:text/html,hi", kOrigins));
  // The own origin is a mere prefix of this longer host, so comparing just the beginning of the
  // address would let it in.
  EXPECT_FALSE(top_frame_page_allowed("velmoran://localhost.example.com/", kOrigins));
  EXPECT_FALSE(top_frame_page_allowed("", kOrigins));
}

TEST(NavigationPolicy, BrowserGetsOnlyOneWellFormedWebAddress) {
  EXPECT_TRUE(is_browser_address("https://example.com/a?b=c#d"));
  EXPECT_TRUE(is_browser_address("HTTP://example.com"));
  // Some of these have no host or no web scheme; others hold a space, a line break or a byte
  // outside ASCII. The one with a leading dash could be taken for an option by a program that
  // receives it as an argument.
  for (const char* bad : {"", "https://", "https:///path", "javascript:alert(1)", "file:///etc/passwd",
                          "https://exa mple.com/", "https://example.com/\n--flag", "-https://example.com/",
                          "https://example.com/\xc3\xa9", "xdg-open"})
    EXPECT_FALSE(is_browser_address(bad)) << bad;
  // The 20 characters in front and 9000 letters make 9020, all of them allowed, so length alone is
  // the reason to refuse. The exact limit is not pinned down here.
  EXPECT_FALSE(is_browser_address("https://example.com/" + std::string(9000, 'a')));
}

// What counts is the word before the first semicolon, without surrounding blanks and in either
// case. A file name that says attachment does not count, nor does a longer word that begins with
// it.
TEST(NavigationPolicy, AttachmentsAreToldByTheirDispositionType) {
  const std::pair<const char*, bool> cases[] = {
      {"attachment", true},
      {"attachment; filename=report.txt", true},
      {"  ATTACHMENT ;filename=\"a;b\"", true},
      {"Attachment\t", true},
      {"inline", false},
      {"inline; filename=attachment", false},
      {"attachments", false},
      {"", false},
      {"form-data; name=attachment", false},
  };
  for (const auto& [header, attachment] : cases) EXPECT_EQ(is_attachment(header), attachment) << header;
}

TEST(MenuChoice, KeepsOnlyTheEditItemsThatActOnTheTarget) {
  using A = MenuAction;
  // What the web view offers in a text field, in its order: edit items, a
  // separator, its input method and emoji items.
  const std::vector<OfferedItem> field = {{A::cut}, {A::copy}, {A::paste}, {A::other}, {A::other},
                                          {A::select_all}, {A::other}, {A::other}};
  // The second member says whether the item is enabled and may be left out for one that is. Cut
  // and Copy are disabled here, which leaves Paste at index 2 and Select all at index 4.
  const std::vector<OfferedItem> field_nothing_selected = {{A::cut, false}, {A::copy, false}, {A::paste},
                                                           {A::other}, {A::select_all}};
  // On selected page text: Copy, its link-with-highlight and search items.
  const std::vector<OfferedItem> selected = {{A::copy}, {A::other}, {A::other}};
  // On the page itself, a link or a picture: navigation and link or picture items only.
  const std::vector<OfferedItem> page = {{A::other}, {A::other}, {A::other}, {A::other}};
  // Of each pair only the first is to stay, hence the indices 0 and 2.
  const std::vector<OfferedItem> twice = {{A::copy}, {A::copy}, {A::select_all}, {A::select_all}};
  struct Case {
    const char* what;
    MenuTarget target;
    // Points at one of the lists above, since several rows offer the same items to different
    // targets.
    const std::vector<OfferedItem>* offered;
    std::vector<std::size_t> kept;
  };
  // The expected numbers are positions in the offered list, in its order. A field keeps its
  // enabled edit items, so the last row keeps Copy although no selection is set; selected text
  // outside a field keeps Copy alone, and any other target keeps nothing.
  const Case cases[] = {
      {"the message box, text selected", {.editable = true, .selection = true}, &field, {0, 1, 2, 5}},
      {"the message box, nothing selected", {.editable = true}, &field_nothing_selected, {2, 4}},
      {"selected text", {.selection = true}, &selected, {0}},
      {"the panel, the emblem, a link, a picture", {}, &page, {}},
      {"edit items offered where nothing takes text", {}, &field, {}},
      {"selected text offered the field's items", {.selection = true}, &field, {1}},
      {"an item offered twice shows once", {.editable = true}, &twice, {0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(kept_menu_items(c.target, *c.offered), c.kept) << c.what;
}

TEST(FileDrop, EventScriptCarriesTheDetailAsAsciiJson) {
  // The path gathers what could break a script: both kinds of quote, an accented letter in two
  // UTF-8 bytes and a closing script tag.
  const std::vector<std::string> paths{"/tmp/a'b\"c\xc3\xa9</script>"};
  EXPECT_EQ(drag_drop_event_script("drop", &paths, 10, 20, true),
            "window.dispatchEvent(new CustomEvent('velmoran-drag-drop', {detail: "
            "{\"type\":\"drop\",\"paths\":[\"/tmp/a'b\\\"c\\u00e9</script>\"],\"position\":{\"x\":10,\"y\":20}}}));");
  // Without paths and with the last argument false, both fields are left out altogether; the zeros
  // passed as coordinates must not appear as a position.
  EXPECT_EQ(drag_drop_event_script("leave", nullptr, 0, 0, false),
            "window.dispatchEvent(new CustomEvent('velmoran-drag-drop', {detail: {\"type\":\"leave\"}}));");
}
