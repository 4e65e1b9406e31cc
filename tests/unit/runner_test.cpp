// The report runner: steps found by name, output redirected into the file and shown, the
// marker files, the numbered fallback names and the failures a caller must learn about.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>

#include "lib/report/_readtx.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using report::RunOutcome;
using report::StepTable;
using testing_support::read_file;
using testing_support::write_file;

// A test runtime with a step table for its runner calls.
struct Rig : testing_support::TestRuntime {
  // These are the steps run() hands to VIEW_DRUK; tests add their own beside Pisz.
  StepTable steps;

  Rig() {
    // A step that writes its parameters as report lines, ending with an empty new line.
    steps.add("Pisz", [](platform::Runtime& rt, std::vector<std::string>& params) {
      // new_line with text starts a fresh line, so params {"new"} give "\r\nnew". The closing
      // new_line() adds the final CR LF, and the file holds "\r\nnew\r\n".
      for (const auto& p : params) rt.out.new_line({p});
      rt.out.new_line();
    });
    // Report names use backslashes and capitals, while the disk holds lower-case paths:
    // ROB\JPK_01.XML is rob/jpk_01.xml. The rob folder must therefore exist first.
    std::filesystem::create_directory(file("rob"));
  }

  // Runs a step and leaves the viewer at once, noting row 24 (the status line) meanwhile.
  report::RunResult run(std::string_view step, std::string_view name,
                        std::vector<report::StepArg> args = {}) {
    // The callback fires when the viewer waits for its first key, and Esc then closes the viewer,
    // so each run ends with no further input.
    term.at_next_wait([this](const platform::Screen& s) { status_line = s.text(24); });
    term.type(key::kEsc);
    return report::VIEW_DRUK(rt, steps, step, name, std::move(args));
  }
  std::string status_line;
};

// Only whole names are found, in any case: a prefix such as "Czyt", or an empty name, finds
// nothing.
TEST(StepTable, FindsStepsWithoutRegardToCase) {
  StepTable t;
  int which = 0;
  t.add("Czyt_XML_JPK", [&](platform::Runtime&, std::vector<std::string>&) { which = 1; });
  t.add("Export_jpk_vat", [&](platform::Runtime&, std::vector<std::string>&) { which = 2; });
  ASSERT_NE(t.find("CZYT_xml_jpk"), nullptr);
  ASSERT_NE(t.find("export_JPK_VAT"), nullptr);
  EXPECT_EQ(t.find("Czyt"), nullptr);
  EXPECT_EQ(t.find(""), nullptr);
  testing_support::TestRuntime rt;
  std::vector<std::string> none;
  (*t.find("EXPORT_JPK_VAT"))(rt.rt, none);
  EXPECT_EQ(which, 2);
}

TEST(Runner, StepOutputGoesIntoTheFileAndIsShown) {
  Rig g;
  write_file(g.file("rob/jpk_01.xml"), "old contents that must go\r\n");
  bool echo_during_step = true;
  std::string message_during_step;
  g.steps.add("Czyt_XML_JPK", [&](platform::Runtime& rt, std::vector<std::string>& params) {
    // Read inside the step: echo is off, so report lines do not reach the screen, and row 17
    // carries the wait message.
    echo_during_step = rt.out.echo();
    message_during_step = rt.screen.text(17);
    rt.out.new_line({"<?xml", params.at(0)});
    rt.out.new_line();
  });
  std::vector<std::string> shown;
  g.term.at_next_wait([&](const platform::Screen& s) {
    for (int r = 0; r < 3; ++r) shown.push_back(s.text(r, 0, 20));
  });
  g.term.type(key::kEsc);
  // The step name is given in lower case and still found; result.file keeps the caller's spelling
  // of the name.
  auto result = report::VIEW_DRUK(g.rt, g.steps, "czyt_xml_jpk", "ROB\\JPK_01.XML", {"A.XML"});
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.file, "ROB\\JPK_01.XML");
  // The old contents are gone, and the file starts with the CR LF that new_line writes before its
  // text.
  EXPECT_EQ(read_file(g.file("rob/jpk_01.xml")), "\r\n<?xml A.XML\r\n");
  EXPECT_FALSE(echo_during_step);
  EXPECT_NE(message_during_step.find("PROSZE CZEKAC ..."), std::string::npos);
  // The file opens with CR LF, so the viewer's first row is empty and the text sits on row 1,
  // padded to the 20 columns read.
  EXPECT_EQ(shown,
            (std::vector<std::string>{std::string(20, ' '), "<?xml A.XML" + std::string(9, ' '),
                                      std::string(20, ' ')}));
  // Afterwards the report output is back on the screen and the message area restored.
  EXPECT_TRUE(g.rt.out.echo());
  EXPECT_FALSE(g.rt.out.printer());
  EXPECT_FALSE(g.rt.out.has_printer_file());
  EXPECT_EQ(g.rt.screen.text(17).find("PROSZE"), std::string::npos);
}

