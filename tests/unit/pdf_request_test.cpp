// PDF copies asked for in the viewer: Alt+P leaves the request, the runner's closing step
// asks for the name and writes PDF\<name>.PDF; the switches, default names and failures.
#include <gtest/gtest.h>

#include <csignal>

#include "lib/report/_readtx.h"
#include "lib/report/pdf.h"
#include "platform/keys.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using testing_support::read_file;
using testing_support::write_file;

// Expected PDF bytes from the fixtures, compared with `==` so that a mismatch does not print both
// files.
std::string golden(const std::string& name) {
  return read_file(testing_support::fixtures_dir() / "pdf" / (name + ".pdf"));
}

// A runtime whose clock reaches the expected files' creation time (23:43:41) after the
// three seconds of "Tworze ...", with a reading step that writes a fixture report.
struct Rig : testing_support::TestRuntime {
  // Holds one step, "Czyt_XML_JPK", which writes the fixture report named by its first parameter
  // to the runtime's output. That output is the report VIEW_DRUK shows.
  report::StepTable steps;

  Rig() : TestRuntime({2026, 12, 9, 23, 43, 38, 0}) {
    steps.add("Czyt_XML_JPK", [](platform::Runtime& rt, std::vector<std::string>& params) {
      rt.out.write(read_file(testing_support::fixtures_dir() / "pdf" / params.at(0)));
    });
    // PLIK points into ROB, so the default PDF name is JPK_01. Several tests check that PLIK is
    // unchanged after a run.
    std::filesystem::create_directory(file("rob"));
    rt.vars.PLIK = "ROB\\JPK_01.XML";
  }
  // An empty PDF.TXT in the folder is enough to switch PDF copies on. Without it, an Alt+P request
  // is only stored (see RequestLeftWhileDisabledIsActedOnOnceEnabled).
  void enable() { write_file(file("PDF.TXT"), ""); }
  // Runs the reading step on a fixture report, as the merge run does.
  report::RunResult read(const std::string& fixture_txt = "zazolc.txt") {
    return report::VIEW_DRUK(rt, steps, "Czyt_XML_JPK", rt.vars.PLIK, {fixture_txt});
  }
  // pdf01.txt is the stored request. It holds the report's text with CR LF turned into LF, and it
  // is removed once the closing step acts on it.
  bool requested() const { return std::filesystem::exists(file("pdf01.txt")); }
};

// All keys are queued before the run. Alt+P closes the viewer, then the closing step reads
// "Faktura 7" and Enter at the name prompt. at_next_wait captures the screen when the prompt first
// waits for a key, so rows 9 and 10 show the frame and the prompt.
TEST(PdfRequest, AltPInTheReadingViewerWritesTheTypedName) {
  Rig g;
  g.enable();
  std::string prompt_row, frame_row;
  g.term.type(key::kAltP);
  g.term.at_next_wait([&](const platform::Screen& s) {
    prompt_row = s.text(10);
    frame_row = s.text(9);
  });
  g.term.type_text("Faktura 7");
  g.term.type(key::kEnter);
  // Written before the run. The check below shows that the prompt restores what it covered.
  g.rt.screen.say(10, 0, "pod spodem");
  EXPECT_TRUE(g.read().ok());

  EXPECT_EQ(prompt_row.substr(10, 17), "nazwa pliku PDF: ");
  EXPECT_EQ(frame_row.substr(8, 63).front(), '\xC9');  // the double frame's corner
  EXPECT_TRUE(g.term.showed("Tworze PDF\\Faktura 7.PDF"));
  EXPECT_TRUE(read_file(g.file("pdf/faktura 7.pdf")) == golden("zazolc"));
  EXPECT_FALSE(g.requested());
  EXPECT_EQ(g.rt.vars.PLIK, "ROB\\JPK_01.XML");
  EXPECT_EQ(g.rt.screen.text(10, 0, 10), "pod spodem");
  // Every queued key was used, so no key was waited for or left over after the name.
  EXPECT_EQ(g.term.keys_left(), 0u);
  // No temporary file is left beside the PDF.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.file("pdf")), {}), 1);
}

