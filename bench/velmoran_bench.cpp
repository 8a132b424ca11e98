// The shipped program plus one probe: the page's first animation frame is reported
// to the benchmark's loopback server named by VELMORAN_BENCH_PROBE_URL.
#include <cstdlib>
#include <string>

#include "shell/gtk_shell.h"
#include "startup/run.h"

int main() {
  velmoran::ShellOptions options;
  if (const char* url = std::getenv("VELMORAN_BENCH_PROBE_URL")) {
    options.document_start_script =
        "requestAnimationFrame(() => fetch('" + std::string(url) +
        "?t=' + (performance.timeOrigin + performance.now()), {mode: 'no-cors'}));";
  }
  velmoran::shell::GtkShell shell(std::move(options));
  velmoran::run(shell);
}
