// The configuration store: vat.ini parsed to the letter (CR lines, LF dropped, 256-byte
// blocks, the last line without CR dropped), the workstation-then-"System" lookup, the key
// table, writing back, and bad files.
#include <gtest/gtest.h>

#include <random>

#include "lib/report/config.h"
#include "lib/report/inifiles.h"
#include "platform/host_name.h"
#include "platform/scripted_terminal.h"
#include "tests/support/test_runtime.h"

namespace {

using report::GETCFGVALUE;
using report::TINIFILE_X;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A runtime whose environment the test chooses.
struct Rig {
  // Members are initialised in declaration order: dir, clock, term, rt. term needs clock, and rt
  // needs dir's path, term and clock, so reordering the fields below would break construction. The
  // clock is fixed at 2026-12-09 10:00.
  explicit Rig(platform::Environment env = {})
      : clock({2026, 12, 9, 10, 0, 0, 0}), term(clock), rt(dir.path(), term, clock, env) {}
  // Each call replaces vat.ini in the runtime's folder, so one Rig can be given a sequence of
  // files.
  void ini(std::string_view bytes) { write_file(dir.path() / "vat.ini", bytes); }
  TempDir dir;
  platform::FixedClock clock;
  platform::ScriptedTerminal term;
  platform::Runtime rt;
};

// One lookup: the file's bytes, the COMPUTERNAME value to set (or none), the setting name asked
// for, and the expected answer.
struct LookupCase {
  const char* what;
  std::string ini;
  const char* computer;  // COMPUTERNAME, nullptr for unset
  const char* name;
  std::string expected;
};

TEST(ConfigStore, LookupsFollowTheFileToTheLetter) {
  // The comment line is ';' plus 250 bytes (offsets 0-250). CR and LF take 251 and 252, so
  // "[System]" starts at 253 and crosses the 256-byte boundary.
  const std::string pad(250, 'x');  // pushes a line across the first 256-byte block
  // Notable rules in these cases. Lines end only at CR, and LF is removed wherever it appears, so
  // "A\nB" reads as "AB". Blanks next to '=' belong to the key, so "PrinterName " does not match.
  // Only the first section of a given name is searched. Number settings keep their leading digits:
  // " 9100x" gives "9100", "abc" gives "0", and a missing key gives "".
  const LookupCase cases[] = {
      {"workstation first", "[KASA1]\r\nPrinterName=LPT2\r\n[System]\r\nPrinterName=SYS\r\n",
       "KASA1", "PRINTERNAME", "LPT2"},
      {"then System", "[KASA1]\r\nPrinterName=LPT2\r\n[System]\r\nPrinterType=WIN32\r\n", "KASA1",
       "PRINTERTYPE", "WIN32"},
      {"other workstation", "[KASA1]\r\nPrinterName=LPT2\r\n[System]\r\nPrinterName=SYS\r\n",
       "KASA2", "PRINTERNAME", "SYS"},
      {"empty value falls back", "[KASA1]\r\nPrinterName=\r\n[System]\r\nPrinterName=SYS\r\n",
       "KASA1", "PRINTERNAME", "SYS"},
      {"key without = is empty", "[KASA1]\r\nPrinterName\r\n[System]\r\nPrinterName=SYS\r\n",
       "KASA1", "PRINTERNAME", "SYS"},
      {"names without regard to case", "[kasa1]\r\nprintername=LPT2\r\n", "KASA1", "PRINTERNAME",
       "LPT2"},
      {"[system] in lower case", "[system]\r\nPRINTERTYPE=raw\r\n", "KASA1", "PRINTERTYPE", "raw"},
      {"blanks around = belong to key and value", "[System]\r\nPrinterName = X\r\n", "K",
       "PRINTERNAME", ""},
      {"value keeps its blanks", "[System]\r\nPrinterName= X \r\n", "K", "PRINTERNAME", " X "},
      {"last line without CR ignored", "[System]\r\nPrinterName=A", "K", "PRINTERNAME", ""},
      {"LF-only file holds nothing", "[System]\nPrinterName=A\n", "K", "PRINTERNAME", ""},
      {"CR alone ends lines", "[System]\rPrinterName=A\r", "K", "PRINTERNAME", "A"},
      {"LF anywhere is removed", "[Sys\ntem]\r\nPrinter\nName=A\nB\r\n", "K", "PRINTERNAME", "AB"},
      {"first match wins",
       "[System]\r\nPrinterName=1\r\nPrinterName=2\r\n[System]\r\nPrinterName=3\r\n", "K",
       "PRINTERNAME", "1"},
      {"only the first section of a name is searched",
       "[System]\r\nPrinterType=T\r\n[System]\r\nPrinterName=3\r\n", "K", "PRINTERNAME", ""},
      {"header without ]", "[System\r\nPrinterName=A\r\n", "K", "PRINTERNAME", "A"},
      {"text after ] ignored", "[System] old\r\nPrinterName=A\r\n", "K", "PRINTERNAME", "A"},
      {"comments are not keys", "[System]\r\n;PrinterName=X\r\nPrinterName=Y\r\n", "K",
       "PRINTERNAME", "Y"},
      {"a header must start the line", " [KASA1]\r\nPrinterName=K\r\n[System]\r\nPrinterName=S\r\n",
       "KASA1", "PRINTERNAME", "S"},
      {"blank lines skipped", "\r\n   \r\n[System]\r\n\r\nPrinterName=A\r\n", "K", "PRINTERNAME",
       "A"},
      {"value with =", "[System]\r\nPrinterName=a=b\r\n", "K", "PRINTERNAME", "a=b"},
      {"line across a block", ";" + pad + "\r\n[System]\r\nPrinterName=ACROSS\r\n", "K",
       "PRINTERNAME", "ACROSS"},
      {"CR and LF split by a block",
       ";" + std::string(254, 'x') + "\r\n[System]\r\nPrinterName=B\r\n", "K", "PRINTERNAME", "B"},
      {"System-only setting ignores the workstation", "[KASA1]\r\nMode=A\r\n[System]\r\nMode=B\r\n",
       "KASA1", "TERMINAL_MODE", "B"},
      {"ELTRONNAME reads PrinterName", "[KASA1]\r\nPrinterName=E\r\n", "KASA1", "ELTRONNAME", "E"},
      {"number setting", "[System]\r\nCom1IpPort= 9100x\r\n", "K", "COM1_PORT", "9100"},
      {"number setting missing", "[System]\r\n", "K", "COM1_PORT", ""},
      {"number setting not a number", "[System]\r\nCom2IpPort=abc\r\n", "K", "COM2_PORT", "0"},
      {"missing everywhere", "", "K", "PRINTERNAME", ""},
  };
  // A fresh Rig per case keeps files and environment from carrying over between cases.
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Environment env;
    if (c.computer) env["COMPUTERNAME"] = c.computer;
    Rig g(env);
    g.ini(c.ini);
    // GETCFGVALUE takes the program's upper-case setting name, such as PRINTERNAME or COM1_PORT,
    // and maps it to the file's key, such as PrinterName or Com1IpPort. It looks in the
    // workstation's section first and then in "System", except for System-only settings.
    EXPECT_EQ(GETCFGVALUE(g.rt, c.name), c.expected);
  }
}