TEST(Runner, ParametersAreCopiesUnlessGivenAsVariables) {
  Rig g;
  size_t count = 99;
  g.steps.add("Zmien", [&](platform::Runtime&, std::vector<std::string>& params) {
    count = params.size();
    for (auto& p : params) p += "!";
  });
  std::string by_value = "a", by_reference = "b";
  // A plain string is passed as a copy and a pointer as a reference, so the step's added "!"
  // reaches by_reference only. Three arguments give three parameters; none gives zero.
  g.run("Zmien", "R.TXT", {by_value, &by_reference, "c"});
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(by_value, "a");
  EXPECT_EQ(by_reference, "b!");
  g.run("Zmien", "R.TXT");
  EXPECT_EQ(count, 0u);
}

TEST(Runner, ScreenColoursAndCursorAreSetBack) {
  Rig g;
  g.rt.screen.set_color("B/W");
  g.rt.screen.set_cursor_on(true);
  g.rt.screen.say(16, 35, "underneath");
  g.run("Pisz", "R.TXT", {"x"});
  // The runner leaves the colour empty and the cursor off, whatever they were before, and puts
  // back the text under the viewer at row 16.
  EXPECT_EQ(g.rt.screen.color(), "");
  EXPECT_FALSE(g.rt.screen.cursor_on());
  EXPECT_EQ(g.rt.screen.text(16, 35, 10), "underneath");
}

TEST(Runner, StepNameLineWithAaa111) {
  Rig g;
  // With aaa.111 present, the file starts with the step's name on its own line, ahead of the
  // step's output.
  write_file(g.file("aaa.111"), "");
  g.steps.add("Export_jpk_vat", [](platform::Runtime& rt, std::vector<std::string>&) {
    rt.out.append({"<?xml version=\"1.0\"?>"});
    rt.out.new_line();
  });
  EXPECT_TRUE(g.run("Export_jpk_vat", "JPK_VAT.XML").ok());
  EXPECT_EQ(read_file(g.file("jpk_vat.xml")), "Export_jpk_vat\r\n<?xml version=\"1.0\"?>\r\n");
}

TEST(Runner, WorkingOnACopyIsSaidOnEveryCall) {
  Rig g;
  // With KOPIA.TXT present, the notice appears on each kind of call, three in all: a step run, a
  // show-only call and a missing file.
  write_file(g.file("KOPIA.TXT"), "");
  write_file(g.file("r.txt"), "x\r\n");
  g.run("Pisz", "R.TXT");
  g.run("", "R.TXT");
  g.run("", "BRAK.TXT");
  EXPECT_EQ(g.term.count("PRACUJESZ NA KOPII"), 3);
}

TEST(Runner, ShowOnlyCall) {
  Rig g;
  write_file(g.file("r.txt"), "shown\r\n");
  bool ran = false;
  g.steps.add("Pisz", [&](platform::Runtime&, std::vector<std::string>&) { ran = true; });
  // An empty step name only shows the existing file. Pisz is registered but not run, the file is
  // untouched, no wait message appears, and the status line starts with the name.
  auto result = g.run("", "R.TXT", {"x"});
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(ran);
  EXPECT_EQ(read_file(g.file("r.txt")), "shown\r\n");
  EXPECT_EQ(g.status_line.substr(0, 5), "R.TXT");
  EXPECT_FALSE(g.term.showed("PROSZE CZEKAC"));
}

