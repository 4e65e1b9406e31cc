// Schema check benchmark: merged documents of the merge benchmark's size (10 generated files of
// 16 500 sales rows, about 94 MB) and of one such file (about 10 MB) are made by the real merge
// core with valid company data, then checked by the program's streaming validation and by
// `xmllint --stream --noout --schema` (the tool a user would pick) on the same file in the same
// run. Every run is a child process of a small parent, so each peak memory is its own; each
// check runs twice and the faster run counts. The ratio compares processor time (user +
// system), which a busy machine disturbs less than wall time.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EXPORT.h"
#include "app/czyt_xml_jpk.h"
#include "app/firma.h"
#include "app/jpk_dbf.h"
#include "app/schema_check.h"
#include "app/startup.h"
#include "bench/bench_util.h"
#include "bench/jpk_source.h"
#include "platform/runtime.h"
#include "platform/scripted_terminal.h"

namespace fs = std::filesystem;

namespace {

// With the NrKontrahenta lines left out (see without_buyer_ids), 16 500 rows a file give the
// size of the merge benchmark's document, about 94 MB, and stay under the reader's line cap.
constexpr int kFiles = 10;
constexpr int kRowsPerFile = 16500;

// Reads `files` generated sources into the work table and writes the document `out`, with
// company data that the schema accepts. Exit status 0 when the document is written.
int merge(const fs::path& dir, int files, const std::string& out) {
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
  app::ReadPeriod period;
  for (int i = 0; i < files; ++i) {
    if (!rt.out.set_printer_file("ROB\\JPK_01.XML")) return 4;
    period.take(app::CZYT_XML_JPK(rt, doc, "src" + std::to_string(i) + ".xml"));
    if (!rt.out.close_printer_file()) return 5;
  }
  if (!app::open_company_table(rt)) return 6;
  for (auto [field, value] : {std::pair{"NODB", "Biuro Rachunkowe"},
                              {"REGON", "526-104-08-28"},
                              {"MODB", "Krakow"},
                              {"KODB", "31-019"}})
    if (!rt.tables.current()->put(field, value)) return 6;
  if (!app::open_filing_table(rt)) return 6;
  auto* filing = rt.tables.current();
  if (!filing->lock_record()) return 6;
  for (auto [field, value] : {std::pair{"KOD_US", "1206"},
                              {"REGON", "123456789"},
                              {"WOJ", "malopolskie"},
                              {"POW", "Krakow"},
                              {"GMINA", "Krakow"},
                              {"NR_DOMU", "1"},
                              {"POCZTA", "Krakow"}})
    if (!filing->put(field, value)) return 6;
  filing->unlock();
  doc.M_CEL = "1";
  if (!rt.out.set_printer_file(out)) return 7;
  app::EXPORT_JPK_VAT(rt, doc, period);
  return rt.out.close_printer_file() ? 0 : 8;
}

// The generated sources without their NrKontrahenta lines: the document writer copies a
// buyer's id into a NrKontrahenta line, which the JPK_VAT (1) schema does not allow in a sales
// row, and this benchmark needs documents that conform.
bool without_buyer_ids(const fs::path& from, const fs::path& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (!in || !out) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, in))
    if (!std::strstr(line, "<tns:NrKontrahenta>")) std::fputs(line, out);
  std::fclose(in);
  return std::fclose(out) == 0;
}

struct ChildRun {
  double seconds, cpu_seconds, peak_mb;
  int status;
};

template <typename F>
ChildRun in_child(F&& body) {
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  return {
      bench::seconds_since(t0),
      u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6,
      static_cast<double>(u.ru_maxrss) / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

// The faster of two runs by processor time, with the higher of the two peaks.
template <typename F>
ChildRun best_of_two(F&& body) {
  ChildRun a = in_child(body);
  const ChildRun b = in_child(body);
  const double peak = std::max(a.peak_mb, b.peak_mb);
  if (b.status == a.status && b.cpu_seconds < a.cpu_seconds) a = b;
  a.peak_mb = peak;
  return a;
}

struct Compared {
  ChildRun ours, xmllint;
};

Compared check(const fs::path& doc, const fs::path& schema) {
  Compared c;
  c.ours = best_of_two([&] {
    const app::SchemaResult r = app::validate_jpk_document(doc, schema);
    if (!r.valid()) {
      std::printf("  not valid: %s line %ld: %s\n", r.detail.c_str(),
                  r.errors.empty() ? 0L : r.errors.front().line,
                  r.errors.empty() ? "" : r.errors.front().message.c_str());
      std::fflush(stdout);
      return 1;
    }
    return 0;
  });
  c.xmllint = best_of_two([&] {
    const std::string catalog = "XML_CATALOG_FILES=" + (schema / "catalog.xml").string();
    const std::string main_schema = (schema / app::kSchemaMainFile).string();
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);
    char* const env[] = {const_cast<char*>(catalog.c_str()), nullptr};
    const char* const args[] = {"xmllint",  "--stream",          "--noout",   "--nonet",
                                "--schema", main_schema.c_str(), doc.c_str(), nullptr};
    execve("/usr/bin/xmllint", const_cast<char* const*>(args), env);
    return 127;
  });
  return c;
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("spajak-bench-validate-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path schema = app::find_schema_dir({});
  if (schema.empty()) {
    std::printf("no schema folder\n");
    return 1;
  }
  for (int i = 0; i < kFiles; ++i) {
    const fs::path src = dir / ("src" + std::to_string(i) + ".xml");
    bench::generate_source(dir / "raw.xml", i + 1, kRowsPerFile);
    if (!without_buyer_ids(dir / "raw.xml", src)) return 1;
  }
  const ChildRun small_merge = in_child([&] { return merge(dir, 1, "small.xml"); });
  const ChildRun large_merge = in_child([&] { return merge(dir, kFiles, "large.xml"); });
  if (small_merge.status != 0 || large_merge.status != 0) {
    std::printf("merge failed: status %d / %d\n", small_merge.status, large_merge.status);
    fs::remove_all(dir);
    return 1;
  }

  int status = 0;
  double ratio = 0, peak = 0;
  for (const char* name : {"small.xml", "large.xml"}) {
    const fs::path doc = dir / name;
    const Compared c = check(doc, schema);
    const double mb = bench::size_of(doc) / 1e6;
    std::printf(
        "%.1f MB document: validate %.3f s (cpu %.3f s, peak %.1f MB); "
        "xmllint --stream %.3f s (cpu %.3f s, peak %.1f MB); cpu ratio %.2f\n",
        mb, c.ours.seconds, c.ours.cpu_seconds, c.ours.peak_mb, c.xmllint.seconds,
        c.xmllint.cpu_seconds, c.xmllint.peak_mb, c.ours.cpu_seconds / c.xmllint.cpu_seconds);
    if (c.ours.status != 0 || c.xmllint.status != 0) {
      std::printf("  failed: validate status %d, xmllint status %d\n", c.ours.status,
                  c.xmllint.status);
      status = 1;
    }
    ratio = c.ours.cpu_seconds / c.xmllint.cpu_seconds;  // the large document's counts
    peak = std::max(peak, c.ours.peak_mb);
  }
  fs::remove_all(dir);
  if (status != 0) return status;
  std::printf("validate ratio=%.2f peak_mb=%.1f\n", ratio, peak);
  return 0;
}