TEST(ConfigStore, WorkstationIsComputernameElseTheHostName) {
  const std::string host = platform::host_name();
  // The host-name cases need a non-empty host name, because an empty one could not be told apart
  // from "no section".
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(report::workstation_name({{"COMPUTERNAME", "KASA1"}}), "KASA1");
  EXPECT_EQ(report::workstation_name({{"COMPUTERNAME", ""}}), host);
  EXPECT_EQ(report::workstation_name({}), host);

  // The file holds a key before any header, a section named after this host, a KASA1 section and
  // System. An unset or empty COMPUTERNAME selects the host's section, and KASA9, which has no
  // section, falls back to System.
  const std::string ini = "PrinterName=TOP\r\n[" + host +
                          "]\r\nPrinterName=HOST\r\n[KASA1]\r\nPrinterName=K\r\n"
                          "[System]\r\nPrinterName=SYS\r\n";
  struct Case {
    const char* computer;
    std::string expected;
  } cases[] = {{nullptr, "HOST"}, {"", "HOST"}, {"KASA1", "K"}, {"KASA9", "SYS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computer ? c.computer : "(unset)");
    platform::Environment env;
    if (c.computer) env["COMPUTERNAME"] = c.computer;
    Rig g(env);
    g.ini(ini);
    EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), c.expected);
  }
  // An empty section is the top level of the file, then "System".
  Rig g;
  g.ini(ini);
  // An explicit empty section as the third argument reads the top-level keys first, so TOP wins.
  // With no top-level key the lookup falls back to System.
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME", ""), "TOP");
  g.ini("[System]\r\nPrinterName=SYS\r\n");
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME", ""), "SYS");
}

TEST(ConfigStore, AMissingFileIsCreatedEmptyAndAnUnreadableOneGivesDefaults) {
  Rig g;
  // The first lookup with no file creates vat.ini with zero bytes and answers "".
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), "");
  ASSERT_TRUE(std::filesystem::exists(g.dir.path() / "vat.ini"));
  EXPECT_EQ(std::filesystem::file_size(g.dir.path() / "vat.ini"), 0u);

  // Found whatever the case of its name.
  std::filesystem::remove(g.dir.path() / "vat.ini");
  // Written under an upper-case name, the file is still found and read.
  write_file(g.dir.path() / "VAT.INI", "[System]\r\nPrinterName=UP\r\n");
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), "UP");

  Rig d;
  // A folder in the file's place cannot be read, so the lookup answers "".
  std::filesystem::create_directory(d.dir.path() / "vat.ini");
  EXPECT_EQ(GETCFGVALUE(d.rt, "PRINTERTYPE"), "");
}