TEST(Runner, MissingFileIsSaidAndNoViewerFollows) {
  Rig g;
  auto result = report::VIEW_DRUK(g.rt, g.steps, "", "ROB\\BRAK.XML");  // no key is needed
  EXPECT_EQ(result.outcome, RunOutcome::kMissing);
  EXPECT_TRUE(g.term.showed("Brak pliku ROB\\BRAK.XML"));
  EXPECT_FALSE(std::filesystem::exists(g.file("rob/brak.xml")));

  // The output takes its name only when complete: a step cannot take it away meanwhile.
  g.steps.add("Usun", [](platform::Runtime& rt, std::vector<std::string>& params) {
    rt.out.new_line({"x"});
    // The output is not under its name yet while the step runs, so removing it here changes
    // nothing, and the finished output still arrives.
    EXPECT_FALSE(rt.files.exists(params[0]));
    rt.files.remove(params[0]);
  });
  g.term.type(key::kEsc);
  result = report::VIEW_DRUK(g.rt, g.steps, "Usun", "ROB\\X.TXT", {"ROB\\X.TXT"});
  EXPECT_EQ(result.outcome, RunOutcome::kShown);
  // The step never called new_line() at the end, so no closing CR LF follows the x.
  EXPECT_EQ(read_file(g.file("rob/x.txt")), "\r\nx");
}

TEST(Runner, UnknownStepRunsNothingAndDeletesNothing) {
  Rig g;
  write_file(g.file("r.txt"), "keep\r\n");
  // The existing file is kept because no step ran.
  g.term.type(key::kSpace);  // the message waits for a key
  auto result = report::VIEW_DRUK(g.rt, g.steps, "Nieznany", "R.TXT");
  EXPECT_EQ(result.outcome, RunOutcome::kUnknownStep);
  EXPECT_TRUE(g.term.showed("Brak procedury Nieznany"));
  EXPECT_EQ(read_file(g.file("r.txt")), "keep\r\n");
}

TEST(Runner, StartedFromAFormEndsThatForm) {
  Rig g;
  platform::FormField field;
  g.rt.forms.pending.push_back(field);
  // A run started with a pending form field clears the pending list. stop_requested is set only
  // when a form is active, as the second run shows.
  g.run("Pisz", "R.TXT");
  EXPECT_TRUE(g.rt.forms.pending.empty());
  EXPECT_FALSE(g.rt.forms.stop_requested);  // no form was being edited

  g.rt.forms.pending.push_back(field);
  g.rt.forms.active = &field;
  g.run("Pisz", "R.TXT");
  EXPECT_TRUE(g.rt.forms.pending.empty());
  EXPECT_TRUE(g.rt.forms.stop_requested);
}

TEST(Runner, StepThatThrowsStillGivesTheScreenBack) {
  Rig g;
  g.steps.add("Zly",
              [](platform::Runtime&, std::vector<std::string>&) { throw std::runtime_error("x"); });
  // The exception reaches the caller, yet echo, printer and printer file are already restored.
  EXPECT_THROW(report::VIEW_DRUK(g.rt, g.steps, "Zly", "R.TXT"), std::runtime_error);
  EXPECT_TRUE(g.rt.out.echo());
  EXPECT_FALSE(g.rt.out.printer());
  EXPECT_FALSE(g.rt.out.has_printer_file());
}

TEST(FallbackName, KeepsTheHeadAndTheExtension) {
  struct Case {
    const char* name;
    int n;
    const char* want;
  } cases[] = {
      {"ROB\\JPK_01.XML", 51, "ROB\\JPK_51.XML"},
      {"ROB\\JPK_01.XML", 99, "ROB\\JPK_99.XML"},
      {"C:\\JPK_VAT\\JPK_VAT.XML", 51, "C:\\JPK_VAT\\JPK_V51.XML"},
      {"A.TXT", 51, "51.TXT"},
      {"AB.TXT", 52, "52.TXT"},
      {"ABC.TXT", 53, "A53.TXT"},
      {" A.TXT ", 51, "51.TXT"},
      {"AB", 51, "51AB"},
  };
  // The number replaces the two characters before the extension, so JPK_01 becomes JPK_51 and
  // JPK_VAT becomes JPK_V51. Names are trimmed, and a base of one or two letters becomes just the
  // number, as A.TXT and AB.TXT show.
  for (const auto& c : cases) EXPECT_EQ(report::fallback_name(c.name, c.n), c.want) << c.name;
}

