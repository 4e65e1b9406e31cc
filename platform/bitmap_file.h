// Bitmap files read by the program itself: Windows BMP, uncompressed, 1, 4, 8, 24 and
// 32 bits per pixel. Absurd dimensions are refused before anything is allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The largest bitmap read: 16 M pixels (64 MB as 32-bit pixels), enough for a full-width
// logo at 600 dots per inch; and at most this many pixels on a side.
inline constexpr uint64_t kMaxBitmapPixels = 16u * 1024u * 1024u;
inline constexpr int kMaxBitmapSide = 16384;

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};

// False (the reason in *error) when the file is not such a BMP, is cut short or too big.
bool read_bmp(const std::filesystem::path& file, Bitmap* out, std::string* error);

// Whether dimensions are within the limits above.
bool bitmap_size_ok(int64_t width, int64_t height);

}  // namespace platform
