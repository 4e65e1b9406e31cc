// UTF-8 reports: which files count as UTF-8 and how their lines become code page 852.
#include "platform/report_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_runtime.h"

using namespace platform::report_text;
using testing_support::TempDir;

// Bytes count as UTF-8 only if they hold at least one well-formed multi-byte sequence or a byte
// order mark. Plain ASCII and empty input do not count, and one bad or cut sequence anywhere
// spoils the whole.
TEST(ReportText, DecidesWhichBytesAreAUtf8Report) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"polish_letters", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", true},
      {"bom_and_ascii", "\xEF\xBB\xBF<a/>", true},
      {"plain_ascii", "<tns:Naglowek>", false},
      {"cp852_letter", "Za\xBE\xA2\x88", false},
      {"cut_sequence_at_end", "Za\xC5", false},
      {"overlong_slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past_unicode", "\xF4\x90\x80\x80", false},
      {"valid_then_invalid", "\xC5\xBC ok \xFF", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.name;
}

TEST(ReportText, IncrementalCheckAgreesAcrossSplitCharacters) {
  const std::string text = "a\xC5\xBC\xE2\x82\xAC\xF0\x9F\x98\x80z";
  // The cut runs from 0 to the full length, so each 2-, 3- and 4-byte sequence is split at every
  // inner point. The checker must carry a partial sequence from one feed to the next.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Check check;
    check.feed(std::string_view(text).substr(0, cut));
    check.feed(std::string_view(text).substr(cut));
    EXPECT_TRUE(check.is_utf8()) << "cut at " << cut;
  }
}

TEST(ReportText, FileTestReadsTheWholeFile) {
  TempDir dir;
  auto path = dir.path() / "r.xml";
  // 200000 plain bytes come before the first multi-byte one, so a check that read only a leading
  // part would miss it. One stray byte at the very end then turns the answer to false.
  std::string big(200000, 'x');
  big += "\xC5\xBC";
  std::ofstream(path, std::ios::binary) << big;
  EXPECT_TRUE(is_utf8_file(path));
  std::ofstream(path, std::ios::binary | std::ios::app) << "\xA5";
  EXPECT_FALSE(is_utf8_file(path));
  EXPECT_FALSE(is_utf8_file(dir.path() / "missing.xml"));
}

TEST(ReportText, LinesBecomeCodePage852) {
  EXPECT_EQ(line_to_cp852("\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", true),
            "Za\xBE\xA2\x88\x86");
  // Only the report's first line loses a byte order mark; a letter without a byte is "?".
  EXPECT_EQ(line_to_cp852("\xEF\xBB\xBFx", false), "?x");
  EXPECT_EQ(line_to_cp852("\xE2\x82\xAC 5", false), "? 5");
}
