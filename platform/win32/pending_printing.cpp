// INTERIM, until Windows printing exists (platform/win32/gdi_page_device.cpp and
// platform/win32/spooler_printing.cpp, which replace this file): every printer is missing.
#include "platform/page_device.h"
#include "platform/printing.h"

namespace platform {

namespace {
// The reason every stub below gives when the caller passes somewhere to put it.
constexpr const char* kNoPrinting = "printing is not supported by this Windows build yet";
}

// Ignores the environment, printer and setup, and never gives a device.
std::unique_ptr<PageDevice> create_page_device(const Environment&, std::string_view,
                                               const PageSetup&, std::string* error) {
  if (error) *error = kNoPrinting;
  return nullptr;
}

namespace printing {

std::unique_ptr<PrinterSink> open_raw(const Environment&, std::string_view, std::string* error) {
  if (error) *error = kNoPrinting;
  return nullptr;
}

bool submit_pdf(const Environment&, std::string_view, const std::filesystem::path&,
                std::string* error) {
  if (error) *error = kNoPrinting;
  return false;
}

// With no out parameter for a reason, these answers alone say printing is absent: no printer
// exists, the default name is empty and it is never ready.
bool printer_exists(const Environment&, std::string_view) {
  return false;
}

std::string default_printer(const Environment&) {
  return "";
}

bool default_printer_ready(const Environment&) {
  return false;
}

}  // namespace printing
}  // namespace platform
