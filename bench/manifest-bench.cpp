// Update manifest reading: the worst shapes an update server can send within the
// 16 MiB limit, each read by the client's manifest reader and by nlohmann::json
// parsing the same bytes, in the same run. Prints, per shape and reader, the time
// and the peak memory added, both per MiB of input, and the reader's ratio to
// the peer.
//
// Every measurement runs in a child process of its own, so one reader's peak
// memory cannot hide another's, and a reader that runs out of memory, time or
// stack shows as such instead of ending the benchmark.
//
//   velmoran_manifest_bench [MiB per shape, default just under 16] [rounds, default 3] [shape name part]
#include <nlohmann/json.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "updater/manifest/update_manifest.h"
#include "updater/update_component.h"

using namespace velmoran;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kHead = R"({"version":"0.2.0","url":"https://u.example/a","signature":"S",)";

struct Shape {
  const char* name;
  std::string text;
  bool offer = false;  // also measured as the offer the page receives
};

// Pads `member` repeated inside `open` ... `close` until the document is `size` bytes.
std::string repeated(std::size_t size, const std::string& open, const std::function<std::string(std::size_t)>& member,
                     const std::string& close) {
  std::string out = kHead + open;
  for (std::size_t i = 0;; ++i) {
    std::string next = (i ? "," : "") + member(i);
    if (out.size() + next.size() + close.size() > size) break;
    out += next;
  }
  return out + close;
}

std::string long_key_entry(std::size_t size, const std::string& fields) {
  std::string out = R"({"version":"0.2.0","platforms":{")" + std::string(size / 3, 'k') + "\":{" + fields;
  out.reserve(size);
  char member[32];
  for (std::size_t i = 0;; ++i) {
    int n = std::snprintf(member, sizeof member, ",\"%zx\":0", i);
    if (out.size() + std::size_t(n) + 3 > size) break;
    out.append(member, std::size_t(n));
  }
  return out + "}}}";
}