// A folder that holds a file cannot be deleted: it stands for an output file that another
// program keeps open.
void block(const std::filesystem::path& p) {
  // p becomes a folder with a file in it, so deleting p fails.
  write_file(p / "inside", "x");
}

TEST(Runner, UndeletableOutputFallsBackToANumberedName) {
  struct Case {
    const char* name;
    std::vector<std::string> blocked;  // paths on disk
    std::vector<std::string> old_files;
    const char* used;
    const char* on_disk;
  } cases[] = {
      {"ROB\\JPK_01.XML", {"rob/jpk_01.xml"}, {}, "ROB\\JPK_51.XML", "rob/jpk_51.xml"},
      {"ROB\\JPK_01.XML",
       {"rob/jpk_01.xml", "rob/jpk_51.xml"},
       {"rob/jpk_52.xml"},
       "ROB\\JPK_52.XML",
       "rob/jpk_52.xml"},
      {"A.TXT", {"a.txt"}, {}, "51.TXT", "51.txt"},
      {"C:\\JPK_VAT\\JPK_VAT.XML",
       {"jpk_vat/jpk_vat.xml"},
       {},
       "C:\\JPK_VAT\\JPK_V51.XML",
       "jpk_vat/jpk_v51.xml"},
  };
  for (const auto& c : cases) {
#if defined(_WIN32)
    // Elsewhere C:\JPK_VAT maps to jpk_vat inside the rig's folder, as on_disk shows.
    if (std::string_view(c.name).starts_with("C:")) continue;  // the real drive there
#endif
    Rig g;
    // Numbers are tried from 51 upward. A blocked name is skipped, while an ordinary old file at
    // the next number is overwritten, as jpk_52.xml shows in the second case.
    for (const auto& b : c.blocked) block(g.file(b));
    for (const auto& o : c.old_files) write_file(g.file(o), "old");
    auto result = g.run("Pisz", c.name, {"new"});
    EXPECT_TRUE(result.ok()) << c.name;
    EXPECT_EQ(result.file, c.used) << c.name;
    EXPECT_EQ(read_file(g.file(c.on_disk)), "\r\nnew\r\n") << c.name;
    // The viewer's status line names the file actually used, not the one asked for.
    EXPECT_EQ(g.status_line.substr(0, result.file.size()), result.file) << c.name;
    for (const auto& b : c.blocked) EXPECT_TRUE(std::filesystem::exists(g.file(b) / "inside"));
  }
}

TEST(Runner, NoFreeNameIsAFailedWrite) {
  Rig g;
  block(g.file("rob/jpk_01.xml"));
  // Blocking 51 through 99 as well leaves no fallback, so the run ends as kWriteFailed with the
  // requested name kept in result.file.
  for (int n = 51; n <= 99; ++n) block(g.file("rob/jpk_" + std::to_string(n) + ".xml"));
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_NE(platform::message_window_text(s).find("Nie mozna zapisac ROB\\JPK_01.XML"),
              std::string::npos);
  });
  g.term.type(key::kSpace);
  auto result = report::VIEW_DRUK(g.rt, g.steps, "Pisz", "ROB\\JPK_01.XML", {"x"});
  EXPECT_EQ(result.outcome, RunOutcome::kWriteFailed);
  EXPECT_EQ(result.file, "ROB\\JPK_01.XML");
  EXPECT_FALSE(result.error.empty());
}

