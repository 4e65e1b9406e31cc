// The GDI page device drawing into enhanced metafiles, one per page, read back record by
// record: the fonts asked for (OEM character set, sizes from the resolution), the text and
// its Polish letters, the pen, the bitmap stretched into its rectangle, and the document's
// pages kept, dropped or refused.
#include "platform/win32/gdi_page_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/page_device.h"
#include "tests/support/test_runtime.h"
#include "tests/win32/emf_pages.h"

namespace {

using platform::GdiPageDevice;
using platform::PageFont;
using testing_support::EmfPages;
using testing_support::Page;
using testing_support::TempDir;
using testing_support::write_file;

TEST(GdiPageDevice, MetricsOfADeviceThatIsNoPrinterAreItsWholeArea) {
  EmfPages pages;
  const platform::PageMetrics m = pages.device().metrics();
  EXPECT_GT(m.page_width, 0);
  EXPECT_GT(m.page_height, 0);
  EXPECT_EQ(m.offset_x, 0);
  EXPECT_EQ(m.offset_y, 0);
  EXPECT_EQ(m.dpi_y, pages.dpi());
  EXPECT_GT(m.dpi_x, 0);
}

TEST(GdiPageDevice, FontsAreAskedForInTheOemCharacterSetWithTheirSizesInDeviceUnits) {
  EmfPages pages;
  const int dpi = pages.dpi();
  struct Case {
    PageFont font;
    LONG height, width, weight;
  };
  auto font = [](int points, int cpi, int weight, bool italic, bool underline) {
    PageFont f;
    f.point_size = points;
    f.cpi = cpi;
    f.weight = weight;
    f.italic = italic;
    f.underline = underline;
    return f;
  };
  const std::vector<Case> cases = {
      {font(12, 10, 0, false, false), -(12 * dpi / 72), dpi / 10, 400},
      {font(10, 12, 600, true, false), -(10 * dpi / 72), dpi / 12, 600},
      {font(24, 5, 800, false, true), -(24 * dpi / 72), dpi / 5, 800},
      {font(0, 0, 0, true, true), -(12 * dpi / 72), 0, 400},  // the defaults
  };
  pages.open_page();
  for (const Case& c : cases) pages.device().select_font(c.font);
  const Page page = pages.finish();
  // The page starts with the default font, then come those selected.
  ASSERT_EQ(page.fonts.size(), cases.size() + 1);
  EXPECT_EQ(page.fonts[0].lfHeight, cases[0].height);
  EXPECT_EQ(page.fonts[0].lfWidth, cases[0].width);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const LOGFONTW& lf = page.fonts[i + 1];
    EXPECT_EQ(lf.lfHeight, cases[i].height);
    EXPECT_EQ(lf.lfWidth, cases[i].width);
    EXPECT_EQ(lf.lfWeight, cases[i].weight);
    EXPECT_EQ(lf.lfItalic != 0, cases[i].font.italic);
    EXPECT_EQ(lf.lfUnderline != 0, cases[i].font.underline);
    EXPECT_EQ(lf.lfCharSet, OEM_CHARSET);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"Courier New");
  }
}

TEST(GdiPageDevice, TextIsDrawnAtItsPlaceWithThePolishLettersOfCodePage852) {
  EmfPages pages;
  pages.open_page();
  pages.device().select_font(PageFont{});
  // "Zażółć gęślą jaźń" in code page 852, a tab (control bytes print as blanks), and
  // the upper-case letters.
  const std::string text =
      "Za\xbe\xa2\x88\x86 g\xa9\x98l\xa5 ja\xab\xe4\x09\xa4\x8f\xa8\x9d\xe3\xe0\x97\x8d\xbd";
  const int width = pages.device().draw_text(120, 340, text);
  const Page page = pages.finish();
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].x, 120);
  EXPECT_EQ(page.texts[0].y, 340);
  EXPECT_EQ(page.texts[0].text,
            L"Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 "
            L"\u0104\u0106\u0118\u0141\u0143\u00d3\u015a\u0179\u017b");
  // A fixed-pitch face at 10 characters per inch: every letter a tenth of an inch.
  EXPECT_EQ(width, static_cast<int>(text.size()) * (pages.device().metrics().dpi_x / 10));
}

TEST(GdiPageDevice, TheWidthDrawnFollowsTheCharactersPerInch) {
  EmfPages pages;
  pages.open_page();
  const int dpi_x = pages.device().metrics().dpi_x;
  for (const int cpi : {5, 10, 20}) {
    PageFont f;
    f.cpi = cpi;
    pages.device().select_font(f);
    EXPECT_EQ(pages.device().draw_text(0, 0, "abcd"), 4 * (dpi_x / cpi)) << cpi;
  }
  pages.finish();
}

TEST(GdiPageDevice, TextBeyondTheSheetIsMeasuredButNotDrawn) {
  EmfPages pages;
  pages.open_page();
  pages.device().select_font(PageFont{});
  const platform::PageMetrics m = pages.device().metrics();
  EXPECT_GT(pages.device().draw_text(m.page_width + 10, 0, "abc"), 0);
  EXPECT_GT(pages.device().draw_text(0, m.page_height, "abc"), 0);
  pages.device().draw_text(5, 5, "on");
  const Page page = pages.finish();
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].text, L"on");
}

