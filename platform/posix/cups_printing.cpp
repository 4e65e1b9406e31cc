// Printing on Linux through CUPS: raw jobs and PDF jobs on a queue, the default destination
// and its state. A port ("LPT1", "LPT2") is what SPAJAK_LPT1 / SPAJAK_LPT2 name: a path
// beginning with "/" is written as a file (or device), any other text is a queue, and an
// unset port is the default destination. The scheduler is the environment's CUPS_SERVER
// when given, else the one libcups finds itself.
#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/chunked_sink.h"
#include "platform/printing.h"
#include "platform/text.h"

namespace platform::printing {
namespace {

constexpr int kConnectMs = 10000;

// What a printer name stands for here: a port is what SPAJAK_LPT1 / SPAJAK_LPT2 name.
struct Target {
  enum class Kind { kPath, kQueue, kDefault } kind;
  std::string name;  // the path or the queue
};

Target target_of(const Environment& env, std::string_view printer) {
  const PrinterName given = printer_name(printer);
  switch (given.kind) {
    case PrinterName::Kind::kDefault:
      return {Target::Kind::kDefault, ""};
    case PrinterName::Kind::kQueue:
      return {Target::Kind::kQueue, given.name};
    case PrinterName::Kind::kPort:
      break;
  }
  auto it = env.find("SPAJAK_" + given.name);
  const std::string value(it == env.end() ? "" : trim_blanks(it->second));
  if (value.empty()) return {Target::Kind::kDefault, ""};
  if (value[0] == '/') return {Target::Kind::kPath, value};
  return {Target::Kind::kQueue, value};
}

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

struct DestFree {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

Http connect(const Environment& env, std::string* error) {
  std::string server;
  if (auto it = env.find("CUPS_SERVER"); it != env.end()) server = trim_blanks(it->second);
  if (server.empty()) server = cupsServer();
  int port = ippPort();
  if (!server.empty() && server[0] != '/') {
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos && colon + 1 < server.size() &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        server.find(']', colon) == std::string::npos) {
      port = std::atoi(server.c_str() + colon + 1);
      server.resize(colon);
    }
  }
  http_t* h = httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           kConnectMs, nullptr);
  if (!h && error) *error = "brak polaczenia z serwerem wydruku " + server;
  return Http(h);
}

// The destination of a queue name, or the default destination for "".
Dest find_dest(http_t* http, const std::string& queue) {
  return Dest(cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr));
}

bool dest_ready(cups_dest_t* d) {
  const char* state = cupsGetOption("printer-state", d->num_options, d->options);
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", d->num_options, d->options);
  if (state && std::atoi(state) == IPP_PSTATE_STOPPED) return false;
  if (accepting && std::strcmp(accepting, "true") != 0) return false;
  return true;
}

// A job on a CUPS queue, created when the first bytes arrive (so a printer file opened and
// closed without output leaves no empty job behind) and sent in chunks of kChunk bytes.
class CupsSink : public ChunkedSink {
 public:
  CupsSink(Http http, std::string queue, std::string format)
      : http_(std::move(http)), queue_(std::move(queue)), format_(std::move(format)) {}
  ~CupsSink() override {
    if (job_ != 0 && !finished_) cupsCancelJob2(http_.get(), queue_.c_str(), job_, 0);
  }

