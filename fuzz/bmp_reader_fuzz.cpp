// Feeds arbitrary bytes to the BMP reader as a file: it must refuse or read them without
// a crash and without allocating more than its pixel limit.
// fuzz-sources: platform/bitmap_file.cpp
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/spajak-bmp-fuzz-" + std::to_string(getpid()) + ".bmp";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  platform::Bitmap bmp;
  std::string error;
  if (platform::read_bmp(path, &bmp, &error) &&
      bmp.pixels.size() != static_cast<size_t>(bmp.width) * static_cast<size_t>(bmp.height))
    __builtin_trap();
  return 0;
}