// Without PDF.TXT and without a runner, a lone Alt+P makes READTEXT return 0 and store the
// request. No further key is queued, so the viewer must not wait for one.
TEST(PdfRequest, AltPClosesTheViewerAndLeavesTheReportAsTheRequest) {
  testing_support::TestRuntime t;
  write_file(t.file("r.txt"), "jeden\r\ndwa\r\n");
  t.term.type(key::kAltP);  // nothing more: the viewer must close without another key
  EXPECT_EQ(report::READTEXT(t.rt, "R.TXT"), 0);
  EXPECT_EQ(read_file(t.file("pdf01.txt")), "jeden\ndwa\n");
  EXPECT_EQ(t.term.keys_left(), 0u);
}

// Each answer gets a fresh Rig, so an earlier answer's PDF cannot satisfy a later check. Escape, a
// bare Enter and blanks followed by Enter all give the default name from PLIK.
TEST(PdfRequest, EscOrAnEmptyAnswerTakesTheReportsName) {
  const std::vector<std::vector<int>> answers = {
      {key::kEsc}, {key::kEnter}, {' ', ' ', key::kEnter}};
  for (const auto& answer : answers) {
    Rig g;
    g.enable();
    g.term.type(key::kAltP);
    for (int k : answer) g.term.type(k);
    EXPECT_TRUE(g.read().ok());
    EXPECT_TRUE(read_file(g.file("pdf/jpk_01.pdf")) == golden("zazolc")) << answer.size();
  }
}

// While PDF is off, a request is kept across runs and no pdf folder is made. Once PDF.TXT exists,
// the next run's closing step prompts and writes the PDF under the typed name.
TEST(PdfRequest, RequestLeftWhileDisabledIsActedOnOnceEnabled) {
  Rig g;
  g.term.type(key::kAltP);
  EXPECT_TRUE(g.read().ok());
  EXPECT_TRUE(g.requested());
  EXPECT_FALSE(std::filesystem::exists(g.file("pdf")));

  // Still disabled: a later call leaves the request alone.
  g.term.type(key::kEsc);
  g.read();
  EXPECT_TRUE(g.requested());

  g.enable();
  g.term.type(key::kEsc);  // leaves the viewer
  g.term.type_text("pozniej");
  g.term.type(key::kEnter);
  // The earlier runs advanced the clock. Resetting it lets the creation time match the expected
  // file again.
  g.clock.set({2026, 12, 9, 23, 43, 38, 0});
  EXPECT_TRUE(g.read().ok());
  EXPECT_FALSE(g.requested());
  EXPECT_TRUE(read_file(g.file("pdf/pozniej.pdf")) == golden("zazolc"));

  // The request was used up: the next call converts nothing.
  g.term.type(key::kEsc);
  g.read();
  EXPECT_EQ(g.term.keys_left(), 0u);
}

// A file with any of these names in the folder switches PDF on, whatever the letter case. An
// unrelated program does not.
TEST(PdfRequest, ProgramsOfTheSameMakerSwitchPdfOn) {
  for (const char* program : {"PLQ.EXE", "welto4.exe", "WELTO4_C.EXE", "Wx4q.Exe"}) {
    Rig g;
    write_file(g.file(program), "");
    EXPECT_TRUE(report::pdf_enabled(g.rt)) << program;
    g.term.type(key::kAltP);
    g.term.type(key::kEnter);
    g.read();
    EXPECT_TRUE(std::filesystem::exists(g.file("pdf/jpk_01.pdf"))) << program;
  }
  Rig none;
  write_file(none.file("OTHER.EXE"), "");
  EXPECT_FALSE(report::pdf_enabled(none.rt));
}

// With an empty step name, VIEW_DRUK only shows LINES61.TXT. The default PDF name then comes from
// that file, not from PLIK, and PLIK stays unchanged.
TEST(PdfRequest, ShowOnlyCallConvertsTheFileShown) {
  Rig g;
  g.enable();
  write_file(g.file("lines61.txt"), read_file(testing_support::fixtures_dir() / "pdf/lines61.txt"));
  g.term.type(key::kAltP);
  g.term.type(key::kEnter);
  EXPECT_TRUE(report::VIEW_DRUK(g.rt, g.steps, "", "LINES61.TXT").ok());
  EXPECT_TRUE(read_file(g.file("pdf/lines61.pdf")) == golden("lines61"));
  EXPECT_EQ(g.rt.vars.PLIK, "ROB\\JPK_01.XML");
}

