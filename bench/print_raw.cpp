// Raw printing benchmark: a 100 MB report through the print dispatcher and raw output into
// a port that names a file (SPAJAK_LPT1=/path), against a plain copy of the same bytes in
// the same run. Each is run twice; the faster run of each counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "lib/report/print_keys.h"
#include "platform/runtime.h"
#include "platform/scripted_terminal.h"

using bench::peak_mb;
using bench::seconds_since;
using bench::size_of;

namespace {

// Copies the file through a 64 KB buffer and returns the seconds taken, or -1 when either file
// cannot be opened.
double plain_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!in || !out) return -1;
  std::vector<char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, n, out);
  std::fclose(in);
  std::fclose(out);
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  // The optional argument is the report size in decimal megabytes: "20" gives 20 000 000 bytes.
  const uint64_t target = argc > 1 ? std::stoull(argv[1]) * 1000000ull : 100000000ull;
  const auto dir = std::filesystem::temp_directory_path() / "spajak-bench-print-raw";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto report = dir / "report.txt";
  const auto copy = dir / "copy.out";
  const auto port = dir / "lpt1.out";
  {
    std::ofstream f(report, std::ios::binary);
    std::string line;
    uint64_t written = 0;
    // Whole lines are written until the target is reached, so the report can run past it by up to
    // one line.
    for (uint64_t i = 0; written < target; ++i) {
      line.assign("  ");
      line += std::to_string(i);
      line += "  FV/2026/12/";
      line += std::to_string(i * 7919 % 1000003);
      // Pads each line by 0 to 36 spaces so line lengths vary; for example, i = 3 adds 18 spaces.
      line.append(i % 7 * 6, ' ');
      line += "  1234.56  282.65\r\n";
      f.write(line.data(), static_cast<std::streamsize>(line.size()));
      written += line.size();
    }
  }

  platform::FixedClock clock({2026, 12, 9, 10, 0, 0, 0});
  platform::ScriptedTerminal term(clock);
  // SPAJAK_LPT1 points the printer port at lpt1.out, so the raw output lands in a file that can be
  // measured.
  platform::Runtime rt(dir, term, clock, {{"SPAJAK_LPT1", port.string()}});

  double plain = 1e9, raw = 1e9;
  bool ok = true;
  for (int round = 0; round < 2; ++round) {
    plain = std::min(plain, plain_copy(report, copy));
    const auto t0 = std::chrono::steady_clock::now();
    // The print call comes before `&& ok` so that it still runs, and is still timed, after an
    // earlier failure.
    ok = report::FILETOPRINTER(rt, "report.txt") && ok;
    raw = std::min(raw, seconds_since(t0));
  }
  const uint64_t in_size = size_of(report), out_size = size_of(port);
  // The port file must be exactly two bytes longer than the report, so the second round's output
  // has to replace the first's rather than add to it.
  ok = ok && out_size == in_size + 2 && size_of(copy) == in_size;
  std::filesystem::remove_all(dir);

  std::printf("report: %llu bytes; printed %llu bytes\n", static_cast<unsigned long long>(in_size),
              static_cast<unsigned long long>(out_size));
  std::printf("raw output: %.3f s; plain copy: %.3f s\n", raw, plain);
  std::printf("print_raw ratio=%.2f peak_mb=%.1f\n", raw / plain, peak_mb());
  return ok ? 0 : 1;
}
