/*
 * Runs the program on a Win32 shell that outlives the run.
 */
#include "shell_win32/win32_shell.h"
#include "startup/run.h"

int main() {
  velmoran::shell_win32::Win32Shell shell;
  velmoran::run(shell);
}
