// Printing on Windows: raw jobs through the spooler (data type "RAW", so the bytes reach
// the printer unchanged) or straight to a port, the default printer and its state. A port
// ("LPT1", "LPT2") is the printer the spooler has connected to it when there is one, so
// the job waits its turn with the others; else the port device itself (a parallel port,
// or a network printer connected with NET USE LPT1:). As on Linux, SPAJAK_LPT1 and
// SPAJAK_LPT2 may redirect a port: a full path (with its drive, or \\server\share) is a
// file written as it is, any other text a printer queue.
#include "platform/printing.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <optional>
#include <vector>

#include "platform/chunked_sink.h"
#include "platform/win32/printer_names.h"
#include "platform/win32/win_text.h"

namespace platform::printing {
namespace {

using win32::PrinterTarget;

std::string code(const char* what) {
  return std::string(what) + " (blad " + std::to_string(GetLastError()) + ")";
}

// A raw job on a printer queue, started when the first bytes arrive, so a printer file
// opened and closed without output leaves no empty job behind.
class SpoolerSink : public ChunkedSink {
 public:
  SpoolerSink(HANDLE printer, std::string name) : printer_(printer), name_(std::move(name)) {}
  ~SpoolerSink() override {
    // A job left unfinished is deleted, not printed half.
    if (started_ && !finished_) AbortPrinter(printer_);
    ClosePrinter(printer_);
  }

  bool close() override {
    if (finished_) return error_.empty();
    if (!flush()) return false;
    finished_ = true;
    if (!started_) return true;
    const bool page = EndPagePrinter(printer_) != 0;
    if (!EndDocPrinter(printer_) || !page) {
      error_ = code(("drukarka " + name_ + ": zadanie nie zakonczone").c_str());
      return false;
    }
    return true;
  }

 private:
  bool start() {
    DOC_INFO_1W doc{};
    wchar_t doc_name[] = L"spajak";
    wchar_t data_type[] = L"RAW";
    doc.pDocName = doc_name;
    doc.pDatatype = data_type;
    if (StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&doc)) == 0) {
      error_ = code(("drukarka " + name_ + ": zadanie nie przyjete").c_str());
      return false;
    }
    started_ = true;
    if (!StartPagePrinter(printer_)) {
      error_ = code(("drukarka " + name_ + ": zadanie nie przyjete").c_str());
      return false;
    }
    return true;
  }

  bool send(std::string_view bytes) override {
    if (!started_ && !start()) return false;
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WritePrinter(printer_, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                        &written) ||
          written == 0) {
        error_ = code(("drukarka " + name_ + ": zapis przerwany").c_str());
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  HANDLE printer_;
  std::string name_;
  bool started_ = false;
  bool finished_ = false;
};

// A port device written directly.
class PortSink : public ChunkedSink {
 public:
  PortSink(HANDLE port, std::string name) : port_(port), name_(std::move(name)) {}
  ~PortSink() override { CloseHandle(port_); }

  bool close() override {
    if (closed_) return error_.empty();
    closed_ = true;
    return flush();
  }

 private:
  bool send(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
          written == 0) {
        error_ = code(("port " + name_ + ": zapis przerwany").c_str());
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  HANDLE port_;
  std::string name_;
  bool closed_ = false;
};

HANDLE open_printer(const std::wstring& name) {
  if (name.empty()) return nullptr;
  HANDLE h = nullptr;
  std::wstring copy = name;
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ACCESS_USE;
  return OpenPrinterW(copy.data(), &h, &defaults) ? h : nullptr;
}

// The spooler's queue for a target; for a port, the printer connected to it.
std::wstring queue_for(const PrinterTarget& t) {
  return t.kind == PrinterTarget::Kind::kPort ? win32::printer_on_port(t.name) : win32::queue_of(t);
}

std::unique_ptr<PrinterSink> open_queue(const std::wstring& queue, std::string* error) {
  const std::string shown = win32::printer_name_to_narrow(queue);
  HANDLE h = open_printer(queue);
  if (!h) {
    if (error) *error = "brak drukarki " + shown;
    return nullptr;
  }
  return std::make_unique<SpoolerSink>(h, shown);
}

std::unique_ptr<PrinterSink> open_port(const std::wstring& port, std::string* error) {
  const std::wstring device = L"\\\\.\\" + port;
  HANDLE h = CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error)
      *error = code(("port " + win32::printer_name_to_narrow(port) + " niedostepny").c_str());
    return nullptr;
  }
  return std::make_unique<PortSink>(h, win32::printer_name_to_narrow(port));
}

