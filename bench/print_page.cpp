// Page printer benchmark: reports of about 1 000 and 5 000 pages (20 MB) drawn through the
// page printer's parser into a cairo PDF file, each in a child process so that its peak
// memory is its own; compared with enscript piped into ps2pdf on the 20 MB report.
// The ratio compares processor time (user + system, children included), which a machine
// shared with other work does not stretch as it does the wall clock; both are printed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_util.h"
#include "lib/report/page_parser.h"
#include "lib/report/report_source.h"
#include "platform/posix/cairo_page_device.h"

using bench::seconds_since;
using bench::size_of;

namespace {

// A report page: 60 lines of 58 characters with Polish letters (code page 852), a bold
// heading, a letter-backspace-accent triple, and a form feed at its end.
void write_report(const std::filesystem::path& path, int pages) {
  std::ofstream f(path, std::ios::binary);
  std::string page;
  for (int p = 0; p < pages; ++p) {
    page.assign("\x1b(s3BZestawienie sprzeda\xBEy, strona ");
    page += std::to_string(p + 1);
    page += "\x1b(s0B\r\n";
    for (int l = 1; l < 60; ++l) {
      char line[80];
      std::snprintf(line, sizeof line, "%6d  Ksi\xA9gowo\x98\x86 z\b.%-22s %12d,%02d z\x88\r\n",
                    p * 60 + l, " ", (p * 7919 + l * 104729) % 1000000, l % 100);
      page += line;
    }
    page += "\x0c";
    f.write(page.data(), static_cast<std::streamsize>(page.size()));
  }
}

// Draws the report into a PDF; seconds taken.
double print_to_pdf(const std::filesystem::path& report, const std::filesystem::path& pdf) {
  const auto t0 = std::chrono::steady_clock::now();
  auto source = report::open_report_source(report);
  auto device = platform::CairoPageDevice::to_file(pdf);
  if (!source || !device->start_document("bench")) return -1;
  report::PageParser parser(*device, 0, 999999, {});
  parser.begin();
  std::string block(report::PageParser::kBlockSize, '\0');
  size_t filled = 0;
  bool at_end = false;
  while (!parser.finished()) {
    while (!at_end && filled < block.size()) {
      const size_t got = source->read(block.data() + filled, block.size() - filled);
      if (got == 0) at_end = true;
      filled += got;
    }
    if (filled == 0) break;
    const size_t taken = parser.parse_block(std::string_view(block.data(), filled));
    block.erase(0, taken);
    block.resize(report::PageParser::kBlockSize);
    filled -= taken;
  }
  parser.end();
  if (!device->end_document()) return -1;
  return seconds_since(t0);
}

struct Run {
  double seconds = -1;  // wall clock
  double cpu = 0;       // user + system
  double peak_mb = 0;
};

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs print_to_pdf in a child process: its time and its own peak memory.
Run run_child(const std::filesystem::path& report, const std::filesystem::path& pdf) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double s = print_to_pdf(report, pdf);
    if (write(fds[1], &s, sizeof s) != sizeof s) _exit(2);
    _exit(s < 0 ? 1 : 0);
  }
  close(fds[1]);
  Run run;
  double s = -1;
  if (read(fds[0], &s, sizeof s) == sizeof s) run.seconds = s;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run.seconds = -1;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpu = cpu_seconds(usage);
  return run;
}

int pdf_pages(const std::filesystem::path& pdf) {
  const std::string cmd = "pdfinfo '" + pdf.string() + "' 2>/dev/null | sed -n 's/^Pages: *//p'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int pages = -1;
  if (std::fscanf(p, "%d", &pages) != 1) pages = -1;
  pclose(p);
  return pages;
}

}  // namespace

int main() {
  if (std::system("command -v enscript >/dev/null && command -v ps2pdf >/dev/null") != 0) {
    std::fprintf(stderr,
                 "print_page: needs enscript and ps2pdf (apt-get install enscript ghostscript)\n");
    return 2;
  }
  const auto dir = std::filesystem::temp_directory_path() / "spajak-bench-print-page";
  std::filesystem::create_directories(dir);
  bool ok = true;
  double peak = 0, ours_big = 0;
  for (int pages : {1000, 5000}) {
    const auto report = dir / ("raport" + std::to_string(pages) + ".txt");
    write_report(report, pages);
    const auto pdf = dir / "out.pdf";
    const Run run = run_child(report, pdf);
    const int got = pdf_pages(pdf);
    std::printf(
        "%d pages, %.1f MB report: %.2f s (%.2f s processor), %.0f pages/s, peak %.1f MB, "
        "PDF %.1f MB, %d pages\n",
        pages, static_cast<double>(size_of(report)) / 1e6, run.seconds, run.cpu,
        run.cpu > 0 ? pages / run.cpu : 0.0, run.peak_mb, static_cast<double>(size_of(pdf)) / 1e6,
        got);
    ok = ok && run.seconds > 0 && got == pages;
    peak = std::max(peak, run.peak_mb);
    if (pages == 5000) ours_big = run.cpu;
  }

  {
    // 20 MB without a line end: one endless line, memory must stay flat all the same.
    const auto report = dir / "no-line-ends.txt";
    {
      std::ofstream f(report, std::ios::binary);
      const std::string chunk(1 << 20, 'x');
      for (int i = 0; i < 20; ++i)
        f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    const Run run = run_child(report, dir / "out.pdf");
    std::printf("20 MB without a line end: %.2f s (%.2f s processor), peak %.1f MB\n", run.seconds,
                run.cpu, run.peak_mb);
    ok = ok && run.seconds > 0;
    peak = std::max(peak, run.peak_mb);
  }

  // What a user would otherwise run on the same report.
  const auto report = dir / "raport5000.txt";
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string cmd = "bash -c \"set -o pipefail; enscript -q -B -X latin2 -p - '" +
                          report.string() + "' | ps2pdf - '" + (dir / "enscript.pdf").string() +
                          "'\"";
  const int rc = std::system(cmd.c_str());
  const double wall = seconds_since(t0);
  getrusage(RUSAGE_CHILDREN, &after);
  const double theirs = cpu_seconds(after) - cpu_seconds(before);
  std::printf("enscript | ps2pdf: %.2f s (%.2f s processor, exit %d), %d pages\n", wall, theirs, rc,
              pdf_pages(dir / "enscript.pdf"));
  std::filesystem::remove_all(dir);
  ok = ok && rc == 0;
  std::printf("print_page ratio=%.3f peak_mb=%.1f\n", theirs > 0 ? ours_big / theirs : 0.0, peak);
  return ok ? 0 : 1;
}
