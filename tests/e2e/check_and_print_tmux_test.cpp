// The built program in a real terminal (tmux, 80x25): a merge whose company data make the
// document fail the official schema ends with the errors' window and their report; F5 in a
// reading viewer prints to a private CUPS scheduler.
#include <gtest/gtest.h>

#include "tests/support/cups_fixture.h"
#include "tests/support/merge_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(SPAJAK_BINARY_DIR) + "/spajak";

TEST(CheckTmux, ADocumentThatFailsTheSchemaEndsWithItsErrors) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TestRuntime t;
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  t.rt.tables.close_all();
  fs::remove(t.file("firma.dbf"));  // blank company data: no name, no tax number
  fs::create_directories(t.file("c"));
  TmuxSession tmux(t.dir.path().string(),
                   "SPAJAK_DRIVE_C=" + t.file("c").string() + " " + kProgram);
  ASSERT_NO_FATAL_FAILURE(mark_both_files(tmux));
  ASSERT_NO_FATAL_FAILURE(reach_folder_prompt(tmux));
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("<tns:JPK")) << tmux.screen();  // the document viewer
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Dokument niezgodny ze schematem")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Pierwszy: wiersz"), std::string::npos) << tmux.screen();
  tmux.send("Space");
  ASSERT_TRUE(tmux.wait_for_text("ROB\\BLEDY_01.TXT")) << tmux.screen();
  tmux.send("Escape");
  int status = -1;
  ASSERT_TRUE(tmux.wait_for([&](const std::string&) { return tmux.finished(&status); }));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(t.file("rob/bledy_01.txt")));
  EXPECT_TRUE(fs::exists(t.file("c/jpk_vat/jpk_vat.xml")));  // written, and marked as failing
}

TEST(PrintTmux, F5InTheReadingViewerPrintsToTheScheduler) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  CupsFixture cups;
  ASSERT_TRUE(cups.start()) << cups.error();
  ASSERT_TRUE(cups.set_default(CupsFixture::kRawQueue)) << cups.error();
  TestRuntime t;
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  write_file(t.file("DRUKUJ.TXT"), "");
  write_file(t.file("vat.ini"),
             std::string("[System]\r\nPrinterName=") + CupsFixture::kRawQueue + "\r\n");
  TmuxSession tmux(t.dir.path().string(), "CUPS_SERVER=" + cups.server() + " " + kProgram);
  ASSERT_NO_FATAL_FAILURE(mark_both_files(tmux));
  tmux.send("F5");
  ASSERT_TRUE(tmux.wait_for_text("PRZYGOTUJ  DRUKARKE")) << tmux.screen();
  tmux.send("Enter");
  ASSERT_TRUE(cups.wait_for_jobs(CupsFixture::kRawQueue, 1));
  const std::vector<std::string> jobs = cups.job_bytes(CupsFixture::kRawQueue);
  ASSERT_EQ(jobs.size(), 1u);
  // The reading report as printed raw: a line end first, then the report's bytes.
  EXPECT_EQ(jobs[0], "\r\n" + read_file(t.file("rob/jpk_01.xml")));
}

}  // namespace
