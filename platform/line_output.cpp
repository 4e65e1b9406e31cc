// Line output and the file sink behind the printer file.
#include "platform/line_output.h"

namespace platform {
namespace {

class FileSink : public PrinterSink {
 public:
  explicit FileSink(std::unique_ptr<AtomicFile> file) : file_(std::move(file)) {}
  bool write(std::string_view bytes) override { return file_->write(bytes); }
  bool close() override {
    // Closing twice commits only once; later calls repeat the first result.
    if (closed_) return ok_;
    closed_ = true;
    ok_ = file_->commit();
    return ok_;
  }
  std::string error() const override { return file_->error(); }
  WriteProblem problem() const override { return file_->problem(); }

 private:
  std::unique_ptr<AtomicFile> file_;
  bool closed_ = false;
  bool ok_ = false;
};

}  // namespace

std::unique_ptr<PrinterSink> open_file_sink(const std::filesystem::path& path, std::string* error,
                                            WriteProblem* problem) {
  auto file = std::make_unique<AtomicFile>();
  if (!file->open(path)) {
    // Both out-parameters may be null when the caller does not want them.
    if (error) *error = file->error();
    if (problem) *problem = file->problem();
    return nullptr;
  }
  return std::make_unique<FileSink>(std::move(file));
}

LineOutput::~LineOutput() {
  // The file is still committed when the owner never closed it, though the result is lost.
  if (sink_) sink_->close();
}

void LineOutput::emit(std::string_view bytes) {
  // Only "\r\n" starts a new screen line. For "a\r\nb" the screen gets "a", a new line, then "b";
  // a lone "\n" is written as text.
  if (echo_) {
    for (size_t i = 0; i < bytes.size();) {
      size_t nl = bytes.find("\r\n", i);
      screen_.tty_write(
          bytes.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i));
      if (nl == std::string_view::npos) break;
      screen_.tty_newline();
      i = nl + 2;
    }
  }
  // Only the first failure's text and problem are kept, so a later error cannot hide the cause.
  if (printer_ && sink_ && !sink_->write(bytes) && error_.empty()) {
    error_ = sink_->error();
    problem_ = sink_->problem();
  }
}

void LineOutput::write(std::string_view text) {
  emit(text);
}

void LineOutput::new_line(std::initializer_list<std::string_view> texts) {
  // The line break comes before the texts, so each line ends when the next one begins.
  emit("\r\n");
  append(texts);
}

void LineOutput::append(std::initializer_list<std::string_view> texts) {
  bool first = true;
  for (std::string_view t : texts) {
    // A single space separates the texts, with none before the first.
    if (!first) emit(" ");
    emit(t);
    first = false;
  }
}

bool LineOutput::set_printer_file(std::string_view name) {
  close_printer_file();
  // The old file is always closed first, so a blank name only ends printing to a file.
  if (normalize_name(name).empty()) return true;
  std::string err;
  WriteProblem problem = WriteProblem::kNone;
  sink_ = open_file_sink(files_.resolve(name), &err, &problem);
  if (!sink_) {
    error_ = err;
    problem_ = problem;
    return false;
  }
  return true;
}

void LineOutput::set_printer_sink(std::unique_ptr<PrinterSink> sink) {
  close_printer_file();
  sink_ = std::move(sink);
}

bool LineOutput::close_printer_file() {
  if (!sink_) return !failed();
  bool ok = sink_->close();
  if (!ok && error_.empty()) {
    error_ = sink_->error();
    problem_ = sink_->problem();
  }
  sink_.reset();
  // A clean close still reports false when an earlier write had failed.
  return ok && !failed();
}

}  // namespace platform
