// The viewer's print keys end to end on the scripted keyboard against a private CUPS
// scheduler: the printer prompt, the readiness test and its retry, the port menu, the
// margin prompt, vat.ini's printer choice, the print copies and the jobs byte for byte.
#include "lib/report/print_keys.h"

#include <gtest/gtest.h>

#include "lib/report/_readtx.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using testing_support::CupsFixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kSeq =
    "\x1b"
    "3 \x1b!\x05";
constexpr const char* kReport = "ROB\\JPK_01.XML";

std::string numbered_report(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// A folder with a report, a runtime over it whose environment the test chooses.
struct Rig {
  explicit Rig(platform::Environment env = {})
      : clock({2026, 12, 9, 10, 0, 0, 0}), term(clock), rt(dir.path(), term, clock, env) {
    write_file(dir.path() / "rob" / "jpk_01.xml", report);
  }
  void put(const std::string& name, std::string_view bytes = "") {
    write_file(dir.path() / name, bytes);
  }
  // Runs the viewer on the report with `keys` and then Esc; the window's first row as it
  // was when the viewer waited for that Esc.
  std::string view(std::initializer_list<int> keys) {
    for (int k : keys) term.type(k);
    std::string top;
    term.at_next_wait([&](const platform::Screen& s) { top = s.text(0, 0, 20); });
    term.type(key::kEsc);
    report::READTEXT(rt, kReport);
    EXPECT_EQ(term.keys_left(), 0u);
    top.erase(top.find_last_not_of(' ') + 1);
    return top;
  }
  std::string copy() const { return read_file(dir.path() / "rob" / "jpk_01.xm"); }

  std::string report = numbered_report(60);
  TempDir dir;
  platform::FixedClock clock;
  platform::ScriptedTerminal term;
  platform::Runtime rt;
};

class PrintKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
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
    ASSERT_TRUE(cups_->set_default(CupsFixture::kRawQueue)) << cups_->error();
    jobs_ = cups_->job_count(CupsFixture::kRawQueue);
    ASSERT_GE(jobs_, 0);
  }
  // The bytes of the next raw job.
  std::string next_job() {
    EXPECT_TRUE(cups_->wait_for_jobs(CupsFixture::kRawQueue, ++jobs_)) << cups_->error();
    auto all = cups_->job_bytes(CupsFixture::kRawQueue);
    return all.empty() ? "" : all.back();
  }
  void expect_no_new_job() { EXPECT_EQ(cups_->job_count(CupsFixture::kRawQueue), jobs_); }

  static CupsFixture* cups_;
  static inline bool started_ = false;
  int jobs_ = 0;
};
CupsFixture* PrintKeys::cups_ = nullptr;

const std::string kRawIni = "[System]\r\nPrinterName=spajak_raw\r\nPrinterType=raw\r\n";