std::vector<Shape> shapes(std::size_t size) {
  std::vector<Shape> out;
  {
    std::string head = std::string(kHead) + "\"x\":";
    std::size_t levels = (size - head.size() - 1) / 2;
    out.push_back({"deep arrays", head + std::string(levels, '[') + std::string(levels, ']') + "}"});
  }
  out.push_back({"wide object", repeated(size, "\"x\":{", [](std::size_t i) {
                   char key[32];
                   std::snprintf(key, sizeof key, "\"k%08zu\":0", i);
                   return std::string(key);
                 }, "}}")});
  out.push_back({"many small objects", repeated(size, "\"x\":[", [](std::size_t) { return std::string("{}"); }, "]}")});
  {
    std::string body;
    body.reserve(size);
    const std::string piece = "Fixes the chart \\u00e9 \\\"quote\\\" and more. ";
    std::string head = R"({"version":"0.2.0","url":"https://u.example/a","signature":"S","notes":")";
    while (head.size() + body.size() + piece.size() + 2 <= size) body += piece;
    out.push_back({"long string", head + body + "\"}"});
  }
  out.push_back({"many platform entries", repeated(size, "\"platforms\":{", [](std::size_t i) {
                   return "\"p" + std::to_string(i) + R"(":{"url":"https://u.example/a","signature":"S"})";
                 }, "}}")});
  // The only platform entry under a key of a third of the text, filled with members.
  out.push_back({"long platform key", long_key_entry(size, R"("url":"https://u.example/a","signature":"S")")});
  // The same with `url` twice: an error whose position lies inside the long-keyed entry.
  out.push_back({"repeated field", long_key_entry(size, R"("url":"https://u.example/a","url":"https://u.example/b","signature":"S")")});
  {
    std::string head = R"({"url":"https://u.example/a","signature":"S","version":"0.2.0-a)";
    std::string ids;
    ids.reserve(size);
    while (head.size() + ids.size() + 4 <= size) ids += ".a";
    out.push_back({"long version", head + ids + "\"}"});
  }
  // A valid manifest padded with empty arrays in a field nobody reads.
  out.push_back({"padded", repeated(size, "\"x\":[", [](std::size_t) { return std::string("[]"); }, "]}"), true});
  return out;
}

// The answer the page receives for the manifest `text`, as text; with
// `platform_keys`, as a check for those platforms reads it.
std::string offer_text(const std::string& text, const std::vector<std::string>* platform_keys = nullptr) {
  auto read = updater::read_update_manifest(text, platform_keys);
  if (!read) return "";
  updater::OfferedUpdate offer;
  offer.version = read->version.text();
  offer.notes = read->notes;
  offer.manifest_fields = std::move(read->fields);
  return updater::offer_json(1, offer).dump();
}
std::string offer_answer(const std::string& text, const std::vector<std::string>* platform_keys = nullptr) {
  return offer_text(text, platform_keys).empty() ? "empty" : "ok";
}

// The manifest of the report: 350 000 platform entries, this platform's last.
std::string many_platforms() {
  std::string out = R"({"version":"0.2.0","notes":"Faster answers","platforms":{)";
  char key[16];
  for (int i = 0; i < 350000; ++i) {
    std::snprintf(key, sizeof key, "\"p%06d\":", i);
    out += std::string(key) + R"({"url":"https://u","signature":"S"},)";
  }
  return out + R"("linux-x86_64":{"url":"https://u.example/a","signature":"S"}}})";
}

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  return 0;
}

struct Measure {
  bool ran = false;
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;
  std::string note;
};

// Runs `read` in a child `rounds` times; the child reports the best time, the peak
// memory above what it held before, and whether the reader accepted the input.
Measure measure(const std::function<std::string()>& reader, int rounds) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    rlimit memory{std::size_t(6) << 30, std::size_t(6) << 30};  // a runaway reader fails instead of swapping
    setrlimit(RLIMIT_AS, &memory);
    alarm(300);
    malloc_trim(0);  // what the parent freed must not hide what the reader takes
    long before = status_kib("VmRSS:");
    double best = 1e9;
    std::string outcome;
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      try {
        outcome = reader();
      } catch (const std::exception& error) {
        outcome = std::string("threw ") + error.what();
      }
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    long peak = status_kib("VmHWM:");
    std::string report = std::to_string(best) + " " + std::to_string(double(peak - before) / 1024) + " " + outcome;
    ssize_t written = write(pipe_fds[1], report.data(), report.size());
    (void)written;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Measure out;
  if (report.empty()) {
    out.note = WIFSIGNALED(status) ? std::string("died: ") + strsignal(WTERMSIG(status)) : "died";
    return out;
  }
  out.ran = true;
  char* end = nullptr;
  out.seconds = std::strtod(report.c_str(), &end);
  out.peak_mib = std::strtod(end, &end);
  out.note = std::string(end + 1);
  out.ok = out.note == "ok";
  return out;
}

std::string row(const Measure& m, double mib) {
  char line[256];
  if (!m.ran) return m.note;
  std::snprintf(line, sizeof line, "%8.1f ms/MiB %7.2f MiB/MiB  %s", m.seconds * 1000 / mib, m.peak_mib / mib,
                m.ok ? "read" : m.note.substr(0, 60).c_str());
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  double mib = argc > 1 ? std::atof(argv[1]) : 16.0 - 1.0 / 1024;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::size_t size = std::size_t(mib * 1024 * 1024);
  std::printf("manifest reading, %.2f MiB per shape, best of %d, time and peak memory per MiB of input\n", mib,
              rounds);
  const char* only = argc > 3 ? argv[3] : "";
  for (const Shape& shape : shapes(size)) {
    if (std::strstr(shape.name, only) == nullptr) continue;
    const std::string& text = shape.text;
    double input_mib = double(text.size()) / (1024 * 1024);
    Measure ours = measure([&] {
      auto read = updater::read_update_manifest(text);
      return read ? std::string("ok") : read.error();
    }, rounds);
    Measure peer = measure([&] {
      auto doc = nlohmann::json::parse(text);
      return doc.is_object() ? std::string("ok") : std::string("not an object");
    }, rounds);
    std::printf("%-22s manifest reader %s\n%-22s nlohmann::json  %s\n", shape.name, row(ours, input_mib).c_str(), "",
                row(peer, input_mib).c_str());
    if (ours.ran && peer.ran)
      std::printf("%-22s ratio           time %.2fx  memory %.2fx\n", "", ours.seconds / peer.seconds,
                  peer.peak_mib > 0 ? ours.peak_mib / peer.peak_mib : 0.0);
    if (!shape.offer) continue;
    // The host's whole path from body to answer: the reading, the offer, and the
    // answer's text as the bridge sends it; against the peer reading and writing.
    Measure answer = measure([&] { return offer_answer(text); }, rounds);
    Measure peer_answer = measure([&] { return nlohmann::json::parse(text).dump().empty() ? "empty" : "ok"; }, rounds);
    std::printf("%-22s offer answer    %s\n%-22s nlohmann r+w     %s\n", "", row(answer, input_mib).c_str(), "",
                row(peer_answer, input_mib).c_str());
    if (answer.ran && peer_answer.ran)
      std::printf("%-22s ratio           time %.2fx  memory %.2fx\n", "", answer.seconds / peer_answer.seconds,
                  peer_answer.peak_mib > 0 ? answer.peak_mib / peer_answer.peak_mib : 0.0);
  }
  // The offer of a check: every platform's entry kept (as the reading did before
  // it was told the platform) against this platform's alone.
  if (std::strstr("offer of 350000 platforms", only) != nullptr) {
    const std::string text = many_platforms();
    const std::vector<std::string> keys = {"linux-x86_64"};
    double input_mib = double(text.size()) / (1024 * 1024);
    Measure all = measure([&] { return offer_answer(text); }, rounds);
    Measure one = measure([&] { return offer_answer(text, &keys); }, rounds);
    std::printf("offer of 350000 platforms (%.1f MiB)\n", input_mib);
    std::printf("  every entry kept  %s  offer %zu bytes\n", row(all, input_mib).c_str(), offer_text(text).size());
    std::printf("  this platform's   %s  offer %zu bytes\n", row(one, input_mib).c_str(), offer_text(text, &keys).size());
    if (all.ran && one.ran)
      std::printf("  ratio             time %.2fx  memory %.2fx\n", one.seconds / all.seconds,
                  all.peak_mib > 0 ? one.peak_mib / all.peak_mib : 0.0);
  }
  return 0;
}