TEST(ConfigStore, BadFilesGiveAnswersNotFaults) {
  Rig g(platform::Environment{{"COMPUTERNAME", "KASA1"}});
  // Binary data: every byte value, over several blocks.
  std::mt19937 gen(7);
  // The generator is seeded with 7 so the same 64 KiB (256 blocks) are used on every run. The
  // results are discarded; the lookups only have to return.
  std::string binary(64 * 1024, '\0');
  for (char& c : binary) c = static_cast<char>(gen());
  g.ini(binary);
  (void)GETCFGVALUE(g.rt, "PRINTERNAME");
  (void)GETCFGVALUE(g.rt, "COM1_PORT");

  // A 10 MB line: as a value it is kept whole; without a CR it is dropped.
  const std::string big(10 * 1024 * 1024, 'p');
  // A 10 MiB value ended by CR is returned whole. The same line without CR is the unterminated
  // last line and is dropped.
  g.ini("[System]\r\nPrinterName=" + big + "\r\n");
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME").size(), big.size());
  g.ini("[System]\r\nPrinterName=" + big);
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), "");

  // No CR at all.
  g.ini(std::string(100000, 'z') + "\n[System]\nPrinterName=A\n");
  // With 100000 bytes and then only LF endings there is no CR anywhere, so no line ends and
  // nothing is read. FromBytes on the big text without CR likewise yields no contents.
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), "");
  EXPECT_TRUE(TINIFILE_X::FromBytes("vat.ini", big).Contents().empty());
}

TEST(ConfigStore, AnUnknownNameTellsTheTesterAndEndsTheProgram) {
  Rig g;
  g.ini("[System]\r\nPrinterName=A\r\n");
  // Echo is turned off first so the check below shows that the error path turns it back on.
  g.rt.out.set_echo(false);
  std::string shown;
  g.term.at_next_wait([&](const platform::Screen& s) { shown = s.dump_utf8(); });
  // Key 13 answers the wait that the message makes. keys_left being 0 afterwards shows the message
  // did wait for it.
  g.term.type(13);
  // Setting names are matched in upper case, so "printername" is unknown: a message framed by 30
  // '=' is shown and ProgramEnd is thrown.
  EXPECT_THROW(GETCFGVALUE(g.rt, "printername"), report::ProgramEnd);
  EXPECT_NE(shown.find(std::string(30, '=')), std::string::npos) << shown;
  EXPECT_NE(shown.find("Testerze sprawdz parametr  printername"), std::string::npos) << shown;
  EXPECT_TRUE(g.rt.out.echo());
  EXPECT_EQ(g.term.keys_left(), 0u);
}

TEST(IniFile, ContentsKeepCommentsInPlaceAndWriteBackWithCrLf) {
  const std::string text =
      "; top comment\r\nTop=1\r\n[System]\r\n; printer\r\nPrinterName=LPT1\r\n"
      "[KASA1]\r\nPrinterType=WIN32\r\n";
  TINIFILE_X ini = TINIFILE_X::FromBytes("vat.ini", text);
  // Contents holds 4 entries here: the two lines before any header, each kept as its own item (the
  // comment at 0, Top=1 at 1), then the System and KASA1 sections. A comment inside a section
  // stays among that section's entries.
  ASSERT_EQ(ini.Contents().size(), 4u);
  EXPECT_EQ(ini.Contents()[0].item.kind, TINIFILE_X::Item::Kind::kComment);
  EXPECT_EQ(ini.Contents()[0].item.name, "; top comment");
  EXPECT_EQ(ini.Contents()[2].section, "System");
  EXPECT_EQ(ini.Contents()[2].entries[0].name, "; printer");
  EXPECT_EQ(ini.FileName(), "vat.ini");

  // Sections and keys are matched without regard to case, and the existing spelling is kept:
  // "kasa1" writes into [KASA1], and "top" replaces Top while the written line still reads
  // "Top=2". UpdateFile writes CR LF endings and a blank line after each section.
  ini.WriteString("System", "PrinterName", "LPT2");  // replaced in place
  ini.WriteString("kasa1", "PrinterName", "K");      // appended to the section
  ini.WriteString("KASA2", "PrinterName", "N");      // a new section at the end
  ini.WriteString("", "top", "2");                   // a top-level key replaced
  ini.WriteString("", "New", "3");                   // a new top-level key goes first
  ini.WriteString("System", "", "x");                // no key: nothing changes
  TempDir dir;
  ASSERT_TRUE(ini.UpdateFile(dir.path() / "out.ini"));
  EXPECT_EQ(read_file(dir.path() / "out.ini"),
            "New=3\r\n; top comment\r\nTop=2\r\n[System]\r\n; printer\r\nPrinterName=LPT2\r\n"
            "\r\n[KASA1]\r\nPrinterType=WIN32\r\nPrinterName=K\r\n\r\n[KASA2]\r\n"
            "PrinterName=N\r\n\r\n");
  // A target in a missing folder makes UpdateFile return false.
  EXPECT_FALSE(ini.UpdateFile(dir.path() / "no-folder" / "out.ini"));

  std::optional<TINIFILE_X> again = TINIFILE_X::New("vat.ini", dir.path() / "out.ini");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ReadString("KASA2", "PrinterName"), "N");
  EXPECT_EQ(again->ReadString("", "new"), "3");
  EXPECT_EQ(again->ReadString("Nope", "x", "dflt"), "dflt");
  // A missing key with no default gives nullopt; the given default is returned only when one is
  // passed.
  EXPECT_EQ(again->ReadString("System", "Nope"), std::nullopt);

  // New refuses an empty name even when the path exists.
  EXPECT_FALSE(TINIFILE_X::New("", dir.path() / "out.ini"));
}

