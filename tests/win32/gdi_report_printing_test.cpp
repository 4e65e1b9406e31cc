// The page printer W32TYPEFILE drawing a report through the GDI page device into
// enhanced metafiles: what reaches the pages is Unicode text with the Polish letters of the
// report's code page 852 bytes and triples, in the fonts its escape sequences ask for.
#include <gtest/gtest.h>

#include "lib/report/w32tfile.h"
#include "tests/support/test_runtime.h"
#include "tests/win32/emf_pages.h"

namespace {

using testing_support::EmfPages;
using testing_support::Page;
using testing_support::write_file;
using Rig = testing_support::TestRuntime;

// Prints `report` (saved as R.TXT) into `pages`.
void print(Rig& g, EmfPages& pages, std::string_view report) {
  write_file(g.file("r.txt"), report);
  report::W32TYPEFILE(
      g.rt, "R.TXT",
      [&pages](const platform::PageSetup&, std::string*) { return pages.take_device(); }, 0, 0,
      999999);
}

std::vector<std::wstring> texts(const Page& page) {
  std::vector<std::wstring> out;
  for (const Page::Text& t : page.texts) out.push_back(t.text);
  return out;
}

TEST(GdiReportPrinting, LettersAndFontsOfAReportReachThePages) {
  Rig g;
  EmfPages pages;
  // Code page 852 letters, a letter-backspace-accent triple, bold and underline that go
  // on across a form feed.
  print(g, pages,
        "Za\xbe\xa2\x88\x86 z\b.\r\n"
        "\x1b(s3B\x1b&d1Dgruby\r\n"
        "\x0c"
        "dalej dalej\r\n");
  ASSERT_EQ(pages.kept(), 2u);
  const Page first = pages.page(0), second = pages.page(1);
  EXPECT_EQ(texts(first),
            (std::vector<std::wstring>{L"Za\u017c\u00f3\u0142\u0107 ", L"\u017c", L"gruby"}));
  ASSERT_FALSE(first.fonts.empty());
  EXPECT_EQ(first.fonts.back().lfWeight, 600);
  EXPECT_TRUE(first.fonts.back().lfUnderline);
  EXPECT_EQ(first.fonts.back().lfCharSet, OEM_CHARSET);
  EXPECT_EQ(texts(second), std::vector<std::wstring>{L"dalej dalej"});
  ASSERT_FALSE(second.fonts.empty());
  EXPECT_EQ(second.fonts.back().lfWeight, 600);
  EXPECT_TRUE(second.fonts.back().lfUnderline);
}

TEST(GdiReportPrinting, AReportWithNothingToDrawLeavesNoPage) {
  Rig g;
  for (const char* report : {"", "\r\n\r\n"}) {
    EmfPages pages;
    print(g, pages, report);
    EXPECT_EQ(pages.kept(), 0u);
    EXPECT_EQ(pages.dropped(), 1);
  }
}

}  // namespace
