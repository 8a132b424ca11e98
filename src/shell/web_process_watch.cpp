/*
 * Reacts when the view's web process ends: a signal handler records the death, and the result
 * selects a reload, the built-in page or a quit message. The first two load something into the
 * same view, while the last loads nothing and opens a modal dialog. Answering that dialog closes
 * the window holding the view.
 */
#include "shell/web_process_watch.h"

#include <iostream>
#include <string>

#include "window/stopped_page.h"

namespace velmoran::shell {

// The words complete a sentence after "web process" or "the page". They are string literals, so
// the returned view stays valid indefinitely.
std::string_view termination_reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended by the program";
  }
  // Reached for a reason the switch doesn't name, so the sentence still reads properly.
  return "ended";
}

WebProcessWatch::WebProcessWatch(WebKitWebView* view, std::string start_url, std::string style_sheet_path)
    : view_(view), start_url_(std::move(start_url)), style_sheet_path_(std::move(style_sheet_path)) {
  // The handler keeps a bare pointer to this object, so the watch must stay alive as long as the
  // view can emit the signal.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     static_cast<WebProcessWatch*>(self)->on_terminated(reason);
                   }),
                   this);
}

void WebProcessWatch::on_terminated(WebKitWebProcessTerminationReason reason) {
  const std::string_view why = termination_reason_text(reason);
  // Record once per death: this call both notes the time and chooses the recovery, and the count
  // read below for the built-in page comes from the same record.
  switch (deaths_.record(WebProcessDeaths::Clock::now())) {
    case Recovery::reload_page:
      std::cerr << "velmoran: the page's web process " << why << "; reloading the page\n";
      webkit_web_view_load_uri(view_, start_url_.c_str());
      return;
    case Recovery::show_stopped_page: {
      std::cerr << "velmoran: the page's web process " << why
                << " again within a minute; showing the built-in page\n";
      // Served as the application's own page, so it gets the bridge and its title
      // bar works; its reload button loads the start page again.
      const std::string html = window::stopped_page_html(why, deaths_.count(), style_sheet_path_, start_url_);
      webkit_web_view_load_alternate_html(view_, html.c_str(), start_url_.c_str(), start_url_.c_str());
      return;
    }
    case Recovery::give_up:
      std::cerr << "velmoran: the page's web process " << why
                << " again; it keeps ending, so the page is left empty and the user asked to quit\n";
      offer_quit(why);
      return;
  }
}

void WebProcessWatch::offer_quit(std::string_view why) {
  // One message at a time: a further death while it is open adds no second dialog.
  if (quit_message_) return;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // The topmost widget is not a window when the view sits in none; the message then has no parent.
  GtkWindow* parent = GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr;
  quit_message_ = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                         GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "Velmoran's page keeps stopping");
  // The reason is a string view without a promised terminator, so its length goes along: "crashed"
  // passes 7 and gives "The process that shows the page crashed".
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(quit_message_),
      "The process that shows the page %.*s %s within a minute, so Velmoran stopped reloading it. "
      "Quit, and start Velmoran again.",
      static_cast<int>(why.size()), why.data(), window::times_text(WebProcessDeaths::kMostInWindow + 1).c_str());
  gtk_window_set_title(GTK_WINDOW(quit_message_), "Velmoran");
  gtk_dialog_add_button(GTK_DIALOG(quit_message_), "_Quit", GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(quit_message_), GTK_RESPONSE_CLOSE);
  // Every answer quits, closing the message too: the window behind it has
  // nothing left to use. Closing the window ends the program as the system's
  // close would.
  g_signal_connect(quit_message_, "response", G_CALLBACK(+[](GtkDialog* message, gint, gpointer self) {
                     // The parent is read before the message is destroyed, since the link is lost
                     // with it. The member is cleared too, so it never points at the destroyed
                     // dialog.
                     GtkWindow* window = gtk_window_get_transient_for(GTK_WINDOW(message));
                     static_cast<WebProcessWatch*>(self)->quit_message_ = nullptr;
                     gtk_widget_destroy(GTK_WIDGET(message));
                     if (window) gtk_window_close(window);
                   }),
                   this);
  // Shown without a nested loop: this returns at once and the answer arrives through the response
  // signal.
  gtk_widget_show(quit_message_);
}

}  // namespace velmoran::shell