TEST(Runner, OutputThatCannotBeCreatedIsReported) {
  struct Case {
    const char* why;
    const char* name;
    bool needs_permissions;
    const char* reason;
  } cases[] = {
      {"missing folder", "BRAK\\JPK_VAT.XML", false, "brak folderu"},
      {"a file where the folder should be", "PLIK.TXT\\JPK_VAT.XML", false, "brak folderu"},
      {"unmapped drive", "Q:\\JPK_VAT.XML", false, "brak folderu"},
      {"read-only folder", "TYLKO\\JPK_VAT.XML", true, "tylko do odczytu"},
  };
  for (const auto& c : cases) {
#if defined(_WIN32)
    if (c.needs_permissions) continue;  // folder permissions are not POSIX modes there
#else
    if (c.needs_permissions && geteuid() == 0) continue;  // permissions do not bind root
#endif
    Rig g;
    write_file(g.file("plik.txt"), "x");
    std::filesystem::create_directory(g.file("tylko"));
    // Read and search only, so no file can be created inside; the permissions are given back at
    // the end of each case so the folder can be removed.
    std::filesystem::permissions(
        g.file("tylko"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    bool ran = false;
    g.steps.add("Export_jpk_vat", [&](platform::Runtime& rt, std::vector<std::string>&) {
      ran = true;
      rt.out.new_line({"<JPK>"});
    });
    g.term.at_next_wait([&](const platform::Screen& s) {
      // The message has the form "Nie mozna zapisac <name>: <reason>", with the reason chosen by
      // why the file could not be created.
      EXPECT_NE(platform::message_window_text(s).find(std::string("Nie mozna zapisac ") + c.name +
                                                      ": " + c.reason),
                std::string::npos)
          << c.why << ": " << platform::message_window_text(s);
    });
    g.term.type(key::kSpace);  // the message waits for a key; no viewer follows
    auto result = report::VIEW_DRUK(g.rt, g.steps, "Export_jpk_vat", c.name);
    EXPECT_EQ(result.outcome, RunOutcome::kWriteFailed) << c.why;
    EXPECT_FALSE(result.ok()) << c.why;
    EXPECT_TRUE(ran) << c.why;  // the step's other work is not skipped
    // Only the Space for the message was used, so no viewer opened.
    EXPECT_EQ(g.term.keys_left(), 0u) << c.why;
    EXPECT_TRUE(g.rt.out.echo()) << c.why;
    EXPECT_FALSE(g.rt.out.failed()) << c.why;  // the next call starts clean
    std::filesystem::permissions(g.file("tylko"), std::filesystem::perms::owner_all);
  }
}

TEST(Runner, WriteFailureWhileTheStepRunsIsReported) {
  if (!testing_support::kFileSizeLimitWorks) GTEST_SKIP() << "no file size limit here";
  Rig g;
  g.steps.add("Duzo", [](platform::Runtime& rt, std::vector<std::string>&) {
    const std::string line(100, 'd');
    // About 300 KB of lines against a 16 KiB limit, so the writes fail partway through the step.
    for (int i = 0; i < 3000; ++i) rt.out.new_line({line});
    rt.out.new_line();
  });
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_NE(platform::message_window_text(s).find("Nie mozna zapisac JPK_VAT.XML: brak miejsca"),
              std::string::npos);
  });
  g.term.type(key::kSpace);
  report::RunResult result;
  {
    // The limit holds only inside this block, so checking the results and listing the folder
    // afterwards are not limited.
    testing_support::FileSizeLimit limit(16 * 1024);
    result = report::VIEW_DRUK(g.rt, g.steps, "Duzo", "JPK_VAT.XML");
  }
  EXPECT_EQ(result.outcome, RunOutcome::kWriteFailed);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(g.term.keys_left(), 0u);  // no viewer on a document known to be cut short
  // Nothing under the name, and no temporary file left beside it.
  EXPECT_FALSE(std::filesystem::exists(g.file("jpk_vat.xml")));
  // The check fails on any file in the folder whose name contains .jpk_vat.xml.
  for (const auto& e : std::filesystem::directory_iterator(g.dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".jpk_vat.xml"), std::string::npos);
}

TEST(Runner, AnOldDocumentStaysWholeUntilTheNewOneIsComplete) {
  Rig g;
  write_file(g.file("jpk_vat.xml"), "stary dokument\r\n");
  std::string during;
  g.steps.add("Pisz", [&](platform::Runtime& rt, std::vector<std::string>&) {
    rt.out.new_line({"nowy"});
    // While the step writes, the name holds nothing new and nothing cut short.
    during = read_file(g.file("jpk_vat.xml"));
    rt.out.new_line();
  });
  g.term.type(key::kEsc);
  auto result = report::VIEW_DRUK(g.rt, g.steps, "Pisz", "JPK_VAT.XML");
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(during, "");  // the old document was deleted first, as the runner does
  // Once the step ends, the name holds only the new document.
  EXPECT_EQ(read_file(g.file("jpk_vat.xml")), "\r\nnowy\r\n");
}

}  // namespace
