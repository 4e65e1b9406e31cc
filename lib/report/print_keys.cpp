// Report printing: the print dispatcher, the print copies and the viewer's print keys.
#include "lib/report/print_keys.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "lib/report/config.h"
#include "lib/report/inifiles.h"
#include "lib/report/typefile.h"
#include "lib/report/w32tfile.h"
#include "lib/tables/_fun1.h"
#include "lib/tables/_fun3.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/os.h"
#include "platform/printing.h"
#include "platform/text.h"

namespace report {
namespace {

namespace key = platform::key;
using tables::_OKNO_;

constexpr int kPromptRow = 24;
constexpr int kRangeWidth = 20;
// Line spacing of 32/216 inch (ESC "3" and a blank) and condensed print (ESC "!" 5): the
// print copies begin with them so that a wide report fits the paper.
constexpr std::string_view kCondensed =
    "\x1b"
    "3 \x1b!\x05";
constexpr size_t kShownName = 18;
constexpr long kToTheEnd =
    std::numeric_limits<long>::max();  // as much of a printer name as a message window holds

std::string trim(std::string_view text) {
  return std::string(platform::trim_blanks(text));
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value as lines are compared with it: without leading blanks, letters upper-cased.
std::string match_key(std::string_view value) {
  const size_t b = value.find_first_not_of(' ');
  std::string k(b == std::string_view::npos ? std::string_view() : value.substr(b));
  for (char& c : k) c = upper(c);
  return k;
}

// The line, without its leading blanks, begins with `k` (a match_key), letter case ignored.
bool begins_with(std::string_view line, const std::string& k) {
  const size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return k.empty();
  line.remove_prefix(b);
  if (line.size() < k.size()) return false;
  for (size_t i = 0; i < k.size(); ++i)
    if (upper(line[i]) != k[i]) return false;
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The lines of a file as ended by CR LF, of any length; a last line without CR LF is a
// line too, so a copy loses nothing.
class CrLfLines {
 public:
  explicit CrLfLines(std::FILE* f) : file_(f), buf_(1 << 16) {}

  bool next(std::string* line) {
    line->clear();
    for (;;) {
      if (pos_ == len_) {
        len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
        pos_ = 0;
        if (len_ == 0) {
          if (std::ferror(file_)) failed_ = true;
          return !line->empty();
        }
      }
      const char* from = buf_.data() + pos_;
      const void* lf = std::memchr(from, '\n', len_ - pos_);
      const size_t stop =
          lf ? static_cast<size_t>(static_cast<const char*>(lf) - buf_.data()) + 1 : len_;
      line->append(from, stop - pos_);
      pos_ = stop;
      if (lf && line->size() >= 2 && (*line)[line->size() - 2] == '\r') {
        line->resize(line->size() - 2);
        return true;
      }
    }
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool failed_ = false;
};

enum class CopyResult { kOk, kNoSource, kWriteFailed };

// Opens the target as the printer file, runs `body` over the source's lines with the
// report output going into the target only, ends with one more CR LF and closes it.
template <typename Body>
CopyResult copy_lines(Runtime& rt, std::string_view source, std::string_view target, Body body) {
  const std::filesystem::path from = rt.files.resolve(source), to = rt.files.resolve(target);
  std::error_code ec;
  if (to.empty() || (!from.empty() && std::filesystem::equivalent(from, to, ec)))
    return CopyResult::kWriteFailed;
  FilePtr in(from.empty() ? nullptr : platform::open_file(from, "rb"));
  rt.out.clear_error();
  if (!rt.out.set_printer_file(target)) {
    rt.out.clear_error();
    return CopyResult::kWriteFailed;
  }
  const bool echo_was = rt.out.echo(), printer_was = rt.out.printer();
  rt.out.set_echo(false);
  rt.out.set_printer(true);
  bool read_ok = false;
  if (in) {
    CrLfLines lines(in.get());
    body(lines);
    rt.out.write("\r\n");
    read_ok = !lines.failed();
  }
  const bool written = rt.out.close_printer_file();
  rt.out.clear_error();
  rt.out.set_printer(printer_was);
  rt.out.set_echo(echo_was);
  if (!written) return CopyResult::kWriteFailed;
  return in && read_ok ? CopyResult::kOk : CopyResult::kNoSource;
}

CopyResult copy_range(Runtime& rt, std::string_view source, std::string_view target,
                      std::string_view start, std::string_view end) {
  const std::string s = match_key(start), e = match_key(end);
  return copy_lines(rt, source, target, [&](CrLfLines& lines) {
    bool started = false;
    std::string line;
    while (lines.next(&line)) {
      if (!started) {
        if (!begins_with(line, s)) continue;
        started = true;
        rt.out.write(kCondensed);
        rt.out.write(line);
        rt.out.write("\r\n");
        continue;
      }
      rt.out.write(line);
      rt.out.write("\r\n");
      if (!e.empty() && begins_with(line, e)) break;
    }
  });
}

CopyResult copy_blanks(Runtime& rt, std::string_view source, std::string_view target, int blanks) {
  return copy_lines(rt, source, target, [&](CrLfLines& lines) {
    bool first = true;
    std::string line;
    while (lines.next(&line)) {
      if (first) {
        rt.out.write(kCondensed);
        for (int i = 0; i < blanks; ++i) rt.out.write("\r\n");
        first = false;
      }
      rt.out.write(line);
      rt.out.write("\r\n");
    }
  });
}

// Prints the print copy unless it could not be written (the user is told then); a source
// that could not be read leaves an empty copy, which is printed.
void print_copy(Runtime& rt, const std::string& copy, CopyResult made) {
  if (made == CopyResult::kWriteFailed) {
    _OKNO_(rt, "Nie mozna zapisac " + copy, 0);
    return;
  }
  FILETOPRINTER(rt, copy);
}

// Rows 23 and 24 saved, row 24 cleared in the default colours, the cursor on; undone by
// the destructor.
class PromptLine {
 public:
  explicit PromptLine(Runtime& rt)
      : rt_(rt), saved_(rt.screen.save(kPromptRow - 1, 0, kPromptRow, platform::kCols - 1)) {
    colors_ = rt.screen.set_color("");
    rt.screen.clear(kPromptRow, 0, kPromptRow, platform::kCols - 1);
    rt.screen.set_cursor_on(true);
  }
  ~PromptLine() {
    rt_.screen.set_cursor_on(false);
    rt_.screen.restore(saved_);
    rt_.screen.set_color(colors_);
  }

 private:
  Runtime& rt_;
  platform::SavedRect saved_;
  std::string colors_;
};

}  // namespace

bool COPY_TXT(Runtime& rt, std::string_view source, std::string_view target, std::string_view start,
              std::string_view end) {
  return copy_range(rt, source, target, start, end) == CopyResult::kOk;
}

bool COPY_TXT(Runtime& rt, std::string_view source, std::string_view target, int blank_lines) {
  return copy_blanks(rt, source, target, blank_lines) == CopyResult::kOk;
}

void MOJSET_LPT(Runtime& rt, const PrintState& state) {
  if (!tables::FILE_X(rt, "LPT.TXT") || state.port.empty()) return;
  std::string error;
  std::unique_ptr<platform::PrinterSink> port =
      platform::printing::open_raw(rt.files.env(), state.port, &error);
  if (port)
    rt.out.set_printer_sink(std::move(port));
  else
    rt.out.close_printer_file();
}

bool FILETOPRINTER(Runtime& rt, std::string_view file, std::string_view first,
                   std::string_view last) {
  if (rt.keys.last_key() == key::kEsc) return false;
  int margin = 0;
  if (rt.keys.last_key() == key::kF5 &&
      (tables::FILE_X(rt, "PLQ.EXE") || tables::FILE_X(rt, "QMB.EXE")))
    margin = static_cast<int>(MARGINES(rt).size());
  const long from = first.empty() ? 0 : static_cast<long>(leading_number(first));
  // Without a last line the whole file is printed, however many lines it has.
  const long to = last.empty() ? kToTheEnd : static_cast<long>(leading_number(last));
  if (from >= to) return false;

  std::string name = trim(GETCFGVALUE(rt, "PRINTERNAME"));
  const std::string type = GETCFGVALUE(rt, "PRINTERTYPE");
  if (name.empty())
    name = "LPT1";
  else if (name.rfind("DEFAULT", 0) == 0)
    name = platform::printing::default_printer(rt.files.env());

  if (type == "WIN32") {
    W32TYPEFILE(rt, file, name, margin, from, to);
    rt.out.close_printer_file();
    rt.out.clear_error();
    return true;
  }

  // Raw output: a printer that cannot be reached or fails is told, and nothing claims
  // the report was printed.
  const std::string shown = name.empty() ? "domyslna" : name.substr(0, kShownName);
  const bool echo_was = rt.out.echo(), printer_was = rt.out.printer();
  rt.out.clear_error();
  std::string error;
  std::unique_ptr<platform::PrinterSink> sink =
      platform::printing::open_raw(rt.files.env(), name, &error);
  if (!sink) {
    rt.out.close_printer_file();
    rt.out.clear_error();
    _OKNO_(rt, "Drukarka niedostepna: " + shown, 0);
    return false;
  }
  rt.out.set_printer_sink(std::move(sink));
  rt.out.set_printer(true);
  rt.out.set_echo(false);
  const bool sent = PRNTYPEFILE(rt, file, margin, from, to);
  const bool closed = rt.out.close_printer_file();
  rt.out.clear_error();
  rt.out.set_printer(printer_was);
  rt.out.set_echo(echo_was);
  if (sent && !closed) _OKNO_(rt, "Blad wydruku: " + shown, 0);
  return sent && closed;
}

std::string print_copy_name(std::string_view report) {
  std::string name = trim(report);
  if (!name.empty()) name.pop_back();
  return name;
}

bool print_file_key(Runtime& rt, PrintState& state, std::string_view file) {
  if (DRUKOWAC(rt, state)) FILETOPRINTER(rt, file);
  return true;
}

bool print_range_key(Runtime& rt, PrintState& state, std::string_view file) {
  std::string start(kRangeWidth, ' '), end(kRangeWidth, ' ');
  bool esc;
  {
    PromptLine prompt(rt);
    const std::string upper_mask(kRangeWidth, '!');
    rt.screen.say(kPromptRow, 0, "Druk od wiersza :");
    platform::GET(rt, platform::text_field(kPromptRow, 18, "OD_WIERSZA", &start, upper_mask));
    rt.screen.say(kPromptRow, 42, "     do wiersza :");
    platform::GET(rt, platform::text_field(kPromptRow, 60, "DO_WIERSZA", &end, upper_mask));
    platform::READ(rt);
    esc = rt.keys.last_key() == key::kEsc;
  }
  start = trim(start);
  end = trim(end);
  if (esc || (start.empty() && end.empty())) return false;
  if (DRUKOWAC(rt, state)) {
    const std::string copy = print_copy_name(file);
    print_copy(rt, copy, copy_range(rt, file, copy, start, end));
  }
  return true;
}

bool print_blanks_key(Runtime& rt, PrintState& state, std::string_view file) {
  double count = 0;
  bool esc;
  {
    PromptLine prompt(rt);
    const std::string label = "ILE zrobic pustych wierszy:";
    rt.screen.say(kPromptRow, 0, label);
    platform::GET(
        rt, platform::number_field(kPromptRow, static_cast<int>(label.size()) + 1, "ILE_PUSTYCH",
                                   &count, 2, 0, [&count] { return count >= 0 && count <= 99; }));
    platform::READ(rt);
    esc = rt.keys.last_key() == key::kEsc;
  }
  if (esc) return false;
  if (DRUKOWAC(rt, state)) {
    const std::string copy = print_copy_name(file);
    print_copy(rt, copy, copy_blanks(rt, file, copy, static_cast<int>(count)));
  }
  return true;
}

}  // namespace report
