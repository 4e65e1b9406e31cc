// The page printer through cairo into a real PDF, read back with qpdf and poppler's
// tools; and the BMP reader with its limits. The cairo device is the Linux one.
#if !defined(_WIN32)
#include "platform/posix/cairo_page_device.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "lib/report/w32tfile.h"
#include "platform/bitmap_file.h"
#include "platform/cp852.h"
#include "tests/support/test_runtime.h"

// fontconfig 2.14 keeps one block of its configuration unreachable until FcFini, which
// nothing calls while other threads may still use fonts: a one-time allocation inside the
// library, not a leak of this program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

using testing_support::run_command;
using testing_support::write_file;
using Rig = testing_support::TestRuntime;

void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// A BMP file with a BITMAPINFOHEADER; rows bottom-up unless height is negative. `pixel`
// gives the palette index (1-8 bits) or 0xRRGGBB (24, 32 bits) of a pixel.
std::string make_bmp(int32_t width, int32_t height, int bpp, uint32_t (*pixel)(int x, int y),
                     size_t keep_bytes = SIZE_MAX) {
  const int rows = height < 0 ? -height : height;
  const uint32_t stride = (static_cast<uint32_t>(width) * bpp + 31) / 32 * 4;
  const uint32_t colours = bpp <= 8 ? (1u << bpp) : 0;
  const uint32_t offset = 14 + 40 + colours * 4;
  std::string s(offset, '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 10, offset);
  put32(s, 14, 40);
  put32(s, 18, static_cast<uint32_t>(width));
  put32(s, 22, static_cast<uint32_t>(height));
  put16(s, 26, 1);
  put16(s, 28, static_cast<uint32_t>(bpp));
  for (uint32_t c = 0; c < colours; ++c) {
    // Palette entry c: grey level c * 255 / (colours - 1), stored blue, green, red.
    const uint32_t g = colours > 1 ? c * 255 / (colours - 1) : 0;
    put32(s, 54 + c * 4, g | (g << 8) | (g << 16));
  }
  if (pixel) {
    for (int r = 0; r < rows; ++r) {
      const int y = height < 0 ? r : rows - 1 - r;
      std::string row(stride, '\0');
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixel(x, y);
        switch (bpp) {
          case 1:
            row[static_cast<size_t>(x / 8)] |= static_cast<char>((p & 1) << (7 - x % 8));
            break;
          case 4:
            row[static_cast<size_t>(x / 2)] |= static_cast<char>((p & 15) << (x % 2 ? 0 : 4));
            break;
          case 8:
            row[static_cast<size_t>(x)] = static_cast<char>(p);
            break;
          default:
            for (int b = 0; b < 3; ++b)
              row[static_cast<size_t>(x * bpp / 8 + b)] = static_cast<char>((p >> (8 * b)) & 0xFF);
        }
      }
      s += row;
    }
  }
  put32(s, 2, static_cast<uint32_t>(s.size()));
  if (keep_bytes < s.size()) s.resize(keep_bytes);
  return s;
}

uint32_t checker(int x, int y) {
  return (x + y) % 2;
}
uint32_t grey4(int x, int y) {
  return static_cast<uint32_t>(x + 2 * y) % 16;
}
uint32_t colour(int x, int y) {
  return x == 0 && y == 0 ? 0xFF0000u : 0x0000FFu;
}

TEST(BmpReader, BitDepthsAndRowOrder) {
  Rig g;
  struct Case {
    int bpp;
    uint32_t (*pixel)(int, int);
    int32_t height;
    uint32_t want_0_0, want_1_0;
  };
  for (const Case& c : std::vector<Case>{{1, checker, 3, 0x000000, 0xFFFFFF},
                                         {4, grey4, 3, 0x000000, 0x111111},
                                         {8, grey4, 3, 0x000000, 0x010101},
                                         {24, colour, 3, 0xFF0000, 0x0000FF},
                                         {32, colour, 3, 0xFF0000, 0x0000FF},
                                         {24, colour, -3, 0xFF0000, 0x0000FF}}) {
    const auto file = write_file(g.file("a.bmp"), make_bmp(5, c.height, c.bpp, c.pixel));
    platform::Bitmap bmp;
    std::string error;
    ASSERT_TRUE(platform::read_bmp(file, &bmp, &error)) << c.bpp << ": " << error;
    EXPECT_EQ(bmp.width, 5);
    EXPECT_EQ(bmp.height, 3);
    EXPECT_EQ(bmp.pixels[0], c.want_0_0) << c.bpp;
    EXPECT_EQ(bmp.pixels[1], c.want_1_0) << c.bpp;
  }
}

