// W32TYPEFILE: opens the report, creates the printer's page device, starts the document
// and feeds the report to the page parser in blocks.
#include "lib/report/w32tfile.h"

#include <vector>

#include "lib/report/page_parser.h"
#include "lib/report/report_source.h"
#include "platform/form.h"

namespace report {

// Makes a factory that builds the named printer's page device from the runtime's file environment,
// then hands the work to the factory overload. The lambda is only called inside that nested call,
// so capturing `env` and `name` by reference is enough.
void W32TYPEFILE(platform::Runtime& rt, std::string_view file, std::string_view printer, int margin,
                 long first_line, long last_line) {
  const platform::Environment env = rt.files.env();
  const std::string name(printer);
  W32TYPEFILE(
      rt, file,
      [&env, &name](const platform::PageSetup& setup, std::string* error) {
        return platform::create_page_device(env, name, setup, error);
      },
      margin, first_line, last_line);
}

void W32TYPEFILE(platform::Runtime& rt, std::string_view file, const PageDeviceFactory& factory,
                 int margin, long /*first_line*/, long last_line) {
  // The report is only read; it is never written to.
  std::unique_ptr<ReportSource> source;
  // Tries to open the report until it opens. A name that resolves to an empty path goes straight
  // to the alert. Any answer but 1 (Retry) returns without printing.
  for (;;) {
    const std::filesystem::path path = rt.files.resolve(file);
    if (!path.empty()) source = open_report_source(path);
    if (source) break;
    if (platform::ALERT(rt, "Open Error: " + std::string(file), {"Retry", "Cancel"}) != 1) return;
  }

  std::string error;
  // The factory is only reached once the report is open. An empty factory gives no device, and so
  // does a factory returning nullptr; both end in the alert below.
  std::unique_ptr<platform::PageDevice> device =
      factory ? factory(platform::PageSetup{}, &error) : nullptr;
  if (!device) {
    platform::ALERT(rt, "Cannot Create Printer", {});
    return;
  }
  // Image names are resolved through the runtime; an empty path tells the parser the image is not
  // there.
  PageParser parser(*device, margin, last_line, [&rt](std::string_view image) {
    std::filesystem::path p = rt.files.resolve(image);
    return !p.empty() && rt.files.exists(image) ? p : std::filesystem::path();
  });
  if (!device->start_document(kPageDocumentName)) {
    platform::ALERT(rt, "StartDoc() failed", {});
    return;
  }

  parser.begin();
  std::vector<char> block(PageParser::kBlockSize);
  size_t filled = 0;
  bool at_end = false;
  while (!parser.finished()) {
    // Tops the block up until it is full or the source returns 0.
    while (!at_end && filled < block.size()) {
      const size_t got = source->read(block.data() + filled, block.size() - filled);
      if (got == 0) at_end = true;
      filled += got;
    }
    if (filled == 0) break;
    // The parser may take fewer bytes than it was given. For example, if 5000 bytes are filled and
    // 3800 are taken, the last 1200 move to the front and the next pass fills in behind them.
    const size_t taken = parser.parse_block(std::string_view(block.data(), filled));
    // The bytes not taken open the next block.
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(taken),
              block.begin() + static_cast<std::ptrdiff_t>(filled), block.begin());
    filled -= taken;
  }
  parser.end();

  // A document with nothing drawn on it is abandoned rather than ended.
  if (!parser.drawn()) {
    device->abandon_document();
  } else if (!device->end_document()) {
    platform::ALERT(rt, "EndDoc() failed;" + device->error(), {});
  }
}

}  // namespace report
