// PLACEHOLDER so that this branch links: every printer is missing and nothing is sent.
// The CUPS implementation of platform/printing.h replaces this file as a whole.
#include "platform/printing.h"

namespace platform::printing {

std::unique_ptr<PrinterSink> open_raw(const Environment&, std::string_view, std::string* error) {
  if (error) *error = "printing is not available";
  return nullptr;
}

bool submit_pdf(const Environment&, std::string_view, const std::filesystem::path&,
                std::string* error) {
  if (error) *error = "printing is not available";
  return false;
}

bool printer_exists(const Environment&, std::string_view) {
  return false;
}

std::string default_printer(const Environment&) {
  return "";
}

bool default_printer_ready(const Environment&) {
  return false;
}

}  // namespace platform::printing