TEST(BmpReader, RefusesAbsurdCutOrForeignFiles) {
  Rig g;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"60000 x 60000 claimed by a small file", make_bmp(60000, 60000, 24, nullptr)},
      {"within the pixel limit but rows missing", make_bmp(4000, 4000, 24, nullptr)},
      {"cut in its pixels", make_bmp(5, 3, 24, colour, 14 + 40 + 20)},
      {"cut in its header", "BM\x10\0\0\0"},
      {"zero width", make_bmp(0, 3, 24, nullptr)},
      {"not a BMP", "GIF89a......................................................."},
      {"unsupported depth", make_bmp(5, 3, 16, nullptr)},
  };
  for (const Case& c : cases) {
    const auto file = write_file(g.file("a.bmp"), c.bytes);
    platform::Bitmap bmp;
    std::string error;
    EXPECT_FALSE(platform::read_bmp(file, &bmp, &error)) << c.what;
    EXPECT_TRUE(bmp.pixels.empty()) << c.what;
  }
  EXPECT_FALSE(platform::read_bmp(g.file("none.bmp"), nullptr, nullptr));
  EXPECT_FALSE(platform::bitmap_size_ok(60000, 60000));
  EXPECT_TRUE(platform::bitmap_size_ok(4960, 3000));
}

// Prints a report through cairo into out.pdf; returns the PDF's path.
std::filesystem::path print_pdf(Rig& g, std::string_view report, int margin = 0) {
  write_file(g.file("r.txt"), report);
  const std::filesystem::path pdf = g.file("out.pdf");
  report::W32TYPEFILE(
      g.rt, "R.TXT",
      [&](const platform::PageSetup& setup, std::string*) {
        return platform::CairoPageDevice::to_file(pdf, setup);
      },
      margin, 0, 999999);
  return pdf;
}

std::string tool(const std::string& command) {
  std::string out;
  EXPECT_EQ(run_command(command + " 2>&1", &out), 0) << command << "\n" << out;
  return out;
}

