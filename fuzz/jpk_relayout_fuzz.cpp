// libFuzzer target for the re-layout of JPK_VAT files and the layout test: any bytes as a
// source file; whatever is rewritten must rewrite again to the very same bytes. Run by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. -I/usr/include/libxml2 \
//     -DSPAJAK_HAVE_LIBXML2=1 fuzz/jpk_relayout_fuzz.cpp app/jpk_relayout.cpp -lxml2 \
//     -o jpk_relayout_fuzz && ./jpk_relayout_fuzz -max_len=65536 tests/fixtures/merge
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/jpk_relayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "relayout-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
  }();
  const auto source = dir / "source.xml";
  const auto work = dir / "work.xml";
  const auto again = dir / "again.xml";
  std::FILE* f = std::fopen(source.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  app::in_reader_layout(source);
  if (!app::relayout_jpk(source, work)) return 0;
  app::in_reader_layout(work);
  if (!app::relayout_jpk(work, again)) std::abort();
  const auto bytes = [](const std::filesystem::path& p) {
    std::string s;
    if (std::FILE* in = std::fopen(p.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) s.append(buf, n);
      std::fclose(in);
    }
    return s;
  };
  if (bytes(work) != bytes(again)) std::abort();
  return 0;
}
