/*
 * Hands start-up a GTK shell with default options, alive throughout the run.
 */
#include "shell/gtk_shell.h"
#include "startup/run.h"

int main() {
  velmoran::shell::GtkShell shell;
  velmoran::run(shell);
}
