// The printers the program reaches: raw output to a port or printer queue, PDF jobs for the
// page printer, and the default printer with its readiness. Implemented per operating system.
//
// Printer names as the user gives them: "LPT1" and "LPT2" (any case, a trailing ":" allowed)
// are the ports; a name whose first seven characters are "DEFAULT" is the default printer;
// any other name is a printer queue of that name. On Linux the environment variables
// SPAJAK_LPT1 / SPAJAK_LPT2 say what each port is (a path beginning with "/" is a device or
// file written as it is; anything else is a CUPS queue); unset, a port is the CUPS default
// destination.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/line_output.h"

namespace platform::printing {

// Raw output: the bytes written reach the printer unchanged. nullptr when the printer
// cannot be reached (the reason in *error).
std::unique_ptr<PrinterSink> open_raw(const Environment& env, std::string_view printer,
                                      std::string* error);

// Sends a finished PDF file to a printer as one job (to a port that names a path, the PDF
// is copied there). False when the printer does not exist or the job cannot be created.
bool submit_pdf(const Environment& env, std::string_view printer, const std::filesystem::path& pdf,
                std::string* error);

// Whether the printer a name stands for exists (ports and "DEFAULT..." included).
bool printer_exists(const Environment& env, std::string_view printer);

// The default printer's name, "" when there is none.
std::string default_printer(const Environment& env);

// The default printer exists, is not stopped and accepts jobs.
bool default_printer_ready(const Environment& env);

// What a printer name stands for by the rules above, the same on every system. Blanks
// around the name are ignored, and a blank name is the default printer.
struct PrinterName {
  enum class Kind { kPort, kDefault, kQueue } kind;
  std::string name;  // "LPT1" or "LPT2" for a port, the queue's name, "" for the default
};
PrinterName printer_name(std::string_view printer);

}  // namespace platform::printing
