// The printing layer on Linux against a private CUPS scheduler: raw jobs arrive byte for
// byte, PDF jobs unchanged, ports name files or queues, the default printer and its state.
#include <gtest/gtest.h>

#include "platform/printing.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/test_runtime.h"

namespace {

namespace printing = platform::printing;
using testing_support::CupsFixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// One private scheduler serves the whole suite, so jobs from earlier tests stay in its queues. The
// tests therefore wait for counts and compare the last job instead of assuming empty queues.
class CupsPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An ASSERT in SetUpTestSuite cannot stop the later tests, so the outcome is kept in started_
    // for SetUp to check.
    cups_ = new CupsFixture();
    started_ = cups_->start();
    ASSERT_TRUE(started_) << cups_->error();
  }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    // A scheduler that could not be started fails every test: printing is not skipped.
    ASSERT_TRUE(cups_ && started_) << (cups_ ? cups_->error() : std::string("no scheduler"));
    // The default is reset before each test because TheDefaultPrinterAndItsReadiness changes it.
    ASSERT_TRUE(cups_->set_default(CupsFixture::kRawQueue)) << cups_->error();
  }

  // Sends bytes as one raw job, in pieces of `piece` bytes.
  static bool send_raw(const platform::Environment& env, std::string_view printer,
                       std::string_view bytes, size_t piece, std::string* error) {
    // A null sink means the printer could not be opened, and error says why. Any failed write
    // stops the job, and close reports whether the job was handed over.
    auto sink = printing::open_raw(env, printer, error);
    if (!sink) return false;
    for (size_t i = 0; i < bytes.size(); i += piece)
      if (!sink->write(bytes.substr(i, piece))) return false;
    return sink->close();
  }

  static CupsFixture* cups_;
  static inline bool started_ = false;
};
CupsFixture* CupsPrinting::cups_ = nullptr;

// Repeats 0..255, so each byte value appears `repeat` times: 600 repeats give 153600 bytes.
std::string all_byte_values(size_t repeat) {
  std::string s;
  for (size_t r = 0; r < repeat; ++r)
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST_F(CupsPrinting, RawJobsArriveByteForByteOnANamedQueueAndOnThePorts) {
  // Every byte value, ESC sequences included, in pieces that do not fit the send chunks.
  const std::string bytes = "\x1b(s3B" + all_byte_values(600) + "\r\n\x0c";
  struct Case {
    const char* printer;
    platform::Environment env;
  };
  // Every case ends in the raw queue. lpt1 is mapped through SPAJAK_LPT1, while an unset LPT2: and
  // DEFAULTPRINTER go to the default printer, which SetUp made the raw queue.
  const Case cases[] = {
      {CupsFixture::kRawQueue, {}},
      {"lpt1", {{"SPAJAK_LPT1", CupsFixture::kRawQueue}}},
      {"LPT2:", {}},  // an unset port is the default destination
      {"DEFAULTPRINTER", {}},
  };
  int jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    std::string error;
    // 153608 bytes in pieces of 7777 make 19 full pieces and a last one of 5845.
    ASSERT_TRUE(send_raw(c.env, c.printer, bytes, 7777, &error)) << error;
    // Each case adds one job, so the awaited count grows by one per case and the last job holds
    // this case's bytes.
    ASSERT_TRUE(cups_->wait_for_jobs(CupsFixture::kRawQueue, ++jobs)) << cups_->error();
    EXPECT_EQ(cups_->job_bytes(CupsFixture::kRawQueue).back(), bytes);
  }
}

TEST_F(CupsPrinting, APortNamingAPathIsWrittenAsAFile) {
  TempDir dir;
  const auto target = dir.path() / "lpt1.out";
  const platform::Environment env{{"SPAJAK_LPT1", target.string()}};
  std::string error;
  ASSERT_TRUE(send_raw(env, "LPT1", "abc\r\n", 2, &error)) << error;
  EXPECT_EQ(read_file(target), "abc\r\n");
  // A port mapped to a path counts as existing.
  EXPECT_TRUE(printing::printer_exists(env, "LPT1"));

  const auto pdf = write_file(dir.path() / "a.pdf", "%PDF-1.4\n%%EOF\n");
  // The PDF goes to the same file unchanged and replaces the earlier raw output.
  ASSERT_TRUE(printing::submit_pdf(env, "LPT1", pdf, &error)) << error;
  EXPECT_EQ(read_file(target), "%PDF-1.4\n%%EOF\n");
}

