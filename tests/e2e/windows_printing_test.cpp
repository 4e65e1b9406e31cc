// Printing from the Windows build, end to end: printprobe.exe runs under wine, whose
// spooler reaches the private CUPS scheduler; raw jobs must arrive byte for byte, a page
// printed through the page device must come out as an A4 page with its Polish letters.
// Needs build-windows/ (scripts/build-windows); without it the tests are skipped, unless
// SPAJAK_REQUIRE_WINDOWS=1 makes that a failure.
//
// Every wine process brings the prefix's printers in line with the scheduler it sees, and
// one that sees none deletes them: these tests run in a wine prefix of their own (made once,
// like the shared one), one test at a time, so that no other wine program run meanwhile
// takes the queues away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cups_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/wine_programs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CupsFixture;
using testing_support::run_command;
using testing_support::TempDir;
using testing_support::write_file;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A Linux path as wine's programs name it (drive Z: is the root).
std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string without_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

class WindowsPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(probe_path())) return;
    cups_ = new CupsFixture();
    started_ = cups_->start();
  }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    REQUIRE_WINDOWS_PROGRAM("printprobe.exe");
    ASSERT_TRUE(cups_ && started_) << (cups_ ? cups_->error() : std::string("no scheduler"));
    fs::create_directories(prefix().parent_path());
    lock_ = ::open((prefix().string() + ".tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
    // The prefix is made here, so that what wine-run says while making it stays out of
    // the probe's output.
    std::string out;
    ASSERT_EQ(
        run_command(in_prefix() + quote(testing_support::wine_run()) + " cmd /c exit </dev/null",
                    &out),
        0)
        << out;
    ASSERT_TRUE(cups_->set_default(CupsFixture::kRawQueue)) << cups_->error();
  }
  void TearDown() override {
    if (lock_ >= 0) ::close(lock_);
  }

  static fs::path prefix() {
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".wine-spajak-printing";
  }

  // Put before a command, runs it in this suite's prefix.
  static std::string in_prefix() { return "WINEPREFIX=" + quote(prefix().string()) + " "; }

  static fs::path probe_path() { return testing_support::windows_program("printprobe.exe"); }

  // Runs printprobe under wine, in this suite's own prefix, with the arguments (quoted
  // here); its exit code, and its output without CRs in *out. The scheduler's CUPS_SERVER
  // reaches wine's spooler. `env` goes before the command ("NAME=value ").
  static int probe(const std::vector<std::string>& args, std::string* out,
                   const std::string& env = "") {
    std::string command =
        in_prefix() + env + quote(testing_support::wine_run()) + " " + quote(probe_path().string());
    for (const std::string& a : args) command += " " + quote(a);
    const int rc = run_command(command, out);
    *out = without_cr(*out);
    return rc;
  }

  static CupsFixture* cups_;
  static inline bool started_ = false;
  int lock_ = -1;
};
CupsFixture* WindowsPrinting::cups_ = nullptr;

TEST_F(WindowsPrinting, RawJobsReachTheQueueByteForByte) {
  TempDir dir;
  // Every byte value and PCL sequences, more than one send chunk of the spooler sink.
  std::string bytes = "\x1b(s3B\r\n";
  for (int r = 0; r < 300; ++r)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += "\r\n\x0c";
  const auto file = write_file(dir.path() / "job.bin", bytes);
  int jobs = cups_->job_count(CupsFixture::kRawQueue);
  for (const char* printer : {CupsFixture::kRawQueue, "DEFAULTPRINTER", ""}) {
    SCOPED_TRACE(printer);
    std::string out;
    ASSERT_EQ(probe({"raw", printer, windows_path(file)}, &out), 0) << out;
    ASSERT_TRUE(cups_->wait_for_jobs(CupsFixture::kRawQueue, ++jobs)) << cups_->error();
    EXPECT_EQ(cups_->job_bytes(CupsFixture::kRawQueue).back(), bytes);
  }
}

