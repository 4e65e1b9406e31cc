// Alt+P in a real terminal (tmux, 80x25): the reading viewer of the built program closes,
// the name prompt takes a typed name, and the PDF written passes qpdf's check.
#include <gtest/gtest.h>

#include "tests/support/merge_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

using namespace testing_support;
namespace fs = std::filesystem;

TEST(PdfTmux, AltPInTheReadingViewerWritesThePdf) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TestRuntime t;  // only to prepare the folder
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  write_file(t.file("PDF.TXT"), "");
  fs::create_directories(t.file("c"));
  const std::string program = std::string(SPAJAK_BINARY_DIR) + "/spajak";
  TmuxSession tmux(t.dir.path().string(), "SPAJAK_DRIVE_C=" + t.file("c").string() + " " + program);

  ASSERT_TRUE(tmux.wait_for_text("SPAJAK plikow JPK_VAT")) << tmux.screen();
  tmux.send("Space");
  tmux.send("Down");
  tmux.send("Space");
  ASSERT_TRUE(tmux.wait_for_text("ilosc pozycji: 2")) << tmux.screen();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("2026-12-01T09:00:00")) << tmux.screen();

  tmux.send("M-p");
  ASSERT_TRUE(tmux.wait_for_text("nazwa pliku PDF:")) << tmux.screen();
  tmux.send("pierwszy", true);
  tmux.send("Enter");
  // The second file's viewer follows once the PDF is written.
  ASSERT_TRUE(tmux.wait_for_text("2026-12-02T10:30:00", 20000)) << tmux.screen();

  const fs::path pdf = t.file("pdf/pierwszy.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(t.file("pdf01.txt")));
  std::string out;
  EXPECT_EQ(run_command("qpdf --check '" + pdf.string() + "'", &out), 0) << out;
  EXPECT_EQ(run_command("pdftotext '" + pdf.string() + "' -", &out), 0);
  EXPECT_NE(out.find("2026-12-01T09:00:00"), std::string::npos) << out;
}
