// Drives the page printer's parser over arbitrary report bytes against the recording
// device, block by block as the printer reads a file.
// fuzz-sources: lib/report/page_parser.cpp platform/recording_page_device.cpp
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/report/page_parser.h"
#include "platform/recording_page_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::PageLog log;
  platform::RecordingPageDevice device(&log);
  // The first byte picks a margin and a last line, so both paths are reached.
  const int margin = size > 0 ? data[0] % 100 : 0;
  const long last_line = size > 1 ? 1 + data[1] % 200 : 999999;
  report::PageParser parser(device, margin, last_line, [](std::string_view name) {
    return name.size() < 8 ? std::filesystem::path(name) : std::filesystem::path();
  });
  parser.begin();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Small blocks reach the cut and the block ends often; the real size is used too.
  const size_t block = size > 2 && data[2] % 2 ? report::PageParser::kBlockSize : 64;
  while (!rest.empty() && !parser.finished()) {
    const size_t taken = parser.parse_block(rest.substr(0, block));
    if (taken == 0 || taken > rest.size()) __builtin_trap();
    rest.remove_prefix(taken);
    if (log.calls.size() > 100000) log.calls.clear();
  }
  parser.end();
  return 0;
}