TEST_F(WindowsPrinting, AnUnknownQueueOrAnAbsentPortIsRefusedWithAReason) {
  TempDir dir;
  const auto file = write_file(dir.path() / "job.bin", "abc\r\n");
  const int jobs = cups_->job_count(CupsFixture::kRawQueue);
  struct Case {
    const char* printer;
    const char* reason;
  };
  for (const Case& c : {Case{"no_such_queue", "brak drukarki no_such_queue"},
                        Case{"lpt2:", "port LPT2 niedostepny"}}) {
    std::string out;
    EXPECT_EQ(probe({"raw", c.printer, windows_path(file)}, &out), 1) << c.printer;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
  EXPECT_EQ(cups_->job_count(CupsFixture::kRawQueue), jobs);
}

TEST_F(WindowsPrinting, TheDefaultPrinterIsTheSchedulersDefault) {
  std::string out;
  ASSERT_EQ(probe({"default"}, &out), 0) << out;
  EXPECT_EQ(out, std::string(CupsFixture::kRawQueue) + "\nready\n");
  ASSERT_TRUE(cups_->set_default(CupsFixture::kPdfQueue)) << cups_->error();
  ASSERT_EQ(probe({"default"}, &out), 0) << out;
  EXPECT_EQ(out, std::string(CupsFixture::kPdfQueue) + "\nready\n");

  // Without a scheduler wine's spooler has no printer at all. (With a scheduler that has
  // no default, wine names one of its queues the default itself.)
  const std::string no_scheduler = "CUPS_SERVER=/nonexistent/cups.sock ";
  ASSERT_EQ(probe({"default"}, &out, no_scheduler), 0) << out;
  EXPECT_EQ(out, "\nnot ready\n");
  TempDir dir;
  const auto file = write_file(dir.path() / "job.bin", "abc\r\n");
  EXPECT_EQ(probe({"raw", "DEFAULT", windows_path(file)}, &out, no_scheduler), 1);
  EXPECT_NE(out.find("brak drukarki domyslnej"), std::string::npos) << out;
  EXPECT_EQ(probe({"page", "", windows_path(file)}, &out, no_scheduler), 1);
  EXPECT_NE(out.find("no default printer"), std::string::npos) << out;
}

TEST_F(WindowsPrinting, APageComesOutOnA4WithItsPolishLetters) {
  TempDir dir;
  // "Zażółć gęślą jaźń" in code page 852.
  const auto text =
      write_file(dir.path() / "text.txt", "Za\xbe\xa2\x88\x86 g\xa9\x98l\xa5 ja\xab\xe4");
  struct Case {
    std::vector<std::string> orientation;  // printprobe's last argument
    double width_mm, height_mm;
    const char* rotation;  // of the A4 sheet, as pdfinfo says it
  };
  const Case cases[] = {{{}, 210, 297, "Page rot:        0\n"},
                        {{"landscape"}, 297, 210, "Page rot:        90\n"}};
  int jobs = cups_->job_count(CupsFixture::kRawQueue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    std::vector<std::string> args = {"page", CupsFixture::kRawQueue, windows_path(text)};
    args.insert(args.end(), c.orientation.begin(), c.orientation.end());
    std::string out;
    ASSERT_EQ(probe(args, &out), 0) << out;
    // The metrics reported: the sheet in the printer's dots.
    int width = 0, height = 0, offset_x = 0, offset_y = 0, dpi_x = 0, dpi_y = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d", &width, &height, &offset_x, &offset_y,
                          &dpi_x, &dpi_y),
              6)
        << out;
    EXPECT_NEAR(width, c.width_mm / 25.4 * dpi_x, dpi_x / 25.4);
    EXPECT_NEAR(height, c.height_mm / 25.4 * dpi_y, dpi_y / 25.4);

    // The job is the printer driver's PostScript; its text and sheet read back as a PDF.
    ASSERT_TRUE(cups_->wait_for_jobs(CupsFixture::kRawQueue, ++jobs)) << cups_->error();
    const auto ps =
        write_file(dir.path() / "job.ps", cups_->job_bytes(CupsFixture::kRawQueue).back());
    const auto pdf = dir.path() / "job.pdf";
    ASSERT_EQ(run_command("ps2pdf " + quote(ps.string()) + " " + quote(pdf.string()), &out), 0)
        << out;
    ASSERT_EQ(run_command("pdftotext " + quote(pdf.string()) + " -", &out), 0) << out;
    EXPECT_NE(out.find("Zażółć gęślą jaźń"), std::string::npos) << out;
    ASSERT_EQ(run_command("pdfinfo " + quote(pdf.string()), &out), 0) << out;
    EXPECT_NE(out.find("Page size:       595 x 842 pts (A4)"), std::string::npos) << out;
    EXPECT_NE(out.find(c.rotation), std::string::npos) << out;
  }
}

}  // namespace