TEST_F(PrintKeys, F5PrintsTheWholeReportRawAndGoesBackToTheTop) {
  ASSERT_TRUE(cups_->set_default(CupsFixture::kStoppedQueue));  // DRUKUJ.TXT skips the test
  Rig g;
  g.put("DRUKUJ.TXT");
  g.put("vat.ini", kRawIni);
  std::string prompt;
  g.term.type({key::kPgDn, key::kF5});
  g.term.at_next_wait([&](const platform::Screen& s) { prompt = s.dump_utf8(); });
  EXPECT_EQ(g.view({key::kEnter}), "line 1");
  EXPECT_NE(prompt.find("PRZYGOTUJ  DRUKARKE"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Wcisnij dowolny klawisz"), std::string::npos);
  EXPECT_EQ(next_job(), "\r\n" + g.report);
}

TEST_F(PrintKeys, AltF5PrintsARangeThroughThePrintCopy) {
  Rig g;
  g.report = "HEADER\r\n  Faktura 1\r\nx\r\n Koniec\r\nafter\r\n" + numbered_report(40);
  write_file(g.dir.path() / "rob" / "jpk_01.xml", g.report);
  g.put("vat.ini", kRawIni);
  g.term.type({key::kPgDn, key::kAltF5});
  std::string prompt;
  g.term.at_next_wait([&](const platform::Screen& s) { prompt = s.text(24); });
  g.term.type_text("faktura");
  g.term.type(key::kEnter);
  g.term.type_text("kon");
  g.term.type(key::kEnter);
  EXPECT_EQ(g.view({key::kEnter}), "HEADER");
  EXPECT_EQ(prompt.substr(0, 17), "Druk od wiersza :");
  EXPECT_EQ(prompt.substr(42, 17), "     do wiersza :");
  const std::string copy = kSeq + "  Faktura 1\r\nx\r\n Koniec\r\n\r\n";
  EXPECT_EQ(g.copy(), copy);
  EXPECT_EQ(next_job(), "\r\n" + copy);
  EXPECT_EQ(read_file(g.dir.path() / "rob" / "jpk_01.xml"), g.report);
}

TEST_F(PrintKeys, CtrlF5PrintsWithBlankLinesInFront) {
  Rig g;
  g.put("vat.ini", kRawIni);
  g.term.type({key::kPgDn, key::kCtrlF5});
  std::string prompt;
  g.term.at_next_wait([&](const platform::Screen& s) { prompt = s.text(24, 0, 30); });
  g.term.type({'3', key::kEnter});
  EXPECT_EQ(g.view({key::kEnter}), "line 1");
  EXPECT_EQ(prompt, "ILE zrobic pustych wierszy:  0");
  const std::string copy = kSeq + "\r\n\r\n\r\n" + g.report + "\r\n";
  EXPECT_EQ(g.copy(), copy);
  EXPECT_EQ(next_job(), "\r\n" + copy);
}

TEST_F(PrintKeys, FormsLeftWithEscPrintNothingAndKeepTheWindow) {
  Rig g;
  g.put("vat.ini", kRawIni);
  g.term.type({key::kPgDn, key::kAltF5, key::kEsc});
  g.term.type({key::kAltF5, key::kEnter, key::kEnter});  // both values empty
  g.term.type({key::kCtrlF5, key::kEsc});
  EXPECT_EQ(g.view({}), "line 25");
  EXPECT_FALSE(std::filesystem::exists(g.dir.path() / "rob" / "jpk_01.xm"));
  expect_no_new_job();
}

TEST_F(PrintKeys, EscAtThePromptCancelsAndTheWindowStillGoesToTheTop) {
  Rig g;
  g.put("vat.ini", kRawIni);
  g.term.type({key::kPgDn, key::kF5});
  EXPECT_EQ(g.view({key::kEsc}), "line 1");
  g.term.type({key::kPgDn, key::kCtrlF5, key::kEnter});
  EXPECT_EQ(g.view({key::kEsc}), "line 1");
  expect_no_new_job();
  EXPECT_EQ(g.copy(), "");  // the copy is made only after the prompt
}

TEST_F(PrintKeys, AStoppedDefaultPrinterGetsOneRetry) {
  ASSERT_TRUE(cups_->set_default(CupsFixture::kStoppedQueue));
  {
    // Still stopped after the key: nothing is printed and nothing more is asked.
    Rig g;
    g.put("vat.ini", kRawIni);
    std::string shown;
    g.term.type(key::kF5);
    g.term.type(key::kEnter);
    g.term.at_next_wait([&](const platform::Screen& s) { shown = s.text(17, 39, 25); });
    const int beeps = g.rt.screen.beeps();
    EXPECT_EQ(g.view({key::kEnter}), "line 1");
    EXPECT_EQ(shown, "DRUKARKA NIE JEST GOTOWA ");
    EXPECT_EQ(g.rt.screen.beeps(), beeps + 1);
    expect_no_new_job();
  }
  {
    // Ready by the time the key is pressed: the retry prints.
    Rig g;
    g.put("vat.ini", kRawIni);
    g.term.type(key::kF5);
    g.term.type(key::kEnter);
    g.term.at_next_wait([&](const platform::Screen&) {
      ASSERT_TRUE(cups_->set_default(CupsFixture::kRawQueue)) << cups_->error();
    });
    EXPECT_EQ(g.view({key::kEnter}), "line 1");
    EXPECT_EQ(next_job(), "\r\n" + g.report);
  }
  {
    // Esc at the message cancels.
    ASSERT_TRUE(cups_->set_default(CupsFixture::kStoppedQueue));
    Rig g;
    g.put("vat.ini", kRawIni);
    g.term.type({key::kF5, key::kEnter});
    EXPECT_EQ(g.view({key::kEsc}), "line 1");
    expect_no_new_job();
  }
}

TEST_F(PrintKeys, SpaceTypedAheadSkipsTheWait) {
  Rig g;
  g.put("vat.ini", kRawIni);
  g.term.type(key::kF5);
  g.term.type_now(key::kSpace);
  EXPECT_EQ(g.view({}), "line 1");
  EXPECT_EQ(next_job(), "\r\n" + g.report);
}

TEST_F(PrintKeys, ThePrinterAndItsTypeComeFromVatIni) {
  TempDir out;
  const auto lpt1 = out.path() / "lpt1.prn";
  const platform::Environment env{{"SPAJAK_LPT1", lpt1.string()}, {"COMPUTERNAME", "KASA1"}};
  struct Case {
    const char* what;
    std::string ini;
    bool to_lpt1;              // the raw bytes land in the LPT1 file
    bool to_queue;             // a raw job on the default queue
    bool pdf_to_lpt1 = false;  // the page printer's PDF lands in the LPT1 file
  } cases[] = {
      {"no vat.ini prints to LPT1", "", true, false},
      {"empty name prints to LPT1", "[System]\r\nPrinterName=\r\n", true, false},
      {"win32 in lower case is raw output", "[KASA1]\r\nPrinterName=LPT1\r\nPrinterType=win32\r\n",
       true, false},
      {"WIN32 with a blank is raw output", "[System]\r\nPrinterType=WIN32 \r\n", true, false},
      {"WIN32 goes to the page printer", "[System]\r\nPrinterType=WIN32\r\n", false, false, true},
      {"DEFAULT... is the default printer", "[KASA1]\r\nPrinterName=  DEFAULTPRINTER\r\n", false,
       true},
      {"a queue by name", "[KASA1]\r\nPrinterName=spajak_raw\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(lpt1);
    Rig g(env);
    g.put("DRUKUJ.TXT");
    if (!c.ini.empty()) g.put("vat.ini", c.ini);
    EXPECT_EQ(g.view({key::kF5, key::kEnter}), "line 1");
    if (c.to_lpt1)
      EXPECT_EQ(read_file(lpt1), "\r\n" + g.report);
    else if (c.pdf_to_lpt1)
      EXPECT_EQ(read_file(lpt1).substr(0, 5), "%PDF-");
    else
      EXPECT_FALSE(std::filesystem::exists(lpt1));
    if (c.to_queue)
      EXPECT_EQ(next_job(), "\r\n" + g.report);
    else
      expect_no_new_job();
  }
}

TEST_F(PrintKeys, APrinterThatCannotBeReachedIsToldAndNothingIsPrinted) {
  Rig g;
  g.put("DRUKUJ.TXT");
  g.put("vat.ini", "[System]\r\nPrinterName=no_such_queue\r\n");
  std::string shown;
  g.term.type({key::kF5, key::kEnter});
  g.term.at_next_wait([&](const platform::Screen& s) { shown = s.text(17, 30, 43); });
  EXPECT_EQ(g.view({key::kEnter}), "line 1");
  EXPECT_NE(shown.find("Drukarka niedostepna: no_such_queue"), std::string::npos) << shown;
  expect_no_new_job();

  // No default printer at all.
  ASSERT_TRUE(cups_->set_default("")) << cups_->error();
  g.put("vat.ini", "[System]\r\nPrinterName=DEFAULT\r\n");
  g.term.type({key::kF5, key::kEnter});
  g.term.at_next_wait([&](const platform::Screen& s) { shown = s.text(17, 30, 43); });
  EXPECT_EQ(g.view({key::kEnter}), "line 1");
  EXPECT_NE(shown.find("Drukarka niedostepna: domyslna"), std::string::npos) << shown;
  expect_no_new_job();

  // The dispatcher says so too.
  g.term.type_now('x');
  g.rt.keys.poll();  // the last key is not Esc
  g.term.type(key::kEnter);
  EXPECT_FALSE(report::FILETOPRINTER(g.rt, kReport));
}

TEST_F(PrintKeys, F5ConfirmedWithF5AsksForAMarginWhenPlqIsThere) {
  Rig g;
  g.put("DRUKUJ.TXT");
  g.put("PLQ.EXE");
  g.put("vat.ini", kRawIni);
  g.report = "a\r\nb\r\n";
  write_file(g.dir.path() / "rob" / "jpk_01.xml", g.report);
  std::string shown;
  g.term.type({key::kF5, key::kF5});
  g.term.at_next_wait([&](const platform::Screen& s) { shown = s.text(17, 43, 14); });
  g.term.type({'5', key::kEnter});
  g.view({});
  EXPECT_EQ(shown, "Lewy margines:");
  EXPECT_EQ(next_job(), "\r\n     a\r\n     b\r\n");

  // Esc in the margin prompt: no margin, printing goes on; Enter at the prompt: no question.
  g.term.type({key::kF5, key::kF5, '7', key::kEsc});
  g.view({});
  EXPECT_EQ(next_job(), "\r\na\r\nb\r\n");
  g.term.type({key::kF5, key::kEnter});
  g.view({});
  EXPECT_EQ(next_job(), "\r\na\r\nb\r\n");
}

TEST_F(PrintKeys, TabOffersThePortMenuWhenLptTxtIsThere) {
  ASSERT_TRUE(cups_->set_default(CupsFixture::kStoppedQueue));
  TempDir out;
  const auto lpt2 = out.path() / "lpt2.prn";
  Rig g(platform::Environment{{"SPAJAK_LPT2", lpt2.string()}});
  g.put("LPT.TXT");
  g.put("vat.ini", "[System]\r\nPrinterName=LPT2\r\n");
  std::string menu;
  g.term.type({key::kF5, key::kTab});
  g.term.at_next_wait([&](const platform::Screen& s) {
    menu = s.text(16, 48, 7) + "|" + s.text(17, 48, 7) + "|" + s.text(17, 37, 23);
  });
  // The second port: counts as ready although the default printer is stopped.
  g.term.type({key::kDown, key::kEnter});
  g.view({});
  EXPECT_EQ(menu, "1. LPT1|2. LPT2|           2. LPT2     ");
  EXPECT_EQ(read_file(lpt2), "\r\n" + g.report);
  expect_no_new_job();
}

}  // namespace

namespace {

// The page printer end to end: F5 with PrinterType=WIN32 draws the UTF-8 report with cairo
// and the PDF reaches the scheduler's pass-through queue; what arrives is a PDF every reader
// takes, with its font embedded and the report's Polish letters as text.
TEST_F(PrintKeys, ThePagePrinterSendsAPdfJobWithTheReportsLetters) {
  const int before = cups_->job_count(CupsFixture::kPdfQueue);
  ASSERT_GE(before, 0);
  Rig g;
  g.report =
      "\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 "
      "ja\xC5\xBA\xC5\x84\r\n";
  write_file(g.dir.path() / "rob" / "jpk_01.xml", g.report);
  g.put("DRUKUJ.TXT");
  g.put("vat.ini", std::string("[System]\r\nPrinterName=") + CupsFixture::kPdfQueue +
                       "\r\nPrinterType=WIN32\r\n");
  EXPECT_EQ(g.view({key::kF5, key::kEnter}), "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4");
  ASSERT_TRUE(cups_->wait_for_jobs(CupsFixture::kPdfQueue, before + 1));
  const std::vector<std::string> jobs = cups_->job_bytes(CupsFixture::kPdfQueue);
  ASSERT_FALSE(jobs.empty());
  const auto pdf = g.dir.path() / "job.pdf";
  write_file(pdf, jobs.back());
  std::string out;
  EXPECT_EQ(testing_support::run_command("qpdf --check " + pdf.string(), &out), 0) << out;
  ASSERT_EQ(testing_support::run_command("pdffonts " + pdf.string(), &out), 0) << out;
  EXPECT_NE(out.find("LiberationMono"), std::string::npos) << out;
  EXPECT_NE(out.find(" yes "), std::string::npos) << out;  // embedded
  ASSERT_EQ(testing_support::run_command("pdftotext -layout " + pdf.string() + " -", &out), 0);
  EXPECT_NE(
      out.find("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84"),
      std::string::npos)
      << out;
}

}  // namespace
