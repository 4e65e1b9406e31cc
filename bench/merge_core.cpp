// Merge benchmark: 10 generated source files of 15 000 sales rows (about 3 million lines) read
// into the merge work table and written as one document, without the screen, against plain
// buffered I/O of the same bytes in the same run. Each merge runs in a child process so that
// its peak memory is its own; a merge of one file is measured too, to show memory stays flat.
// Plain I/O moves the same bytes, reading the work table back as the document writer does.
// Five merges and five plain runs alternate; the median of the five pair ratios is the result,
// which keeps it steady on a busy machine. "bench_merge_core --profile [DIR]" runs one merge
// in-process only, for a profiler; with DIR it works there and keeps the files, to compare outputs.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EXPORT.h"
#include "app/czyt_xml_jpk.h"
#include "app/firma.h"
#include "app/jpk_dbf.h"
#include "app/startup.h"
#include "bench/bench_util.h"
#include "bench/jpk_source.h"
#include "platform/runtime.h"
#include "platform/scripted_terminal.h"

namespace fs = std::filesystem;

using bench::peak_mb;
using bench::seconds_since;
using bench::size_of;

namespace {

constexpr int kFiles = 10;
constexpr int kRowsPerFile = 15000;

double user_of(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
}
double system_of(const rusage& u) {
  return u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}
double cpu_of(const rusage& u) {
  return user_of(u) + system_of(u);
}

double cpu_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpu_of(u);
}

// The whole merge core as the merge run drives it: work table, every file through the reading
// report, both company tables, the document. Exit status 0 when every row arrived.
int merge(const fs::path& dir, int files) {
  platform::FixedClock clock({2026, 12, 9, 23, 43, 41, 0});
  platform::ScriptedTerminal term(clock);
  platform::Runtime rt(dir, term, clock, platform::Environment{{"HOME", dir.string()}});
  app::JpkSession doc;
  app::create_session_variables(rt, doc);
  app::create_row_buffer(doc);
  if (!app::TWORZ_JPK_DBF(rt)) return 3;
  rt.out.set_echo(false);
  rt.out.set_printer(true);
  rt.files.make_dir("ROB");
  // As in the merge run, the source list (slot 50) is current while the files are read, on
  // the record of the file being read.
  const auto list = rt.files.resolve("rob\\aa01.dbf");
  if (!platform::dbf::Table::create(list, {{"NAZWA", 'C', 12, 0}}, rt.today(), nullptr)) return 3;
  rt.tables.select(50);
  if (!rt.tables.use(list, "aa", platform::dbf::Mode::kExclusive)) return 3;
  for (int i = 0; i < files; ++i) rt.tables.append_blank();
  long rows = 0;
  app::ReadPeriod period;
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_now();
  for (int i = 0; i < files; ++i) {
    rt.tables.current()->go(i + 1);
    if (!rt.out.set_printer_file("ROB\\JPK_01.XML")) return 4;
    const app::ReadSummary read = app::CZYT_XML_JPK(rt, doc, "src" + std::to_string(i) + ".xml");
    rows += read.rows;
    period.take(read);
    if (!rt.out.close_printer_file()) return 5;
  }
  const double reading = seconds_since(t0), reading_cpu = cpu_now() - cpu0;
  if (!app::open_company_table(rt) || !app::open_filing_table(rt)) return 6;
  const auto t1 = std::chrono::steady_clock::now();
  const double cpu1 = cpu_now();
  if (!rt.out.set_printer_file("jpk_vat.xml")) return 7;
  app::EXPORT_JPK_VAT(rt, doc, period);
  if (!rt.out.close_printer_file()) return 8;
  std::printf(
      "  %d file(s): reading %.3f s (cpu %.3f s), writing the document %.3f s (cpu %.3f s)\n",
      files, reading, reading_cpu, seconds_since(t1), cpu_now() - cpu1);
  std::fflush(stdout);
  return rows == static_cast<long>(files) * kRowsPerFile ? 0 : 9;
}

struct ChildRun {
  double seconds;
  double cpu_seconds;
  double system_seconds;  // of cpu_seconds, in the kernel (reading and writing files)
  double peak_mb;
  int status;
};

