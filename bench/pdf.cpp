// PDF benchmark: the PDF copy of a generated UTF-8 report (a merged JPK document, 100 MB
// or the size in MB given), against plain buffered I/O of the same bytes (the report read,
// as many bytes written as the PDF holds) and against enscript piped into ps2pdf, the
// tools a user would pick instead. Peak memory is taken after a 10 MB report and again
// after the large one: it must not grow with the report.
#include "lib/report/pdf.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/jpk_source.h"
#include "platform/scripted_terminal.h"

using bench::peak_mb;
using bench::seconds_since;
using bench::size_of;

namespace {

using Clock = std::chrono::steady_clock;

// A source file of about `mb` megabytes (one row is about 900 bytes).
void write_report(const std::filesystem::path& path, double mb) {
  bench::generate_source(path, 1, static_cast<int>(mb * 1e6 / 800));
}

// The PDF through the program's own path: TWORZ_PDF on the report named by PLIK.
double own_pdf(const std::filesystem::path& dir, const std::string& report, uint64_t* bytes) {
  platform::FixedClock clock({2026, 12, 9, 23, 43, 41, 0});
  platform::ScriptedTerminal term(clock);
  platform::Runtime rt(dir, term, clock);
  rt.vars.PLIK = report;
  const auto t0 = Clock::now();
  const std::string target = report::TWORZ_PDF(rt, "WYNIK");
  const double s = seconds_since(t0);
  if (target.empty()) {
    std::fprintf(stderr, "the PDF was not written\n");
    std::exit(1);
  }
  *bytes = size_of(rt.files.resolve(target));
  return s;
}

// The same report read and `bytes` bytes written, through 64 KB buffers.
double plain_io(const std::filesystem::path& report, const std::filesystem::path& out,
                uint64_t bytes) {
  const auto t0 = Clock::now();
  std::FILE* in = std::fopen(report.c_str(), "rb");
  std::FILE* o = std::fopen(out.c_str(), "wb");
  std::vector<char> buf(1 << 16);
  uint64_t checksum = 0;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) checksum += buf[n / 2];
  std::fclose(in);
  for (uint64_t left = bytes; left > 0;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
    buf[0] = static_cast<char>(checksum);
    std::fwrite(buf.data(), 1, k, o);
    left -= k;
  }
  std::fclose(o);
  return seconds_since(t0);
}

double peer(const std::filesystem::path& report, const std::filesystem::path& out) {
  const std::string cmd = "enscript -q -B -X 88591 -p - '" + report.string() + "' | ps2pdf - '" +
                          out.string() + "' 2>/dev/null";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = seconds_since(t0);
  if (rc != 0 || size_of(out) == 0) {
    std::fprintf(stderr, "enscript | ps2pdf failed (%d)\n", rc);
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::stod(argv[1]) : 100;
  const auto dir = std::filesystem::temp_directory_path() / "spajak-bench-pdf";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  uint64_t bytes = 0;
  write_report(dir / "maly.xml", 10);
  own_pdf(dir, "MALY.XML", &bytes);
  const double peak_small = peak_mb();

  write_report(dir / "raport.xml", mb);
  const uint64_t report_size = size_of(dir / "raport.xml");
  double best_own = 1e9, best_plain = 1e9;
  for (int round = 0; round < 2; ++round) {
    best_own = std::min(best_own, own_pdf(dir, "RAPORT.XML", &bytes));
    best_plain = std::min(best_plain, plain_io(dir / "raport.xml", dir / "plain.out", bytes));
  }
  const double peak_large = peak_mb();
  // "--no-peer" leaves the peer out (a quick look while tuning); the result line then
  // has no peer_ratio.
  const bool with_peer = !(argc > 2 && std::string(argv[2]) == "--no-peer");
  const double peer_s = with_peer ? peer(dir / "raport.xml", dir / "peer.pdf") : 0;
  std::filesystem::remove_all(dir);

  std::printf("report: %.1f MB, PDF: %.1f MB\n", report_size / 1e6, bytes / 1e6);
  std::printf("own PDF %.3f s, plain I/O %.3f s, enscript | ps2pdf %.3f s\n", best_own, best_plain,
              peer_s);
  std::printf("peak memory: %.1f MB after 10 MB, %.1f MB after %.0f MB\n", peak_small, peak_large,
              mb);
  if (with_peer)
    std::printf("pdf ratio=%.3f peak_mb=%.1f peer_ratio=%.4f\n", best_own / best_plain, peak_large,
                best_own / peer_s);
  else
    std::printf("pdf ratio=%.3f peak_mb=%.1f\n", best_own / best_plain, peak_large);
  return 0;
}
