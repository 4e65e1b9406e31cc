// PDF copies of reports: the viewer's request (Alt+P), the runner's closing step that acts
// on it, the name prompt (PDF_KOLMAR) and the writing of PDF\<name>.PDF (TWORZ_PDF).
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace report {

using platform::Runtime;

// The request file the viewer leaves for the runner: "PDF" + station + ".TXT".
std::string pdf_request_name(const Runtime& rt);

// Whether PDF copies are switched on: "PDF.TXT", or one of the programs PLQ.EXE,
// WELTO4.EXE, WELTO4_C.EXE, WX4Q.EXE, in the current folder.
bool pdf_enabled(Runtime& rt);

// Alt+P in the viewer: copies the report shown to the request file and puts Esc into the
// keyboard buffer so that the viewer closes. When the request file cannot be written the
// user is told so and the viewer stays open; false then.
bool request_pdf(Runtime& rt, std::string_view report_file);

// The runner's closing step: with PDF copies switched on, a request waiting and the
// output file there, the request is deleted and the output file converted (PLIK names
// it meanwhile). True when a PDF was written.
bool pdf_closing_step(Runtime& rt, std::string_view output_file);

// Asks for the PDF's name (an empty answer or Esc takes the report's own name, from the
// report named by PLIK) and writes it; the screen is put back afterwards. The path of
// the PDF written, "" when none could be written (the user was told why).
std::string PDF_KOLMAR(Runtime& rt);

// Writes the report named by PLIK as PDF\<name>.PDF, creating the folder. Written to a
// temporary file first, so that a failure leaves no partial PDF under the name; a
// failure is shown in a message window that waits for a key. The target's name, or ""
// on failure.
std::string TWORZ_PDF(Runtime& rt, std::string_view name);

// The name a PDF gets when none is typed: the report's name without folder and extension.
std::string pdf_default_name(std::string_view report_file);
// Whether a typed name can be used as a file name in the folder "PDF".
bool pdf_name_usable(std::string_view name);

}  // namespace report