TEST_F(CupsPrinting, AnUnknownQueueIsRefusedWithAReasonAndLeavesNoJob) {
  std::string error;
  // Opening fails with a null sink, and the reason names the queue.
  EXPECT_EQ(printing::open_raw({}, "no_such_queue", &error), nullptr);
  EXPECT_NE(error.find("no_such_queue"), std::string::npos) << error;
  EXPECT_FALSE(printing::printer_exists({}, "no_such_queue"));
  EXPECT_TRUE(printing::printer_exists({}, CupsFixture::kRawQueue));

  TempDir dir;
  const auto pdf = write_file(dir.path() / "a.pdf", "%PDF-1.4\n%%EOF\n");
  EXPECT_FALSE(printing::submit_pdf({}, "no_such_queue", pdf, &error));
  // A path port whose folder is missing cannot be opened either.
  const platform::Environment env{{"SPAJAK_LPT2", "/nonexistent-folder/x"}};
  EXPECT_EQ(printing::open_raw(env, "LPT2", &error), nullptr);
}

TEST_F(CupsPrinting, APrinterFileClosedWithoutOutputLeavesNoJob) {
  const int before = cups_->job_count(CupsFixture::kRawQueue);
  std::string error;
  auto sink = printing::open_raw({}, CupsFixture::kRawQueue, &error);
  ASSERT_NE(sink, nullptr) << error;
  // Closing a sink that received no bytes still succeeds, but submits nothing.
  EXPECT_TRUE(sink->close());
  EXPECT_EQ(cups_->job_count(CupsFixture::kRawQueue), before);
}

TEST_F(CupsPrinting, APdfJobReachesThePassThroughQueueUnchanged) {
  TempDir dir;
  std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
  // 300 repeats add 76800 bytes of every value to the PDF body.
  body += all_byte_values(300);  // larger than one send chunk
  body += "\n%%EOF\n";
  const auto pdf = write_file(dir.path() / "doc.pdf", body);
  std::string error;
  ASSERT_TRUE(printing::submit_pdf({}, CupsFixture::kPdfQueue, pdf, &error)) << error;
  ASSERT_TRUE(cups_->wait_for_jobs(CupsFixture::kPdfQueue, 1)) << cups_->error();
  EXPECT_EQ(cups_->job_bytes(CupsFixture::kPdfQueue).back(), body);
}

TEST_F(CupsPrinting, TheDefaultPrinterAndItsReadiness) {
  EXPECT_EQ(printing::default_printer({}), CupsFixture::kRawQueue);
  EXPECT_TRUE(printing::default_printer_ready({}));
  EXPECT_TRUE(printing::printer_exists({}, "DEFAULT"));

  // A stopped queue can still be the default, but it is reported as not ready.
  ASSERT_TRUE(cups_->set_default(CupsFixture::kStoppedQueue)) << cups_->error();
  EXPECT_EQ(printing::default_printer({}), CupsFixture::kStoppedQueue);
  EXPECT_FALSE(printing::default_printer_ready({}));

  // With no default, "DEFAULT" does not exist and an unset LPT1, which would go to the default,
  // cannot be opened.
  ASSERT_TRUE(cups_->set_default("")) << cups_->error();
  EXPECT_EQ(printing::default_printer({}), "");
  EXPECT_FALSE(printing::default_printer_ready({}));
  EXPECT_FALSE(printing::printer_exists({}, "DEFAULT"));
  std::string error;
  EXPECT_EQ(printing::open_raw({}, "LPT1", &error), nullptr);
}

TEST_F(CupsPrinting, TheEnvironmentsSchedulerIsUsedWhenGiven) {
  // A scheduler named by the runtime's environment wins over the process's.
  const platform::Environment env{{"CUPS_SERVER", "/nonexistent/cups.sock"}};
  // A socket path that does not exist means the queue cannot be found through it, even though it
  // exists on the suite's scheduler.
  EXPECT_FALSE(printing::printer_exists(env, CupsFixture::kRawQueue));
  std::string error;
  EXPECT_EQ(printing::open_raw(env, CupsFixture::kRawQueue, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
