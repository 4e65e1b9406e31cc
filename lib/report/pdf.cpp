// PDF copies of reports: the request left by the viewer, the runner's closing step, the
// name prompt and the writing of the file through the printer output.
#include "lib/report/pdf.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "lib/report/_readtx.h"
#include "lib/report/pdf_writer.h"
#include "lib/tables/_fun1.h"
#include "lib/tables/_fun3.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/text.h"

namespace report {
namespace {

using tables::_OKNO_;
using tables::FILE_X;

constexpr int kNameWidth = 30;
constexpr std::string_view kFolder = "PDF";

std::string trimmed(std::string_view text) {
  return std::string(platform::trim_blanks(text));
}

// Sends the printer output into a file for the life of the object and puts the earlier
// echo and printer settings back afterwards.
class PrinterFile {
 public:
  PrinterFile(Runtime& rt, std::string_view file)
      : rt_(rt), echo_(rt.out.echo()), printer_(rt.out.printer()) {
    rt_.out.clear_error();
    opened_ = rt_.out.set_printer_file(file);
    rt_.out.set_echo(false);
    rt_.out.set_printer(true);
  }
  ~PrinterFile() { close(); }
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  bool opened() const { return opened_; }
  // Closes the file; true when it was opened and every byte reached it.
  bool close() {
    if (closed_) return ok_;
    closed_ = true;
    rt_.out.set_echo(echo_);
    rt_.out.set_printer(printer_);
    ok_ = rt_.out.close_printer_file() && opened_;
    rt_.out.clear_error();
    return ok_;
  }

 private:
  Runtime& rt_;
  const bool echo_, printer_;
  bool opened_ = false, closed_ = false, ok_ = false;
};

}  // namespace

std::string pdf_request_name(const Runtime& rt) {
  return "PDF" + tables::STR2(rt.vars.STACJA) + ".TXT";
}

bool pdf_enabled(Runtime& rt) {
  for (const char* marker : {"PDF.TXT", "PLQ.EXE", "WELTO4.EXE", "WELTO4_C.EXE", "WX4Q.EXE"})
    if (FILE_X(rt, marker)) return true;
  return false;
}

bool request_pdf(Runtime& rt, std::string_view report_file) {
  const std::string request = pdf_request_name(rt);
  // The copy's contents do not matter to the conversion: the request stands once the
  // file is there, also when the report could not be read into it.
  KOP_TXT(rt, report_file, request);
  if (!rt.files.exists(request)) {
    _OKNO_(rt, "Nie mozna zapisac " + request, 0);
    return false;
  }
  rt.keys.stuff_keys({platform::key::kEsc});
  return true;
}

bool pdf_closing_step(Runtime& rt, std::string_view output_file) {
  if (!pdf_enabled(rt) || !rt.files.exists(output_file)) return false;
  const std::string request = pdf_request_name(rt);
  if (!FILE_X(rt, request)) return false;
  // Deleted first, so that a failed or cancelled conversion is not repeated next time.
  rt.files.remove(request);
  const std::string previous = std::exchange(rt.vars.PLIK, std::string(output_file));
  const bool written = !PDF_KOLMAR(rt).empty();
  rt.vars.PLIK = previous;
  return written;
}

std::string pdf_default_name(std::string_view report_file) {
  std::string_view name = report_file;
  const size_t folder = name.find_last_of("\\/:");
  if (folder != std::string_view::npos) name.remove_prefix(folder + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  std::string result = trimmed(name);
  return pdf_name_usable(result) ? result : "RAPORT";
}

bool pdf_name_usable(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 32 ||
        std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

std::string PDF_KOLMAR(Runtime& rt) {
  auto& s = rt.screen;
  const int row = s.row(), col = s.col();
  const platform::SavedRect saved = s.save_all();
  const std::string fallback = pdf_default_name(rt.vars.PLIK);

  s.clear_all();
  rt.forms.clear_pending();
  s.frame(9, 8, 11, 70, platform::Frame::kDouble, platform::parse_pair("R+/N", 0));
  const std::string_view label = "nazwa pliku PDF:";
  s.say(10, 10, label);
  std::string typed(kNameWidth, ' ');
  platform::GET(rt, platform::text_field(10, 10 + static_cast<int>(label.size()) + 1, "NAZWA_PDF",
                                         &typed, std::string(kNameWidth, 'X')));
  platform::READ(rt);
  std::string name = trimmed(typed);
  if (name.empty()) {
    name = fallback;
  } else if (!pdf_name_usable(name)) {
    _OKNO_(rt, "Zla nazwa pliku: " + name);
    name = fallback;
  }

  std::string path = TWORZ_PDF(rt, name);
  s.restore(saved);
  s.set_cursor(row, col);
  return path;
}

std::string TWORZ_PDF(Runtime& rt, std::string_view name) {
  const std::string target = std::string(kFolder) + "\\" + std::string(name) + ".PDF";
  if (!rt.files.make_dir(kFolder)) {
    _OKNO_(rt, "Nie mozna utworzyc folderu " + std::string(kFolder), 0);
    return "";
  }
  _OKNO_(rt, "Tworze " + target, 3);

  // Written beside the target and renamed once complete: a failure never leaves a
  // partial PDF under the name, nor spoils an earlier PDF of that name.
  const std::string temporary = target + "~";
  const auto report = rt.files.resolve(rt.vars.PLIK);
  // The report is read once, deciding UTF-8 on the way; one that proves not to be UTF-8
  // after UTF-8 letters were written is written again from its start as code page 852.
  const platform::DateTime created = rt.clock.now();
  bool ok = false;
  for (ReportCoding coding : {ReportCoding::kDetect, ReportCoding::kCp852}) {
    PdfReportReader reader;
    if (!reader.open(report, coding)) {
      _OKNO_(rt, "Nie mozna czytac " + rt.vars.PLIK, 0);
      return "";
    }
    PrinterFile file(rt, temporary);
    ok = file.opened() && write_pdf(reader, created, [&rt](std::string_view bytes) {
           rt.out.write(bytes);
           return !rt.out.failed();
         });
    ok = file.close() && ok;
    if (!reader.must_restart()) break;
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(rt.files.resolve(temporary), rt.files.resolve(target), ec);
  if (!ok || ec) {
    rt.files.remove(temporary);
    _OKNO_(rt, "Nie mozna zapisac " + target, 0);
    return "";
  }
  return target;
}

}  // namespace report