  bool close() override {
    if (finished_) return error_.empty();
    if (!flush()) return false;
    finished_ = true;
    if (job_ == 0) return true;  // nothing was written: no job
    if (cupsFinishDocument(http_.get(), queue_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      error_ = "drukarka " + queue_ + ": " + cupsLastErrorString();
      cupsCancelJob2(http_.get(), queue_.c_str(), job_, 0);
      return false;
    }
    return true;
  }

 private:
  bool start() {
    job_ = cupsCreateJob(http_.get(), queue_.c_str(), "spajak", 0, nullptr);
    if (job_ == 0) {
      error_ = "drukarka " + queue_ + ": " + cupsLastErrorString();
      return false;
    }
    if (cupsStartDocument(http_.get(), queue_.c_str(), job_, "spajak", format_.c_str(), 1) !=
        HTTP_STATUS_CONTINUE) {
      error_ = "drukarka " + queue_ + ": " + cupsLastErrorString();
      return false;
    }
    return true;
  }

  bool send(std::string_view bytes) override {
    if (job_ == 0 && !start()) return false;
    if (cupsWriteRequestData(http_.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      error_ = "drukarka " + queue_ + ": zapis przerwany";
      return false;
    }
    return true;
  }

  Http http_;
  std::string queue_;
  std::string format_;
  int job_ = 0;
  bool finished_ = false;
};

// Opens a queue for a job of `format`; nullptr (with the reason) when the queue is unknown
// or refuses jobs.
std::unique_ptr<CupsSink> open_queue(const Environment& env, const std::string& queue,
                                     const char* format, std::string* error) {
  Http http = connect(env, error);
  if (!http) return nullptr;
  Dest dest = find_dest(http.get(), queue);
  if (!dest) {
    if (error)
      *error = queue.empty() ? std::string("brak drukarki domyslnej") : "brak drukarki " + queue;
    return nullptr;
  }
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting && std::strcmp(accepting, "true") != 0) {
    if (error) *error = "drukarka " + std::string(dest->name) + " nie przyjmuje zadan";
    return nullptr;
  }
  return std::make_unique<CupsSink>(std::move(http), dest->name, format);
}

}  // namespace

std::unique_ptr<PrinterSink> open_raw(const Environment& env, std::string_view printer,
                                      std::string* error) {
  const Target t = target_of(env, printer);
  if (t.kind == Target::Kind::kPath) return open_file_sink(t.name, error);
  return open_queue(env, t.kind == Target::Kind::kQueue ? t.name : "", CUPS_FORMAT_RAW, error);
}

bool submit_pdf(const Environment& env, std::string_view printer, const std::filesystem::path& pdf,
                std::string* error) {
  std::FILE* in = std::fopen(pdf.c_str(), "rb");
  if (!in) {
    if (error) *error = "nie mozna otworzyc " + pdf.string();
    return false;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(in, std::fclose);
  const Target t = target_of(env, printer);
  std::unique_ptr<PrinterSink> sink;
  if (t.kind == Target::Kind::kPath)
    sink = open_file_sink(t.name, error);
  else
    sink = open_queue(env, t.kind == Target::Kind::kQueue ? t.name : "", CUPS_FORMAT_PDF, error);
  if (!sink) return false;
  std::vector<char> buf(ChunkedSink::kChunk);
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
    ok = sink->write(std::string_view(buf.data(), n));
  if (std::ferror(in)) {
    ok = false;
    if (error) *error = "odczyt " + pdf.string();
  }
  if (!ok) {
    if (error && error->empty()) *error = sink->error();
    return false;  // the sink's destructor cancels a job left unfinished
  }
  if (!sink->close()) {
    if (error) *error = sink->error();
    return false;
  }
  return true;
}

bool printer_exists(const Environment& env, std::string_view printer) {
  const Target t = target_of(env, printer);
  if (t.kind == Target::Kind::kPath) {
    std::error_code ec;
    const std::filesystem::path p(t.name);
    return std::filesystem::exists(p, ec) || std::filesystem::is_directory(p.parent_path(), ec);
  }
  Http http = connect(env, nullptr);
  if (!http) return false;
  return find_dest(http.get(), t.kind == Target::Kind::kQueue ? t.name : "") != nullptr;
}

std::string default_printer(const Environment& env) {
  Http http = connect(env, nullptr);
  if (!http) return "";
  Dest d = find_dest(http.get(), "");
  return d ? std::string(d->name) : std::string();
}

bool default_printer_ready(const Environment& env) {
  Http http = connect(env, nullptr);
  if (!http) return false;
  Dest d = find_dest(http.get(), "");
  return d && dest_ready(d.get());
}

}  // namespace platform::printing
