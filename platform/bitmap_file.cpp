// The BMP reader: file header, info header (the OS/2 core form too), palette, rows.
#include "platform/bitmap_file.h"

#include <fstream>

namespace platform {
namespace {

uint32_t u16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
// The top byte is widened first, so shifting it by 24 does not go through a signed int.
uint32_t u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// The product is taken in 64 bits so it cannot overflow: 16384 by 16384 passes the side limit, but
// its 268435456 pixels exceed the 16777216 allowed.
bool bitmap_size_ok(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxBitmapPixels;
}

// *out is written only after every row was read, so any failure leaves it as it was.
bool read_bmp(const std::filesystem::path& file, Bitmap* out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(error, "cannot open");
  in.seekg(0, std::ios::end);
  const std::streamoff file_size = in.tellg();
  in.seekg(0);
  // 54 bytes hold the 14-byte file header and a 40-byte info header; the OS/2 core form needs only
  // 26 of them.
  unsigned char head[14 + 40] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize got = in.gcount();
  if (got < 14 + 12 || head[0] != 'B' || head[1] != 'M') return fail(error, "not a BMP file");
  const uint32_t data_offset = u32(head + 10);
  const uint32_t info_size = u32(head + 14);
  int64_t width = 0, height = 0;
  uint32_t bpp = 0, compression = 0, colours = 0;
  size_t palette_entry = 4;
  // The 12-byte core header has unsigned 16-bit sizes and 3-byte palette entries. The longer forms
  // have signed 32-bit sizes, and a negative height means rows stored top to bottom.
  if (info_size == 12) {
    width = u16(head + 18);
    height = u16(head + 20);
    bpp = u16(head + 24);
    palette_entry = 3;
  } else if (info_size >= 40 && got >= 14 + 40) {
    width = static_cast<int32_t>(u32(head + 18));
    height = static_cast<int32_t>(u32(head + 22));
    bpp = u16(head + 28);
    compression = u32(head + 30);
    colours = u32(head + 46);
  } else {
    return fail(error, "unknown BMP header");
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (compression != 0) return fail(error, "compressed BMP");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    return fail(error, "unsupported bits per pixel");
  if (!bitmap_size_ok(width, height)) return fail(error, "bitmap too large");
  // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  // The rows must be in the file: a header that claims more is refused before the
  // pixels are allocated.
  if (data_offset > static_cast<uint64_t>(file_size) ||
      stride * static_cast<uint64_t>(height) > static_cast<uint64_t>(file_size) - data_offset)
    return fail(error, "BMP file cut short");

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // The palette always has 2^bpp entries, zero where the file gives fewer, so every index a
    // pixel can hold is inside it. It is read right after the info header, and its blue, green,
    // red bytes become 0x00RRGGBB.
    const uint32_t max_colours = 1u << bpp;
    const uint32_t n = colours == 0 || colours > max_colours ? max_colours : colours;
    palette.assign(max_colours, 0);
    std::vector<unsigned char> raw(n * palette_entry);
    in.clear();
    in.seekg(14 + static_cast<std::streamoff>(info_size));
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (in.gcount() != static_cast<std::streamsize>(raw.size()))
      return fail(error, "BMP palette cut short");
    for (uint32_t c = 0; c < n; ++c) {
      const unsigned char* p = raw.data() + c * palette_entry;
      palette[c] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }

  Bitmap bmp;
  bmp.width = static_cast<int>(width);
  bmp.height = static_cast<int>(height);
  bmp.pixels.resize(static_cast<size_t>(width * height));
  std::vector<unsigned char> row(stride);
  in.clear();
  in.seekg(data_offset);
  for (int64_t r = 0; r < height; ++r) {
    in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(stride));
    if (in.gcount() != static_cast<std::streamsize>(stride)) return fail(error, "BMP cut short");
    // Rows stored bottom up fill the pixel array from its last row.
    const int64_t y = top_down ? r : height - 1 - r;
    uint32_t* dst = bmp.pixels.data() + y * width;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t px = 0;
      switch (bpp) {
        case 1:
          // The leftmost pixel is in the high bit: x = 10 is byte 1, shifted right by 5.
          px = palette[(row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1];
          break;
        case 4:
          // Even x takes the high nibble, odd x the low one.
          px = palette[(row[static_cast<size_t>(x / 2)] >> (x % 2 ? 0 : 4)) & 15];
          break;
        case 8:
          px = palette[row[static_cast<size_t>(x)]];
          break;
        // 24 and 32 bits differ only in step, 3 or 4 bytes; the fourth byte is ignored.
        default: {
          const unsigned char* p = row.data() + x * (bpp / 8);
          px = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
      }
      dst[x] = px;
    }
  }
  *out = std::move(bmp);
  return true;
}

}  // namespace platform
