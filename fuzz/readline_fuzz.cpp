// Buffered line reading (FREADLINE and its LF twin) against a plain model that works on the
// whole file in memory: every line, position and peeked window must agree, whatever the
// bytes and whatever mix of reads, seeks and peeks (peeks and backward seeks refill the
// buffer from elsewhere in the file).
//
// Input: byte 0 says how many operations follow (0..31), three bytes each (kind, a, b); the
// rest is the file.
// fuzz-sources: lib/tables/_readl.cpp platform/posix/file_hold_posix.cpp
// fuzz-sources: platform/posix/os_posix.cpp
// fuzz-options: -max_len=4096
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "lib/tables/_readl.h"

namespace {

using fuzz_support::check;
using fuzz_support::Scratch;

// The model: the same rules over the whole file.
struct Model {
  std::string_view file;
  int64_t pos = 0;

  std::string_view reach() const {
    if (pos >= static_cast<int64_t>(file.size())) return {};
    return file.substr(static_cast<size_t>(pos), tables::kLineReach);
  }
  std::string_view crlf() {
    const std::string_view w = reach();
    const size_t k = w.find("\r\n");
    if (k != std::string_view::npos) {
      pos += static_cast<int64_t>(k) + 2;
      return w.substr(0, k);
    }
    ++pos;
    return {};
  }
  std::string_view lf() {
    const std::string_view w = reach();
    const size_t j = w.find('\n');
    if (j != std::string_view::npos) {
      const size_t len = j > 0 && w[j - 1] == '\r' ? j - 1 : j;
      if (len <= tables::kMaxLine) {
        pos += static_cast<int64_t>(j) + 1;
        return w.substr(0, len);
      }
    }
    ++pos;
    return {};
  }
  std::string_view peek(int64_t offset, size_t len) const {
    if (offset >= static_cast<int64_t>(file.size())) return {};
    return file.substr(static_cast<size_t>(offset), len);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t ops = std::min<size_t>(data[0] % 32, (size - 1) / 3);
  const uint8_t* op = data + 1;
  const std::string_view content(reinterpret_cast<const char*>(data + 1 + 3 * ops),
                                 size - 1 - 3 * ops);

  static const Scratch scratch;
  const std::filesystem::path path = scratch.folder / "lines.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  // One reader for all inputs: opening again keeps its (large) buffer allocated.
  static tables::LineFile file;
  check(file.open(path), "a file opens");
  check(file.size() == static_cast<int64_t>(content.size()), "size is the file's");
  Model model{content};

  // The operations first, then both kinds of reading to the end as callers do.
  for (size_t i = 0; i < ops; ++i, op += 3) {
    const int64_t where = static_cast<int64_t>(op[1]) * 32 + op[2] % 32 - 16;
    switch (op[0] % 5) {
      case 0:
        check(tables::FREADLINE(file) == model.crlf(), "CR LF line");
        break;
      case 1:
        check(file.read_lf_line() == model.lf(), "LF line");
        break;
      case 2:
        file.seek(where);
        model.pos = where < 0 ? 0 : where;
        break;
      case 3: {
        const int64_t at = where < 0 ? 0 : where;
        const size_t len = op[2] * 7u;
        check(file.peek(at, len) == model.peek(at, len), "peeked bytes");
        break;
      }
      default:
        file.seek(file.pos() / 2);
        model.pos /= 2;
        break;
    }
    check(file.pos() == model.pos, "position after an operation");
  }
  const bool lf = ops % 2 == 1;
  while (file.pos() < file.size()) {
    const std::string_view got = lf ? file.read_lf_line() : tables::FREADLINE(file);
    const std::string_view want = lf ? model.lf() : model.crlf();
    check(got == want, "line while reading to the end");
    check(got.size() <= tables::kMaxLine, "no line beyond the longest");
    check(file.pos() == model.pos, "position while reading to the end");
  }
  check(!file.failed(), "no read failed");
  return 0;
}
