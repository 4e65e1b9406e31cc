// Whole-merge benchmark: MAIN on the scripted keyboard over 10 generated source files of
// 15 000 sales rows (about 3 million lines): selection, reading with its viewers, both
// forms, the folder prompt and the document. Compared with plain buffered I/O of the same
// bytes in the same run: the inputs copied, the work table written and read back, the
// document written. Five merges and five plain runs alternate and the median of the pair
// ratios counts. The merge runs in a child process so that its peak memory is its own; the
// document's rows are counted afterwards, outside the measured time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EXPORT.h"
#include "app/firma.h"
#include "app/schema_check.h"
#include "app/startup.h"
#include "bench/bench_util.h"
#include "bench/jpk_source.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"

namespace fs = std::filesystem;
namespace key = platform::key;

using bench::peak_mb;
using bench::seconds_since;
using bench::size_of;

namespace {

constexpr int kFiles = 10;
constexpr int kRows = 15000;

// The merge as a user makes it; exit status 0 when MAIN ends normally.
int merge(const fs::path& dir) {
  platform::FixedClock clock({2026, 12, 11, 12, 0, 0, 0});
  platform::ScriptedTerminal term(clock);
  // The schema check after writing is timed apart (see main): here it finds no schema, says
  // so and waits for a key.
  platform::Runtime rt(dir, term, clock,
                       {{"HOME", dir.string()}, {"SPAJAK_SCHEMA_DIR", (dir / "brak").string()}});
  if (!app::open_company_table(rt) || !app::open_filing_table(rt)) return 3;
  rt.tables.close_all();
  for (int i = 0; i < kFiles; ++i) term.type({' ', key::kDown});
  term.type(key::kEsc);
  for (int i = 0; i < kFiles; ++i) term.type(key::kEsc);  // reading viewers
  term.type({key::kPgDn, key::kPgDn, key::kEnter, key::kEsc, ' '});
  return app::MAIN(rt) == 0 ? 0 : 4;
}

// Sales rows in the merged document, counted after the timed merge.
long rows_in_document(const fs::path& dir) {
  std::FILE* f = std::fopen((dir / "jpk_vat" / "jpk_vat.xml").c_str(), "rb");
  if (!f) return -1;
  long rows = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f))
    if (std::string_view(line).find("<tns:SprzedazWiersz") != std::string_view::npos) ++rows;
  std::fclose(f);
  return rows;
}

struct MergeRun {
  double seconds, peak_mb;
  int status;
};

// One merge in a child process, so that its peak memory is its own.
MergeRun run_merge(const fs::path& dir) {
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) _exit(merge(dir));
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {seconds_since(t0), usage.ru_maxrss / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : 99};
}

// Plain buffered I/O of the same bytes: read every input and write a copy of it (the reading
// reports), write as many bytes as the work table holds and read them all back (the
// document writer reads the work table again), then write the document's bytes. The
// read-back is timed on its own too, to show the comparison without it.
struct PlainRun {
  double seconds, readback_seconds;
};

PlainRun plain_io(const fs::path& dir, uint64_t table_bytes, uint64_t doc_bytes) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<char> buf(1 << 16);
  std::FILE* out = std::fopen((dir / "plain.copy").c_str(), "wb");
  for (int i = 0; i < kFiles; ++i) {
    std::FILE* in = std::fopen((dir / ("src_" + std::to_string(i) + ".xml")).c_str(), "rb");
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) std::fwrite(buf.data(), 1, n, out);
    std::fclose(in);
  }
  std::fclose(out);
  bench::write_blank_file(dir / "plain.table", table_bytes, buf);
  const auto t1 = std::chrono::steady_clock::now();
  if (bench::read_file_through(dir / "plain.table", buf) != table_bytes) std::exit(2);
  const double readback = seconds_since(t1);
  bench::write_blank_file(dir / "plain.doc", doc_bytes, buf);
  return {seconds_since(t0), readback};
}

}  // namespace

