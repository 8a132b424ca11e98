/*
 * Assembles a complete HTML page as one string: head and styles, title bar, the message with its
 * reload button, then the script. The fixed blocks go in as they are, while the caller's texts
 * pass through `escape_html` first. The markup and the script are tied together by names: the
 * script finds the window buttons by `data-window` and the reload button by its `stopped-reload`
 * class, so a rename must be made in both places.
 */
#include "window/stopped_page.h"

#include <iterator>

namespace velmoran::window {
namespace {

// Escapes in a single pass, so the `&` of a replacement is not escaped again: `<b>` becomes
// `&lt;b&gt;`. Both kinds of quote are covered, which lets the result stand in an attribute value
// as well as in text. Bytes of multi-byte UTF-8 characters match no case and are copied unchanged.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The page's title bar, the same markup and classes as the page's own; the
// buttons reach the window through the bridge, the bar moves it as a drag region.
constexpr std::string_view kTitleBar = R"(<header class="title-bar" data-drag-region="true">
  <div class="title-label">VELMORAN</div>
  <button type="button" class="caption-button" aria-label="Minimize" data-window="window_minimize">
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" stroke-width="1" aria-hidden="true"><path d="M1 6h10"/></svg>
  </button>
  <button type="button" class="caption-button" aria-label="Maximize" data-window="window_toggle_maximize">
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" stroke-width="1" aria-hidden="true"><rect x="1.5" y="1.5" width="9" height="9"/></svg>
  </button>
  <button type="button" class="caption-button caption-close" aria-label="Close" data-window="window_close">
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" stroke-width="1" aria-hidden="true"><path d="M1.5 1.5l9 9M10.5 1.5l-9 9"/></svg>
  </button>
</header>)";

// Enough of the theme to stand alone when the style sheet is missing.
constexpr std::string_view kStyle = R"(<style>
  html, body { height: 100%; margin: 0; background: #1c1c1c; color: #fff; }
  body { overflow: hidden; font-family: 'Satoshi', 'DM Sans', system-ui, sans-serif; user-select: none; -webkit-user-select: none; }
  .stopped-root { display: flex; flex-direction: column; height: 100%; }
  .title-bar { display: flex; justify-content: flex-end; height: 32px; position: relative; background: #1c1c1c; border-bottom: 1px solid rgba(255, 255, 255, 0.06); }
  .caption-button { width: 46px; display: flex; align-items: center; justify-content: center; color: #a3a3a3; background: transparent; border: 0; }
  .stopped-frame { flex: 1 1 0%; min-height: 0; padding: 25px; }
  .stopped-panel { display: flex; flex-direction: column; align-items: center; justify-content: center; gap: 16px;
    height: 100%; border-radius: 25px; background: #171717; text-align: center; padding: 0 48px; }
  .stopped-title { font-family: 'Clash Display', 'Outfit', system-ui, sans-serif; font-size: 28px; font-weight: 400; margin: 0; }
  .stopped-text { max-width: 34rem; margin: 0; color: #a3a3a3; font-size: 14px; line-height: 1.6; }
  .stopped-reload { margin-top: 8px; padding: 8px 18px; border: 1px solid rgba(255, 255, 255, 0.1); border-radius: 9999px;
    background: transparent; color: #fff; font-family: 'Roboto Mono', ui-monospace, monospace; font-size: 11px; letter-spacing: 0.12em; cursor: pointer; }
  @media (hover: hover) { .stopped-reload:hover { border-color: rgba(255, 255, 255, 0.2); } }
</style>)";

// Each title bar button sends its `data-window` value as the command, along with the window's
// label. Without `hostBridge` a click does nothing, and a rejected send is swallowed. Reload uses
// `location.replace`, so the start page takes this page's place in the history and going back does
// not return here.
constexpr std::string_view kScript = R"(<script>
  for (const button of document.querySelectorAll('[data-window]')) {
    button.addEventListener('click', () => {
      if (typeof hostBridge === 'undefined') return;
      hostBridge.send(button.dataset.window, { label: hostBridge.windowLabel }).catch(() => {});
    });
  }
  document.querySelector('.stopped-reload').addEventListener('click', (event) => {
    location.replace(event.currentTarget.dataset.start);
  });
</script>)";

}  // namespace

// The table is indexed by the count itself, so its entries must stay in order from zero. A count
// of 3 gives "three times"; 10 is past the last entry and gives "10 times".
std::string times_text(std::size_t count) {
  static constexpr std::string_view kWords[] = {"never", "once", "twice", "three times", "four times",
                                                "five times", "six times", "seven times", "eight times",
                                                "nine times"};
  if (count < std::size(kWords)) return std::string(kWords[count]);
  return std::to_string(count) + " times";
}

// `why` has to read as a verb after "The process that shows Velmoran's page": "crashed" with 2
// deaths gives "crashed twice within a minute".
std::string stopped_page_html(std::string_view why, std::size_t deaths, std::string_view style_sheet_path,
                              std::string_view start_url) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\">"
                     "<meta name=\"color-scheme\" content=\"dark\"><title>Velmoran</title>\n";
  // An empty path would leave a link with an empty address, so the element is left out altogether.
  if (!style_sheet_path.empty())
    html += "<link rel=\"stylesheet\" crossorigin href=\"" + escape_html(style_sheet_path) + "\">\n";
  // Placed after the link, so where a built-in rule and an ordinary style sheet rule have equal
  // specificity, the built-in one wins.
  html += kStyle;
  html += "</head><body><div class=\"stopped-root\">\n";
  html += kTitleBar;
  html += "\n<main class=\"stopped-frame\"><div class=\"stopped-panel\" role=\"alert\">"
          "<h1 class=\"stopped-title\">The page stopped working</h1>"
          "<p class=\"stopped-text\">The process that shows Velmoran's page " + escape_html(why) + " " +
          times_text(deaths) + " within a minute, so Velmoran stopped reloading it. Reload to try once more, or close the window and "
          "start Velmoran again.</p>"
          "<button type=\"button\" class=\"stopped-reload\" data-start=\"" + escape_html(start_url) +
          "\">RELOAD</button></div></main></div>\n";
  // Must follow the title bar and the panel: the script looks its buttons up as soon as it is
  // parsed, and placed earlier it would find none and fail on the missing reload button.
  html += kScript;
  html += "</body></html>\n";
  return html;
}

}  // namespace velmoran::window