// A slash, "..", a drive prefix or a wildcard is rejected with a message, and the default name is
// used instead.
TEST(PdfRequest, ANameThatCannotBeAFileNameGetsTheDefault) {
  for (const char* bad : {"a/b", "..", "C:X", "a*b"}) {
    Rig g;
    g.enable();
    g.term.type(key::kAltP);
    g.term.type_text(bad);
    g.term.type(key::kEnter);
    g.read();
    EXPECT_TRUE(g.term.showed(std::string("Zla nazwa pliku: ") + bad)) << bad;
    EXPECT_TRUE(std::filesystem::exists(g.file("pdf/jpk_01.pdf"))) << bad;
  }
}

// The folder is stripped whether it is separated by "\" or "/", and so is a drive prefix. Only the
// last extension goes ("c.d.txt" gives "c.d"). A name that is empty once the extension is gone
// becomes RAPORT.
TEST(PdfNames, DefaultIsTheReportsNameWithoutFolderAndExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ROB\\JPK_01.XML", "JPK_01"},
      {"C:\\JPK_VAT\\JPK_VAT.XML", "JPK_VAT"},
      {"RAPORT", "RAPORT"},
      {"a/b/c.d.txt", "c.d"},
      {"C:X.TXT", "X"},
      {"ROB\\.XML", "RAPORT"},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(report::pdf_default_name(file), name) << file;
}

using testing_support::FileSizeLimit;

// Calls the closing step directly, with an older PDF and a request already in place. The failure
// must keep the old file, leave nothing else in the folder and still use up the request.
TEST(PdfFailure, AFullDiskLeavesNoPartialPdfAndKeepsTheOldOne) {
  if (!testing_support::kFileSizeLimitWorks) GTEST_SKIP() << "no file size limit here";
  Rig g;
  g.enable();
  g.term.type(key::kEsc);
  g.read();  // the report in place before the limit
  write_file(g.file("pdf/jpk_01.pdf"), "earlier PDF");
  write_file(g.file("pdf01.txt"), "request");
  std::string message;
  // Key order: Enter answers the name prompt with the default, and Escape dismisses the failure
  // message. That message is read from row 17 when it waits.
  g.term.type(key::kEnter);  // the name prompt: default name
  g.term.at_next_wait([&](const platform::Screen& s) { message = s.text(17); });
  g.term.type(key::kEsc);  // the failure message waits for a key
  {
    FileSizeLimit limit(3000);
    EXPECT_EQ(report::pdf_closing_step(g.rt, "ROB\\JPK_01.XML"), false);
  }
  EXPECT_NE(message.find("Nie mozna zapisac PDF\\JPK_01.PDF"), std::string::npos) << message;
  EXPECT_EQ(read_file(g.file("pdf/jpk_01.pdf")), "earlier PDF");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(g.file("pdf")), {}), 1);
  EXPECT_FALSE(g.requested());
}

// Each case blocks one path the write needs: the pdf folder, the target, or the temporary file,
// which is the target's name followed by "~". The run still reports ok, but no regular file
// appears at the target.
TEST(PdfFailure, FolderOrTargetThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> block;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a file named PDF", [](Rig& g) { write_file(g.file("pdf"), "x"); },
       "Nie mozna utworzyc folderu PDF"},
      {"a folder where the PDF should go",
       [](Rig& g) { std::filesystem::create_directories(g.file("pdf/jpk_01.pdf/x")); },
       "Nie mozna zapisac PDF\\JPK_01.PDF"},
      {"a folder where the temporary file should go",
       [](Rig& g) { std::filesystem::create_directories(g.file("pdf/jpk_01.pdf~/x")); },
       "Nie mozna zapisac PDF\\JPK_01.PDF"},
  };
  for (const Case& c : cases) {
    Rig g;
    g.enable();
    c.block(g);
    std::string message;
    g.term.type(key::kAltP);
    g.term.type(key::kEnter);
    g.term.at_next_wait([&](const platform::Screen& s) { message = s.text(17); });
    // Dismisses the failure message, so every queued key is used.
    g.term.type(key::kEnter);
    EXPECT_TRUE(g.read().ok()) << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(std::filesystem::is_regular_file(g.file("pdf/jpk_01.pdf"))) << c.what;
    EXPECT_EQ(g.term.keys_left(), 0u) << c.what;
  }
}

}  // namespace