ChildRun run_merge_in_child(const fs::path& dir, int files) {
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(merge(dir, files));
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {seconds_since(t0), cpu_of(usage), system_of(usage),
          static_cast<double>(usage.ru_maxrss) / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

// Plain buffered I/O of the same bytes the merge moves: read the inputs and write a copy of
// them (the reading reports), write as many bytes as the work table holds and read them all
// back (the document writer reads the work table again), then write the document's bytes.
// The read-back is timed on its own too, to show the comparison without it.
struct PlainRun {
  double seconds, cpu_seconds;
  double readback_seconds, readback_cpu_seconds;
};

PlainRun plain_io(const fs::path& dir, int files, uint64_t table_bytes, uint64_t doc_bytes) {
  const double cpu0 = cpu_now();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<char> buf(1 << 20);
  std::FILE* out = std::fopen((dir / "plain.copy").c_str(), "wb");
  for (int i = 0; i < files; ++i) {
    std::FILE* in = std::fopen((dir / ("src" + std::to_string(i) + ".xml")).c_str(), "rb");
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, n, out);
    std::fclose(in);
  }
  std::fclose(out);
  bench::write_blank_file(dir / "plain.table", table_bytes, buf);
  const double cpu1 = cpu_now();
  const auto t1 = std::chrono::steady_clock::now();
  if (bench::read_file_through(dir / "plain.table", buf) != table_bytes) std::exit(2);
  const double readback = seconds_since(t1), readback_cpu = cpu_now() - cpu1;
  bench::write_blank_file(dir / "plain.doc", doc_bytes, buf);
  return {seconds_since(t0), cpu_now() - cpu0, readback, readback_cpu};
}

}  // namespace

int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::string(argv[1]) == "--profile";
  const bool keep = profile && argc > 2;
  const fs::path dir =
      keep ? fs::path(argv[2])
           : fs::temp_directory_path() / ("spajak-bench-merge-" + std::to_string(getpid()));
  fs::create_directories(dir);
  uint64_t input_bytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path p = dir / ("src" + std::to_string(i) + ".xml");
    bench::generate_source(p, i + 1, kRowsPerFile);
    input_bytes += size_of(p);
  }
  // "--profile": only the merge, in this process, for a profiler.
  if (profile) {
    const int status = merge(dir, kFiles);
    if (!keep) fs::remove_all(dir);
    return status;
  }

  const ChildRun small = run_merge_in_child(dir, 1);
  // Five merges and five plain runs, taken in turns so that both sides meet the same moments
  // of a busy machine; each ratio is of one pair, and the middle one counts.
  constexpr int kPairs = 5;
  std::vector<double> ratios, ratios_without_readback, cpu_ratios, merge_times, plain_times;
  ChildRun full{};
  double peak = 0;
  uint64_t table_bytes = 0, doc_bytes = 0, report_bytes = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    // Each run starts with the disk's write-back done, so that none pays for the one before.
    ::sync();
    const ChildRun run = run_merge_in_child(dir, kFiles);
    if (run.status != 0) {
      full = run;
      break;
    }
    peak = std::max(peak, run.peak_mb);
    if (pair == 0) {
      full = run;
      table_bytes = size_of(dir / "jpk_rob" / "jpk01.dbf");
      doc_bytes = size_of(dir / "jpk_vat.xml");
      report_bytes = size_of(dir / "rob" / "jpk_01.xml");
      // Untimed, as the merge of one file is for the merge: the plain files exist from now
      // on, so every timed run replaces files, as every merge does.
      plain_io(dir, kFiles, table_bytes, doc_bytes);
    }
    ::sync();
    const PlainRun plain = plain_io(dir, kFiles, table_bytes, doc_bytes);
    ratios.push_back(run.seconds / plain.seconds);
    ratios_without_readback.push_back(run.seconds / (plain.seconds - plain.readback_seconds));
    cpu_ratios.push_back(run.cpu_seconds / plain.cpu_seconds);
    merge_times.push_back(run.seconds);
    plain_times.push_back(plain.seconds);
    std::printf("  pair %d: merge %.3f s, plain %.3f s (read-back %.3f s), ratio %.2f\n", pair + 1,
                run.seconds, plain.seconds, plain.readback_seconds, ratios.back());
  }
  full.peak_mb = peak;
  fs::remove_all(dir);

  const double mb = static_cast<double>(input_bytes) / 1e6;
  std::printf("input: %d files, %d sales rows, %.1f MB; work table %.1f MB; document %.1f MB\n",
              kFiles, kFiles * kRowsPerFile, mb, table_bytes / 1e6, doc_bytes / 1e6);
  std::printf("last reading report %.1f MB\n", report_bytes / 1e6);
  std::printf(
      "merge: median %.3f s (first run: cpu %.3f s, of it %.3f s in the kernel), %.1f MB/s\n",
      bench::median(merge_times), full.cpu_seconds, full.system_seconds,
      mb / bench::median(merge_times));
  std::printf("plain buffered I/O of the same bytes: median %.3f s\n", bench::median(plain_times));
  std::printf(
      "median ratio of %d pairs: %.2f with the work table read back, %.2f without; "
      "cpu ratio %.2f\n",
      static_cast<int>(ratios.size()), bench::median(ratios),
      bench::median(ratios_without_readback), bench::median(cpu_ratios));
  std::printf("peak memory: %.1f MB merging %d files, %.1f MB merging 1 file\n", full.peak_mb,
              kFiles, small.peak_mb);
  if (small.status != 0 || full.status != 0) {
    std::printf("merge failed: status %d / %d\n", small.status, full.status);
    return 1;
  }
  std::printf("merge_core ratio=%.2f peak_mb=%.1f\n", bench::median(ratios), full.peak_mb);
  return 0;
}
