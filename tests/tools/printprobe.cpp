// Test helper for printing through the operating system's printers, run by the end-to-end
// tests (under wine for the Windows build):
//   printprobe raw PRINTER FILE    sends FILE's bytes raw to PRINTER
//   printprobe page PRINTER FILE [landscape]
//                                  prints FILE's text (code page 852, one line) on one
//                                  A4 page of PRINTER and writes the page's metrics
//   printprobe default             writes the default printer's name and "ready" or
//                                  "not ready" on two lines
// Exit code 0 on success; a failure writes its reason to stderr and exits with 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os.h"
#include "platform/page_device.h"
#include "platform/printing.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

int print_raw(const platform::Environment& env, const std::string& printer, const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + file);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto sink = platform::printing::open_raw(env, printer, &error);
  if (!sink) return fail(error);
  if (!sink->write(bytes) || !sink->close()) return fail(sink->error());
  return 0;
}

int print_page(const platform::Environment& env, const std::string& printer, const char* file,
               platform::Orientation orientation) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  platform::PageSetup setup;
  setup.orientation = orientation;
  auto device = platform::create_page_device(env, printer, setup, &error);
  if (!device) return fail(error);
  const platform::PageMetrics m = device->metrics();
  if (!device->start_document("printprobe")) return fail(device->error());
  device->start_page();
  device->select_font(platform::PageFont{});
  device->draw_text(m.offset_x + m.dpi_x, m.offset_y + m.dpi_y, text);
  device->end_page();
  if (!device->end_document()) return fail(device->error());
  std::printf("%d %d %d %d %d %d\n", m.page_width, m.page_height, m.offset_x, m.offset_y, m.dpi_x,
              m.dpi_y);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::Environment env = platform::process_environment();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "raw" && argc == 4) return print_raw(env, argv[2], argv[3]);
  if (mode == "page" && argc == 4)
    return print_page(env, argv[2], argv[3], platform::Orientation::kPortrait);
  if (mode == "page" && argc == 5 && std::string(argv[4]) == "landscape")
    return print_page(env, argv[2], argv[3], platform::Orientation::kLandscape);
  if (mode == "default" && argc == 2) {
    std::printf("%s\n%s\n", platform::printing::default_printer(env).c_str(),
                platform::printing::default_printer_ready(env) ? "ready" : "not ready");
    return 0;
  }
  return fail("usage: printprobe raw PRINTER FILE | page PRINTER FILE [landscape] | default");
}