TEST(GdiPageDevice, ThePenIsSolidWithItsWidthAndColour) {
  EmfPages pages;
  pages.open_page();
  pages.device().set_pen(3, 0x112233);
  pages.device().set_pen(0, 0x000000);  // no width: the thinnest line
  const Page page = pages.finish();
  ASSERT_EQ(page.pens.size(), 2u);
  EXPECT_EQ(page.pens[0].lopnStyle, static_cast<UINT>(PS_SOLID));
  EXPECT_EQ(page.pens[0].lopnWidth.x, 3);
  EXPECT_EQ(page.pens[0].lopnColor, RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(page.pens[1].lopnWidth.x, 1);
  EXPECT_EQ(page.pens[1].lopnColor, RGB(0, 0, 0));
}

// A 24-bit BMP of 3 x 2 pixels, rows bottom-up: red at the top left, blue elsewhere.
std::string small_bmp() {
  std::string s(54, '\0');
  auto put32 = [&s](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
  };
  s[0] = 'B';
  s[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  s[26] = 1;
  s[28] = 24;
  const std::string blue("\xff\x00\x00", 3), red("\x00\x00\xff", 3), pad(3, '\0');
  s += blue + blue + blue + pad;  // the bottom row
  s += red + blue + blue + pad;   // the top row
  put32(2, static_cast<uint32_t>(s.size()));
  return s;
}

TEST(GdiPageDevice, ABitmapIsStretchedIntoItsRectangle) {
  TempDir dir;
  const auto bmp = write_file(dir.path() / "logo.bmp", small_bmp());
  const auto broken = write_file(dir.path() / "broken.bmp", "BM not a bitmap at all");
  EmfPages pages;
  pages.open_page();
  EXPECT_TRUE(pages.device().draw_bitmap(bmp, 100, 200, 300, 400));
  EXPECT_FALSE(pages.device().draw_bitmap(broken, 0, 0, 10, 10));
  EXPECT_FALSE(pages.device().draw_bitmap(dir.path() / "none.bmp", 0, 0, 10, 10));
  EXPECT_FALSE(pages.device().draw_bitmap(bmp, 0, 0, 0, 10));  // an empty rectangle
  const Page page = pages.finish();
  ASSERT_EQ(page.stretches.size(), 1u);
  const Page::Stretch& s = page.stretches[0];
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 200);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 400);
  EXPECT_EQ(s.source_width, 3);
  EXPECT_EQ(s.source_height, 2);
  EXPECT_EQ(s.first_pixel, 0xFF0000u);
}

TEST(GdiPageDevice, EveryPageGetsTheFontAndPenInForce) {
  EmfPages pages;
  auto& device = pages.device();
  ASSERT_TRUE(device.start_document("doc"));
  PageFont bold;
  bold.weight = 600;
  bold.underline = true;
  device.select_font(bold);  // before the first page
  device.set_pen(2, 0x0000FF);
  device.start_page();
  device.draw_text(10, 10, "one");
  device.end_page();
  device.start_page();
  device.draw_text(10, 10, "two");
  device.end_page();
  ASSERT_TRUE(device.end_document()) << device.error();
  EXPECT_EQ(device.pages(), 2);
  ASSERT_EQ(pages.kept(), 2u);
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const Page page = pages.page(n);
    ASSERT_EQ(page.fonts.size(), 1u);
    EXPECT_EQ(page.fonts[0].lfWeight, 600);
    EXPECT_TRUE(page.fonts[0].lfUnderline);
    ASSERT_EQ(page.pens.size(), 1u);
    EXPECT_EQ(page.pens[0].lopnWidth.x, 2);
    ASSERT_EQ(page.texts.size(), 1u);
    EXPECT_EQ(page.texts[0].text, n == 0 ? L"one" : L"two");
  }
}

TEST(GdiPageDevice, DocumentsAndPagesFollowTheirOrder) {
  EmfPages pages;
  auto& device = pages.device();
  // Nothing is drawn outside a document and a page.
  device.start_page();
  EXPECT_EQ(device.draw_text(0, 0, "x"), 0);
  EXPECT_FALSE(device.draw_bitmap("none.bmp", 0, 0, 1, 1));
  EXPECT_FALSE(device.end_document());
  EXPECT_EQ(pages.kept(), 0u);

  // A dropped document's pages, ended or open, are handed back as dropped.
  ASSERT_TRUE(device.start_document("doc"));
  device.start_page();
  device.draw_text(0, 0, "x");
  device.end_page();
  device.start_page();
  device.draw_text(0, 0, "x");
  device.abandon_document();
  EXPECT_EQ(pages.dropped(), 2);
  EXPECT_EQ(pages.kept(), 0u);
  EXPECT_FALSE(device.end_document());

  // Ending the document ends its open page; a second start_page on an open page is one page.
  ASSERT_TRUE(device.start_document("doc"));
  device.start_page();
  device.start_page();
  device.draw_text(0, 0, "y");
  EXPECT_TRUE(device.end_document()) << device.error();
  EXPECT_EQ(device.pages(), 1);
  ASSERT_EQ(pages.kept(), 1u);
  EXPECT_EQ(pages.page(0).texts.size(), 1u);
}

TEST(GdiPageDevice, APageThatCannotBeOpenedIsAnError) {
  HDC reference = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  auto device = GdiPageDevice::for_pages(
      reference, []() -> HDC { return nullptr; }, [](HDC, bool) {});
  ASSERT_TRUE(device->start_document("doc"));
  device->start_page();
  EXPECT_EQ(device->draw_text(0, 0, "x"), 0);
  EXPECT_FALSE(device->end_document());
  EXPECT_FALSE(device->error().empty());
  device.reset();
  DeleteEnhMetaFile(CloseEnhMetaFile(reference));
}

}  // namespace