// "bench_merge_full --profile [DIR]" runs one merge in this process only, for a profiler;
// with DIR it works there and keeps the files, to compare outputs.
int main(int argc, char** argv) {
  const bool profile = argc > 1 && std::string(argv[1]) == "--profile";
  const bool keep = profile && argc > 2;
  const fs::path dir =
      keep ? fs::path(argv[2])
           : fs::temp_directory_path() / ("spajak-bench-full-" + std::to_string(getpid()));
  if (!keep) fs::remove_all(dir);
  fs::create_directories(dir);
  uint64_t input = 0;
  for (int i = 0; i < kFiles; ++i) {
    fs::path p = dir / ("src_" + std::to_string(i) + ".xml");
    bench::generate_source(p, i + 1, kRows);
    input += size_of(p);
  }
  if (profile) {
    const int status = merge(dir);
    if (!keep) fs::remove_all(dir);
    return status;
  }

  // Five merges and five plain runs, taken in turns so that both sides meet the same moments
  // of a busy machine; each ratio is of one pair, and the middle one counts. An untimed plain
  // run first makes its files, so every timed run replaces files, as every merge does.
  constexpr int kPairs = 5;
  std::vector<double> ratios, ratios_without_readback, merge_times, plain_times;
  MergeRun run{0, 0, 0};
  double peak = 0;
  long rows = 0;
  uint64_t table_bytes = 0, doc_bytes = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    // Each run starts with the disk's write-back done, so that none pays for the one before.
    ::sync();
    run = run_merge(dir);
    if (run.status != 0) break;
    peak = std::max(peak, run.peak_mb);
    if (pair == 0) {
      rows = rows_in_document(dir);
      table_bytes = size_of(dir / "jpk_rob" / "jpk01.dbf");
      doc_bytes = size_of(dir / "jpk_vat" / "jpk_vat.xml");
      plain_io(dir, table_bytes, doc_bytes);
      // The program checks the document against the official schema after the merge: timed
      // on its own line, apart from the merge the ratio measures.
      const auto t0 = std::chrono::steady_clock::now();
      const app::SchemaResult check =
          app::check_jpk_document(dir / "jpk_vat" / "jpk_vat.xml", platform::Environment{});
      std::printf("schema check of the document: %.2f s (%s, not part of the merge's time)\n",
                  seconds_since(t0),
                  check.status == app::SchemaStatus::kNoSchema ? "no schema"
                  : check.valid()                              ? "valid"
                                                               : "not valid");
    }
    ::sync();
    const PlainRun plain = plain_io(dir, table_bytes, doc_bytes);
    ratios.push_back(run.seconds / plain.seconds);
    ratios_without_readback.push_back(run.seconds / (plain.seconds - plain.readback_seconds));
    merge_times.push_back(run.seconds);
    plain_times.push_back(plain.seconds);
    std::printf("  pair %d: merge %.2f s, plain %.2f s (read-back %.2f s), ratio %.2f\n", pair + 1,
                run.seconds, plain.seconds, plain.readback_seconds, ratios.back());
  }
  const int code = run.status != 0 ? run.status : rows == static_cast<long>(kFiles) * kRows ? 0 : 6;
  fs::remove_all(dir);

  std::printf("input %.1f MB in %d files, output %.1f MB; merge %.2f s, plain I/O %.2f s (%s)\n",
              input / 1e6, kFiles, (table_bytes + doc_bytes) / 1e6, bench::median(merge_times),
              bench::median(plain_times), code == 0 ? "all rows merged" : "FAILED");
  std::printf("median ratio of %d pairs: %.2f with the work table read back, %.2f without\n",
              static_cast<int>(ratios.size()), bench::median(ratios),
              bench::median(ratios_without_readback));
  std::printf("merge_full ratio=%.2f peak_mb=%.1f\n", bench::median(ratios), peak);
  return code;
}
