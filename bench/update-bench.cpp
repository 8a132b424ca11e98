// Update client benchmarks, each printed as a ratio against a peer measured in the
// same run on the same data:
//   download  the installer download from a loopback HTTPS server, against the
//             curl command fetching the same file from the same server;
//   resume    a download cut once after 40 %, continued with a range, against
//             the same uncut and against starting it again;
//   verify    the signature check of a 100 MB file, against `minisign -V`.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>


#include "../tests/fixtures/updater/https_test_server.h"
#include "../tests/fixtures/updater/minisign_keys.h"
#include "updater/transfer/http_client.h"
#include "release/signature_check.h"
#include "updater/update_install.h"

using namespace velmoran;
using namespace velmoran::fixtures;
using Clock = std::chrono::steady_clock;

namespace {

// The fixed seed gives the same bytes on every run. Only whole 8-byte steps are filled, so a size
// of 20 would end in four zero bytes; the callers pass multiples of 1 MiB and get no such tail.
std::string random_bytes(std::size_t size) {
  std::string out(size, '\0');
  std::mt19937_64 rng(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// Takes its own copy, so sorting leaves the caller's rounds in order. At least one value is
// required. With an even count the upper middle wins: of four values, index 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Whatever `f` returns is dropped, so callers check results inside the timed lambda and exit the
// process on failure.
template <class F>
double seconds(F&& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int download_bench(std::size_t megabytes, int rounds) {
  TempDir dir("velmoran-bench-");
  auto certs = make_test_certificates(dir, "bench");
  const std::string file = random_bytes(megabytes * 1024 * 1024);
  HttpsTestServer server(certs);
  server.on("/installer", [&](HttpsTestServer::Exchange& x) {
    x.write(HttpsTestServer::Exchange::head(200, "OK", {{"Content-Type", "application/octet-stream"}}, file.size()));
    // `substr` clamps the last piece to what is left, so the pieces always add up to the length
    // promised in the head.
    for (std::size_t at = 0; at < file.size(); at += 256 * 1024) x.write(std::string_view(file).substr(at, 256 * 1024));
  });
  // Set before any transfer, and inherited by the curl child, so that a proxy from the environment
  // does not stand between curl and the loopback server.
  setenv("NO_PROXY", "127.0.0.1", 1);

  updater::HttpClient client(updater::HttpTls{certs.ca_cert.string()});
  updater::OfferedUpdate update;
  update.download_url = server.url("/installer");
  std::size_t chunks = 0;
  // `chunks` keeps growing over all rounds; the report divides it by `rounds`, which therefore
  // must not be zero.
  updater::DownloadProgress progress{[&](auto) {}, [&](std::size_t) { ++chunks; }, [] {}};

  std::vector<double> ours, curl;
  const std::string curl_command = "curl -s -S -o /dev/null --cacert " + shell_quote(certs.ca_cert.string()) + " " +
                                   shell_quote(server.url("/installer"));
  // The two readers take turns within each round, so a slow spell of the machine tends to fall on
  // both and not on one alone.
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(seconds([&] {
      auto bytes = updater::download_installer(update, client, progress);
      // Runs inside the timed section, so it compares just the length and the last byte instead of
      // walking the whole file. `back()` needs a file of at least one byte.
      if (!bytes || bytes->size() != file.size() || bytes->view().back() != file.back()) {
        std::fprintf(stderr, "download failed: %s\n", bytes ? "short" : bytes.error().c_str());
        std::exit(1);
      }
    }));
    // This time includes starting the curl process, not just the transfer.
    curl.push_back(seconds([&] { run_command(curl_command); }));
  }
  double mb = static_cast<double>(megabytes);
  // Rates, not times: 200 MiB in a median of 0.5 s is 400 MiB/s. Higher is better, hence a ratio
  // goal with a lower bound.
  double ours_rate = mb / median(ours), curl_rate = mb / median(curl);
  std::printf("download %zu MiB over loopback HTTPS, median of %d\n", megabytes, rounds);
  std::printf("  update client: %8.1f MiB/s  (%zu chunks per download)\n", ours_rate, chunks / rounds);
  std::printf("  curl command:  %8.1f MiB/s\n", curl_rate);
  std::printf("  ratio (client / curl, goal >= 0.9): %.2f\n", ours_rate / curl_rate);
  return 0;
}

// A download cut once after 40 %: the bytes the server sent and the time taken
// when the client continues with a range, against the same download uncut and
// against a server that ignores the range (so the client starts again).
int resume_bench(std::size_t megabytes, int rounds) {
  TempDir dir("velmoran-bench-");
  auto certs = make_test_certificates(dir, "bench");
  const std::string file = random_bytes(megabytes * 1024 * 1024);
  HttpsTestServer server(certs);
  // These three are shared between the server's handler and the measuring loop, which sets them
  // before each download and reads `sent` after it.
  std::atomic<std::uint64_t> sent{0};
  std::atomic<int> served{0};
  enum class Kind { Uncut, Resumed, Restarted };
  std::atomic<Kind> kind{Kind::Uncut};
  server.on("/installer", [&](HttpsTestServer::Exchange& x) {
    const bool first = served++ == 0;
    std::size_t from = 0;
    const std::string range = x.request().header("Range");
    std::vector<std::pair<std::string, std::string>> headers = {{"ETag", "\"bench\""}};
    int status = 200;
    // A range is honoured only in the resumed case and only if If-Range repeats the ETag sent
    // above. Otherwise the answer is a 200 with the whole file from byte 0, which makes the client
    // start again.
    if (kind == Kind::Resumed && !range.empty() && x.request().header("If-Range") == "\"bench\"") {
      // For "bytes=26843545-", parsing starts after '=' and `stoul` stops at the '-', giving
      // 26843545.
      from = std::stoul(range.substr(range.find('=') + 1));
      status = 206;
      headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(file.size() - 1) +
                                                "/" + std::to_string(file.size()));
    }
    // The head promises everything from `from` to the end even when the body will be cut; that
    // shortfall is how the client can tell the transfer broke off.
    x.write(HttpsTestServer::Exchange::head(status, status == 206 ? "Partial Content" : "OK", headers, file.size() - from));
    // Only the first request of a download is cut: at 64 MiB, 67108864 * 2 / 5 stops it after
    // 26843545 bytes. Later requests run to the end of the file.
    std::size_t end = first && kind != Kind::Uncut ? file.size() * 2 / 5 : file.size();
    for (std::size_t at = from; at < end; at += 256 * 1024) {
      auto piece = std::string_view(file).substr(at, std::min<std::size_t>(256 * 1024, end - at));
      if (!x.write(piece)) return;
      sent += piece.size();
    }
  });
  setenv("NO_PROXY", "127.0.0.1", 1);
  updater::HttpPatience patience;
  // No waiting before the continuation, so the times compare transfer work and not a pause.
  patience.resume_pause = std::chrono::milliseconds(0);
  updater::HttpClient client(updater::HttpTls{certs.ca_cert.string()}, "velmoran-updater/bench", patience);
  updater::OfferedUpdate update;
  update.download_url = server.url("/installer");
  updater::DownloadProgress progress{[](auto) {}, [](std::size_t) {}, [] {}};

  // The uncut row must stay first: the report divides every row's bytes by `rows[0].bytes`.
  struct Row {
    const char* name;
    Kind kind;
    std::vector<double> times;
    std::uint64_t bytes = 0;
  } rows[] = {{"uncut", Kind::Uncut, {}, 0}, {"cut, resumed", Kind::Resumed, {}, 0}, {"cut, started again", Kind::Restarted, {}, 0}};
  for (int i = 0; i < rounds; ++i) {
    for (auto& row : rows) {
      kind = row.kind;
      // Back to zero before each download, or only the very first one of the run would be cut.
      served = 0;
      sent = 0;
      row.times.push_back(seconds([&] {
        auto bytes = updater::download_installer(update, client, progress);
        // Compares every byte, since a download joined at the wrong offset could still have the
        // right length. All three rows pay the same cost for it.
        if (!bytes || bytes->view() != file) {
          std::fprintf(stderr, "download failed: %s\n", bytes ? "wrong bytes" : bytes.error().c_str());
          std::exit(1);
        }
      }));
      // Overwritten each round, so the byte count is the last round's while the time is a median.
      row.bytes = sent;
    }
  }
  std::printf("download of %zu MiB cut once after 40 %%, median of %d\n", megabytes, rounds);
  // A full restart after the cut costs about 0.4 + 1 = 1.40 times the uncut bytes; a continuation
  // from the cut stays near 1.00.
  for (const auto& row : rows)
    std::printf("  %-20s %10.1f MiB sent  %8.1f ms  bytes ratio to uncut %.2f\n", row.name,
                double(row.bytes) / (1024 * 1024), median(row.times) * 1000, double(row.bytes) / double(rows[0].bytes));
  return 0;
}

int verify_bench(std::size_t megabytes, int rounds) {
  TempDir dir("velmoran-bench-");
  MinisignKey key(dir);
  const std::string file = random_bytes(megabytes * 1024 * 1024);
  auto path = dir / "installer";
  write_file(path, file);
  // The version in this comment text is the one passed to `verify_update_signature` below; change
  // both together.
  const std::string signature_file = key.signature_file(file, "timestamp:1714560000\tversion:0.2.0");
  write_file(dir / "installer.minisig", signature_file);
  // The client is handed the signature file's text in base64, while minisign reads the same text
  // plain from disk.
  const std::string signature = updater::encode_base64(signature_file);
  const std::string pubkey = key.pubkey_setting();
  const std::string minisign_command = "minisign -V -q -p " + shell_quote((dir / "release.pub").string()) + " -m " +
                                       shell_quote(path.string()) + " -x " +
                                       shell_quote((dir / "installer.minisig").string());

  std::vector<double> ours, theirs;
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(seconds([&] {
      auto ok = updater::verify_update_signature(file, updater::SignatureCheck{pubkey, signature, "0.2.0", true});
      if (!ok) {
        std::fprintf(stderr, "verification failed: %s\n", ok.error().c_str());
        std::exit(1);
      }
    }));
    theirs.push_back(seconds([&] { run_command(minisign_command); }));
  }
  std::printf("signature check of %zu MiB (ED, BLAKE2b-512 digest), median of %d\n", megabytes, rounds);
  std::printf("  update client: %8.1f ms (the download already in memory)\n", median(ours) * 1000);
  std::printf("  minisign -V:   %8.1f ms (the file from the page cache)\n", median(theirs) * 1000);
  // Times are divided here, not rates, so lower is better, the reverse of the download ratio.
  std::printf("  ratio (client / minisign, goal <= 1.0): %.2f\n", median(ours) / median(theirs));
  return 0;
}

}  // namespace

// Size and rounds are optional, but rounds can only be given after a size. Rounds must be at least
// 1, because the medians need a value. An unknown or absent mode prints the usage and returns 2; a
// failed download or verification exits with 1.
int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (mode == "download") return download_bench(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200, rounds);
  if (mode == "resume") return resume_bench(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64, rounds);
  if (mode == "verify") return verify_bench(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100, rounds);
  std::fprintf(stderr, "usage: %s download|resume|verify [MiB] [rounds]\n", argv[0]);
  return 2;
}