bool port_exists(const std::wstring& port) {
  wchar_t target[1024];
  return QueryDosDeviceW(port.c_str(), target, 1024) != 0;
}

// What SPAJAK_LPT1 / SPAJAK_LPT2 make of a port, when set.
struct Redirect {
  bool file;
  std::string value;  // the path (UTF-8) or the queue
};

std::optional<Redirect> port_redirect(const Environment& env, const PrinterTarget& t) {
  if (t.kind != PrinterTarget::Kind::kPort) return std::nullopt;
  const auto it = env.find("SPAJAK_" + win32::printer_name_to_narrow(t.name));
  if (it == env.end()) return std::nullopt;
  const size_t b = it->second.find_first_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  const std::string value = it->second.substr(b, it->second.find_last_not_of(' ') - b + 1);
  return Redirect{std::filesystem::path(win32::wide_from_utf8(value)).is_absolute(), value};
}

}  // namespace

std::unique_ptr<PrinterSink> open_raw(const Environment& env, std::string_view printer,
                                      std::string* error) {
  const PrinterTarget t = win32::printer_target(printer);
  if (const auto redirect = port_redirect(env, t)) {
    if (redirect->file)
      return open_file_sink(std::filesystem::path(win32::wide_from_utf8(redirect->value)), error);
    return open_queue(win32::printer_name_to_wide(redirect->value), error);
  }
  const std::wstring queue = queue_for(t);
  if (t.kind == PrinterTarget::Kind::kPort && queue.empty()) return open_port(t.name, error);
  if (t.kind == PrinterTarget::Kind::kDefault && queue.empty()) {
    if (error) *error = "brak drukarki domyslnej";
    return nullptr;
  }
  return open_queue(queue, error);
}

bool submit_pdf(const Environment& /*env*/, std::string_view printer,
                const std::filesystem::path& /*pdf*/, std::string* error) {
  // The spooler passes a PDF to the printer as it is, and only a printer that reads PDF
  // itself would print it; others print its bytes as pages of garbage. Pages go to a
  // Windows printer through its device context instead (the page device).
  if (error)
    *error = "drukarka " + std::string(printer) +
             ": plik PDF nie jest wysylany do drukarki Windows (drukuje typ WIN32)";
  return false;
}

bool printer_exists(const Environment& env, std::string_view printer) {
  const PrinterTarget t = win32::printer_target(printer);
  std::wstring queue;
  if (const auto redirect = port_redirect(env, t)) {
    if (redirect->file) {
      const std::filesystem::path p(win32::wide_from_utf8(redirect->value));
      std::error_code ec;
      return std::filesystem::exists(p, ec) || std::filesystem::is_directory(p.parent_path(), ec);
    }
    queue = win32::printer_name_to_wide(redirect->value);
  } else {
    queue = queue_for(t);
  }
  if (t.kind == PrinterTarget::Kind::kPort && queue.empty()) return port_exists(t.name);
  HANDLE h = open_printer(queue);
  if (!h) return false;
  ClosePrinter(h);
  return true;
}

std::string default_printer(const Environment& /*env*/) {
  return win32::printer_name_to_narrow(win32::default_printer_name());
}

bool default_printer_ready(const Environment& /*env*/) {
  HANDLE h = open_printer(win32::default_printer_name());
  if (!h) return false;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  bool ready = false;
  if (needed > 0) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      constexpr DWORD kNotReady = PRINTER_STATUS_ERROR | PRINTER_STATUS_OFFLINE |
                                  PRINTER_STATUS_PAUSED | PRINTER_STATUS_PENDING_DELETION |
                                  PRINTER_STATUS_PAPER_JAM | PRINTER_STATUS_PAPER_OUT |
                                  PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_USER_INTERVENTION |
                                  PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_NO_TONER;
      ready = (info->Status & kNotReady) == 0 &&
              (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
    }
  }
  ClosePrinter(h);
  return ready;
}

}  // namespace platform::printing
