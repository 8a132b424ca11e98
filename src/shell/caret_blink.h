#pragma once
// The text caret blinks as the desktop says, and, as the toolkit's own text fields
// do, stops blinking, shown, once the person has given no input for the desktop's
// blink timeout (10 s unless set otherwise). The web view would blink it for ever: a
// repaint every half second in a window nobody types in. A key, a click or the window
// coming back to the front starts it again.
#include <gtk/gtk.h>

namespace velmoran::shell {

class CaretBlinkTimeout {
 public:
  explicit CaretBlinkTimeout(GtkWidget* view);
  ~CaretBlinkTimeout();
  CaretBlinkTimeout(const CaretBlinkTimeout&) = delete;
  CaretBlinkTimeout& operator=(const CaretBlinkTimeout&) = delete;

 private:
  void on_input();
  void stop_blinking();
  void set_blinking(bool blinking);

  GtkSettings* settings_;
  // The view may go before this, or outlive it.
  GWeakRef view_ref_;
  // Whether the desktop asks for a blinking caret at all.
  bool desktop_blinks_ = false;
  bool blinking_ = false;
  guint timer_ = 0;
};

}  // namespace velmoran::shell
