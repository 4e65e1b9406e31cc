// Raw output: the file streamed in blocks of kRawBlock bytes, a line at a time, so memory
// stays at one block whatever the file's size or the length of its lines.
#include "lib/report/typefile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/os.h"

namespace report {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens the report, asking whether to try again while it cannot be opened.
FilePtr open_report(platform::Runtime& rt, std::string_view file) {
  for (;;) {
    const std::filesystem::path path = rt.files.resolve(file);
    if (!path.empty())
      if (std::FILE* f = platform::open_file(path, "rb")) return FilePtr(f);
    if (platform::ALERT(rt, "Open Error: " + std::string(file), {"Retry", "Cancel"}) != 1)
      return nullptr;
  }
}

}  // namespace

bool PRNTYPEFILE(platform::Runtime& rt, std::string_view file, int margin, long first_line,
                 long last_line) {
  FilePtr in = open_report(rt, file);
  if (!in) return false;

  const bool printer_was = rt.out.printer(), echo_was = rt.out.echo();
  rt.out.set_printer(true);
  rt.out.set_echo(false);
  rt.out.write("\r\n");

  const std::string blanks(static_cast<size_t>(margin > 0 ? margin : 0), ' ');
  std::vector<char> block(kRawBlock);
  std::string out;
  out.reserve(kRawBlock * 2);
  long line = 1;           // the number of the line being sent
  bool line_start = true;  // nothing of the current line was handled yet
  bool after_cr = false;   // the line's CR was the last byte of the previous block
  bool done = line > last_line;
  size_t n;
  while (!done && (n = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    const std::string_view b(block.data(), n);
    size_t i = 0;
    auto end_line = [&] {
      ++line;
      line_start = true;
      done = line > last_line;
    };
    if (after_cr) {  // the byte after a CR goes with its line
      if (line >= first_line) out += b[0];
      after_cr = false;
      i = 1;
      end_line();
    }
    while (!done && i < n) {
      const bool wanted = line >= first_line;
      if (line_start) {
        if (wanted) out += blanks;
        line_start = false;
      }
      const size_t cr = b.find('\r', i);
      if (cr == std::string_view::npos) {  // the line goes on in the next block
        if (wanted) out.append(b.substr(i));
        i = n;
      } else if (cr + 1 == n) {  // its last byte waits in the next block
        if (wanted) out.append(b.substr(i));
        after_cr = true;
        i = n;
      } else {
        if (wanted) out.append(b.substr(i, cr + 2 - i));
        i = cr + 2;
        end_line();
      }
    }
    rt.out.write(out);
    out.clear();
    if (rt.out.failed()) break;  // the printer is gone: reading on would send nothing
  }

  const bool read_ok = !std::ferror(in.get());
  rt.out.set_printer(printer_was);
  rt.out.set_echo(echo_was);
  return read_ok;
}

}  // namespace report
