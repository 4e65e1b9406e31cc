// The PDF object writer: a report turned into a PDF 1.4 file of A4 pages, 60 report lines
// to a page, each line a text object in a monospaced font with its accent rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lib/report/pdf_text.h"
#include "platform/clock.h"

namespace report {

// Receives the bytes of the PDF in order; false stops the writing (a write failed).
using PdfEmit = std::function<bool(std::string_view)>;

struct PdfStats {
  int64_t pages = 0;
  uint64_t bytes = 0;
};

// Writes the PDF of the lines `reader` gives, stamped with `created` as its creation
// date. False when the report could not be read through, `emit` refused bytes or the
// reader must start again (PdfReportReader::must_restart).
bool write_pdf(PdfReportReader& reader, const platform::DateTime& created, const PdfEmit& emit,
               PdfStats* stats = nullptr);

// Object numbers of page n (from 1): its page object and its content stream.
int64_t pdf_page_object(int64_t page);
int64_t pdf_content_object(int64_t page);

// The text objects of one converted line at height y, appended to a page's content.
void append_line_objects(const PdfLine& line, int y, std::string* content);

}  // namespace report