// The lines pdftotext -layout gives, blanks at the ends dropped, empty lines left out.
std::vector<std::string> pdf_lines(const std::filesystem::path& pdf) {
  const std::string text = tool("pdftotext -layout -enc UTF-8 '" + pdf.string() + "' -");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\n\f", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                   : line.find_first_not_of(' '));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

int pdf_pages(const std::filesystem::path& pdf) {
  const std::string info = tool("pdfinfo '" + pdf.string() + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

TEST(CairoPageDevice, ReportsBecomeAValidPdfWithTheirPolishLetters) {
  const std::string utf8 =
      "Zażółć gęślą jaźń\r\n"
      "ZAŻÓŁĆ GĘŚLĄ JAŹŃ\r\n"
      "Suma:    1 234,56 zł\r\n";
  const std::string cp852 = platform::cp852::from_utf8(utf8);
  ASSERT_NE(cp852, utf8);
  for (const std::string& report : {utf8, cp852}) {
    Rig g;
    const auto pdf = print_pdf(g, report);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    tool("qpdf --check '" + pdf.string() + "'");
    const std::string fonts = tool("pdffonts '" + pdf.string() + "'");
    EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
    // Every font is embedded: the column "emb" says yes on each font line.
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
    EXPECT_EQ(pdf_lines(pdf), (std::vector<std::string>{"Zażółć gęślą jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ",
                                                        "Suma:    1 234,56 zł"}));
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_NE(tool("pdfinfo '" + pdf.string() + "'").find("595.276 x 841.89 pts (A4)"),
              std::string::npos);
  }
}

TEST(CairoPageDevice, StylesTriplesPagesAndImages) {
  Rig g;
  write_file(g.file("logo.bmp"), make_bmp(4, 2, 24, colour));
  const std::string report =
      "\x1b(s3BBold\x1b(s0B \x1b(s1SItalic\x1b(s0S \x1b&d1DUnder\x1b&d@\r\n"
      "z\b.o\b'l\b/w Z\b-\r\n"
      "\x1bI;logo.bmp;100;1000;400;200\r\n"
      "\x0cSecond page\r\n";
  const auto pdf = print_pdf(g, report);
  tool("qpdf --check '" + pdf.string() + "'");
  const std::string fonts = tool("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("LiberationMono-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono-Italic"), std::string::npos) << fonts;
  EXPECT_EQ(pdf_lines(pdf),
            (std::vector<std::string>{"Bold Italic Under", "żółw Ż", "Second page"}));
  const std::string images = tool("pdfimages -list '" + pdf.string() + "'");
  EXPECT_NE(images.find("     4     2 "), std::string::npos) << images;
  EXPECT_EQ(pdf_pages(pdf), 2);
}

// Renders a page at 150 dots per inch (a device unit is 1/4 pixel) as a grey map.
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
  bool dark(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]) < 128;
  }
};
Grey render(const std::filesystem::path& pdf, int page_number) {
  const std::string pgm = pdf.string() + ".pgm", n = std::to_string(page_number);
  tool("pdftoppm -gray -r 150 -f " + n + " -l " + n + " -singlefile '" + pdf.string() + "' > '" +
       pgm + "'");
  const std::string data = testing_support::read_file(pgm);
  Grey g;
  int max = 0, consumed = 0;
  if (std::sscanf(data.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &max, &consumed) == 3) {
    g.pixels = data.substr(static_cast<size_t>(consumed) + 1);
  }
  EXPECT_EQ(g.pixels.size(), static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  return g;
}

// Whether some pixel row between y0 and y1 is dark over nearly all of x0..x1.
bool has_rule(const Grey& g, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    int dark = 0;
    for (int x = x0; x < x1; ++x) dark += g.dark(x, y);
    if (dark >= (x1 - x0) * 9 / 10) return true;
  }
  return false;
}

TEST(CairoPageDevice, UnderlineIsARuleUnderTheTextAndGoesOnAfterAPageBreak) {
  Rig g;
  // Line 1 underlined, line 2 not; on page 2 (after the form feed) the underline is on.
  const auto pdf = print_pdf(g, "\x1b&d1DUUUU\x1b&d@\r\nUUUU\r\n\x1b&d1D\x0cUUUUUUUUUU\r\n");
  ASSERT_EQ(pdf_pages(pdf), 2);
  const Grey page = render(pdf, 1);
  ASSERT_GT(page.height, 100);
  // Text from x = 100 units (25 px), 60 units (15 px) a letter; line 1 from y = 25 px,
  // line 2 from 50 px, 25 px each. The baselines are 0.83 em (21 px) lower; the face puts
  // its underline 0.21 em (5 px) under the baseline.
  EXPECT_TRUE(has_rule(page, 27, 83, 46, 55));
  EXPECT_FALSE(has_rule(page, 27, 83, 71, 80));

  const Grey second = render(pdf, 2);
  EXPECT_TRUE(has_rule(second, 27, 170, 46, 55));
}

TEST(CairoPageDevice, TenCharactersPerInchAndTheMargin) {
  // 80 columns at 10 cpi from a margin of 5 blanks: with pdftotext -bbox the first
  // character's left edge is at (100 + 60) / 600 inch and the last ends 8 inches later.
  Rig g;
  const auto pdf = print_pdf(g, std::string(80, 'X') + "\r\n", 5);
  const std::string html = tool("pdftotext -bbox '" + pdf.string() + "' -");
  const size_t word = html.find("<word xMin=\"");
  ASSERT_NE(word, std::string::npos) << html;
  const double x_min = std::stod(html.substr(word + 12));
  const size_t xmax = html.find("xMax=\"", word);
  const double x_max = std::stod(html.substr(xmax + 6));
  EXPECT_NEAR(x_min, 160 * 72.0 / 600, 0.5);
  EXPECT_NEAR(x_max - x_min, 8 * 72.0, 0.5);
}

TEST(CairoPageDevice, UnreadableBitmapsAreSkipped) {
  Rig g;
  write_file(g.file("huge.bmp"), make_bmp(60000, 60000, 24, nullptr));
  write_file(g.file("bad.png"), "\x89PNG\r\n\x1a\n garbage");
  const auto pdf = print_pdf(g,
                             "\x1bI;huge.bmp;0;0;100;100\r\n\x1bI;bad.png;0;0;100;100\r\n"
                             "\x1bI;none.bmp;0;0;100;100\r\nText\r\n");
  tool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(pdf_lines(pdf), std::vector<std::string>{"Text"});
  const std::string images = tool("pdfimages -list '" + pdf.string() + "'");
  EXPECT_EQ(images.find("image"), images.rfind("image")) << images;  // the header only
}

TEST(CairoPageDevice, AReportWithoutLineEndsStaysSmall) {
  // 2 MB on one line: what falls off the sheet is not drawn, so the PDF stays small.
  Rig g;
  const auto pdf = print_pdf(g, std::string(2 << 20, 'W'));
  tool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(pdf_pages(pdf), 1);
  EXPECT_LT(std::filesystem::file_size(pdf), 64u * 1024u);
  const std::vector<std::string> lines = pdf_lines(pdf);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GE(lines[0].size(), 78u);
  EXPECT_LE(lines[0].size(), 82u);
}

TEST(CairoPageDevice, AnEmptyReportLeavesNoPdf) {
  Rig g;
  const auto pdf = print_pdf(g, "\r\n");
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace

#endif  // !_WIN32