TEST(IniFile, TypedValuesAreStoredAsText) {
  TINIFILE_X ini = TINIFILE_X::FromBytes("vat.ini", "");
  ini.WriteNumber("S", "One", 1.0);
  ini.WriteNumber("S", "Half", 0.5);
  ini.WriteNumber("S", "Neg", -12.25);
  ini.WriteDate("S", "Day", {2026, 12, 9});
  ini.WriteBool("S", "Yes", true);
  ini.WriteBool("S", "No", false);
  // Numbers are written in their shortest form (1 rather than 1.0), dates as YYYYMMDD, and true as
  // ".t.".
  EXPECT_EQ(ini.ReadString("S", "One"), "1");
  EXPECT_EQ(ini.ReadString("S", "Half"), "0.5");
  EXPECT_EQ(ini.ReadString("S", "Neg"), "-12.25");
  EXPECT_EQ(ini.ReadString("S", "Day"), "20261209");
  EXPECT_EQ(ini.ReadString("S", "Yes"), ".t.");
  EXPECT_EQ(ini.ReadNumber("S", "Neg"), -12.25);
  EXPECT_EQ(ini.ReadNumber("S", "Missing", 5.0), 5.0);
  const auto day = ini.ReadDate("S", "Day");
  ASSERT_TRUE(day);
  // The date's parts are packed as year*10000 + month*100 + day so they can be compared with
  // 20261209 in one number.
  EXPECT_EQ(day->year * 10000 + day->month * 100 + day->day, 20261209);
  EXPECT_FALSE(ini.ReadDate("S", "One"));
  EXPECT_EQ(ini.ReadBool("S", "Yes"), true);
  EXPECT_EQ(ini.ReadBool("S", "No"), false);
  EXPECT_EQ(ini.ReadBool("S", "One", true), true);
}

TEST(ConfigStore, SaveValueReturnsThePreviousValueAndCommitWrites) {
  Rig g(platform::Environment{{"COMPUTERNAME", "KASA1"}});
  g.ini("[System]\r\nPrinterName=SYS\r\n");
  report::Config cfg(g.rt);
  // SaveValue returns the value the lookup saw before the write: "SYS" from System, because KASA1
  // had no section yet.
  auto prev = cfg.SaveValue("KASA1", "PRINTERNAME", std::string("LPT2"));
  ASSERT_TRUE(prev);
  EXPECT_EQ(std::get<std::string>(*prev), "SYS");
  cfg.SaveValue("KASA1", "COM1_PORT", 9100.0);
  // Commit writes the file: the new KASA1 section goes after System, each section is followed by a
  // blank line, and the port number 9100.0 is written as "9100".
  ASSERT_TRUE(cfg.Commit());
  EXPECT_EQ(read_file(g.dir.path() / "vat.ini"),
            "[System]\r\nPrinterName=SYS\r\n\r\n[KASA1]\r\nPrinterName=LPT2\r\n"
            "Com1IpPort=9100\r\n\r\n");
  EXPECT_EQ(GETCFGVALUE(g.rt, "PRINTERNAME"), "LPT2");
  auto port = report::Config(g.rt).ReadValue("KASA1", "COM1_PORT");
  ASSERT_TRUE(port);
  // ReadValue returns the port setting as a double, while PRINTERNAME came back as a string.
  EXPECT_EQ(std::get<double>(*port), 9100.0);
}

}  // namespace
