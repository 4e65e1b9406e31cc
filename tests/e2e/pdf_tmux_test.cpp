// Alt+P in a real terminal (tmux, 80x25): the reading viewer and the viewer of the merged
// document close, the name prompt takes a typed name, and the PDF written passes qpdf's
// check and holds the report's text.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/merge_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(SPAJAK_BINARY_DIR) + "/spajak";

// The program started on the merge folder with PDF conversion switched on by "PDF.TXT".
struct PdfRun {
  TestRuntime t;  // only to prepare the folder
  std::unique_ptr<TmuxSession> tmux;

  void start() {
    ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
    write_file(t.file("PDF.TXT"), "");
    fs::create_directories(t.file("c"));
    tmux = std::make_unique<TmuxSession>(t.dir.path().string(),
                                         "SPAJAK_DRIVE_C=" + t.file("c").string() + " " + kProgram);
  }
  // Alt+P in the viewer shown, then `name` at the name prompt.
  void ask_for_pdf(const std::string& name) {
    tmux->send("M-p");
    ASSERT_TRUE(tmux->wait_for_text("nazwa pliku PDF:")) << tmux->screen();
    tmux->send(name, true);
    tmux->send("Enter");
  }
  // The PDF written: no request left, qpdf finds no fault, pdftotext finds `line`.
  void expect_pdf(const std::string& name, const std::string& line) {
    const fs::path pdf = t.file("pdf/" + name + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(t.file("pdf01.txt")));
    std::string out;
    EXPECT_EQ(run_command("qpdf --check '" + pdf.string() + "'", &out), 0) << out;
    EXPECT_EQ(run_command("pdftotext '" + pdf.string() + "' -", &out), 0);
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
};

}  // namespace

TEST(PdfTmux, AltPInTheReadingViewerWritesThePdf) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  PdfRun run;
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(mark_both_files(*run.tmux));
  ASSERT_NO_FATAL_FAILURE(run.ask_for_pdf("pierwszy"));
  // The second file's viewer follows once the PDF is written.
  ASSERT_TRUE(run.tmux->wait_for_text("2026-12-02T10:30:00", 20000)) << run.tmux->screen();
  run.expect_pdf("pierwszy", "2026-12-01T09:00:00");
}

TEST(PdfTmux, AltPInTheDocumentViewerWritesThePdfOfTheDocument) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  PdfRun run;
  ASSERT_NO_FATAL_FAILURE(run.start());
  ASSERT_NO_FATAL_FAILURE(mark_both_files(*run.tmux));
  ASSERT_NO_FATAL_FAILURE(reach_folder_prompt(*run.tmux));
  run.tmux->send("Enter");
  ASSERT_TRUE(run.tmux->wait_for_text("C:\\JPK_VAT\\JPK_VAT.XML")) << run.tmux->screen();
  ASSERT_NO_FATAL_FAILURE(run.ask_for_pdf("dokument"));
  // The merge goes on once the PDF is written: the document is checked and the run ends.
  ASSERT_TRUE(run.tmux->wait_for_text("Dokument zgodny ze schematem", 20000)) << run.tmux->screen();
  run.expect_pdf("dokument", "<tns:WariantFormularza>1</tns:WariantFormularza>");
  EXPECT_TRUE(fs::exists(run.t.file("c/jpk_vat/jpk_vat.xml")));
}
