// Re-layout of JPK_VAT files written by other programs: the same rows under a default
// namespace, under another prefix, and with every element of the file on one line are
// rewritten and read by the line reader into exactly the work table, and the document, that
// the reader's own layout gives. Files that are not well-formed JPK are left alone.
#include "app/jpk_relayout.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/EXPORT.h"
#include "app/czyt_xml_jpk.h"
#include "app/firma.h"
#include "app/jpk_dbf.h"
#include "app/startup.h"
#include "tests/support/test_runtime.h"

using testing_support::fixtures_dir;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TestRuntime;
using testing_support::write_file;

namespace {

// Replaces every occurrence from left to right. The search resumes just past the inserted text, so
// a replacement that itself contains from is not replaced again. For example, "<tns:" to "<" turns
// "<tns:A><tns:B>" into "<A><B>".
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The fixture's rows laid out as other programs write them.
std::string default_namespace(const std::string& doc) {
  // Strips the prefix from start and end tags and turns the tns declaration into a default
  // namespace declaration. "</tns:" does not contain "<tns:", so the three passes do not
  // interfere. A "tns:" anywhere else, such as inside an attribute value, is kept.
  return replaced(replaced(replaced(doc, "<tns:", "<"), "</tns:", "</"), "xmlns:tns=", "xmlns=");
}
std::string other_prefix(const std::string& doc) {
  // The first pass renames every "tns:" in tags. "xmlns:tns=" has no "tns:" in it, so only the
  // second pass renames the declaration.
  return replaced(replaced(doc, "tns:", "jpk:"), "xmlns:tns=", "xmlns:jpk=");
}
std::string one_line(const std::string& doc) {
  // Removes a line break (with or without CR) and the indentation that follows it, but only
  // between a '>' and the next '<'. Line breaks inside element values stay where they are.
  return std::regex_replace(doc, std::regex(">\r?\n[ \t]*<"), "><");
}
std::string tabs_and_lf(const std::string& doc) {
  // Line ends become LF first, so that "\n  " can match. Then only the first two spaces of each
  // indent become a tab: "\r\n    <" ends as "\n\t  <".
  return std::regex_replace(std::regex_replace(doc, std::regex("\r\n"), "\n"), std::regex("\n  "),
                            "\n\t");
}

// Reads the named files of the merge fixtures (in the reader's layout, or rewritten first)
// and writes the document; gives the work table and the document, byte for byte.
struct Merge {
  // table holds the raw bytes of jpk_rob/jpk01.dbf and document the raw bytes of jpk_vat.xml.
  // period is DATA_OD and DATA_DO joined by "..".
  std::string table, document, period;
};

// Each call builds a fresh TestRuntime, so two merges share no session, tables or files and can be
// compared byte for byte.
Merge merge(const std::vector<std::pair<std::string, std::string>>& files) {
  TestRuntime t;
  app::JpkSession doc;
  app::ReadPeriod period;
  app::create_session_variables(t.rt, doc);
  app::create_row_buffer(doc);
  // The work table is created before any file is read into it, and its file is what table returns.
  EXPECT_TRUE(app::TWORZ_JPK_DBF(t.rt));
  t.rt.out.set_echo(false);
  for (const auto& [name, bytes] : files) {
    // Each file is written into the runtime's directory under its given name, because the reader
    // is handed that name.
    write_file(t.file(name), bytes);
    // The reader's printed report goes to raport.txt for each file and is not compared.
    EXPECT_TRUE(t.rt.out.set_printer_file("raport.txt"));
    t.rt.out.set_printer(true);
    // Each read's result is handed to period.take. The range returned is read from DATA_OD and
    // DATA_DO only after every file has been read.
    period.take(app::CZYT_XML_JPK(t.rt, doc, name));
    EXPECT_TRUE(t.rt.out.close_printer_file());
  }
  EXPECT_TRUE(app::open_company_table(t.rt));
  // Fixed company values make the header of the written document the same in every merge being
  // compared.
  for (auto [field, value] :
       {std::pair{"NODB", "Biuro"}, {"REGON", "5261040828"}, {"MODB", "Krakow"}})
    EXPECT_TRUE(t.rt.tables.current()->put(field, value));
  EXPECT_TRUE(app::open_filing_table(t.rt));
  // The export prints to jpk_vat.xml, which is read back as document.
  EXPECT_TRUE(t.rt.out.set_printer_file("jpk_vat.xml"));
  t.rt.out.set_printer(true);
  app::EXPORT_JPK_VAT(t.rt, doc, period);
  EXPECT_TRUE(t.rt.out.close_printer_file());
  // All tables are closed before the work table's file is read.
  t.rt.tables.close_all();
  return {read_file(t.file("jpk_rob/jpk01.dbf")), read_file(t.file("jpk_vat.xml")),
          period.DATA_OD + ".." + period.DATA_DO};
}

// Fixtures of the merge tests are kept under fixtures_dir()/merge.
std::string fixture(const char* name) {
  return read_file(fixtures_dir() / "merge" / name);
}

}  // namespace

// A baseline merge of the fixtures as they stand is compared against merges of the same files
// after each layout is applied and then re-laid out.
TEST(JpkRelayout, OtherLayoutsReadAsTheReadersOwn) {
  const char* sources[] = {"sprzedaz_07.xml", "sprzedaz_08_lf.xml"};
  const Merge want = merge({{"a.xml", fixture(sources[0])}, {"b.xml", fixture(sources[1])}});
  // These guards make sure the baseline is not trivial: the table has real rows, and the document
  // holds a row from the second source. Without them, equal results would prove nothing.
  ASSERT_GT(want.table.size(), 1000u);
  ASSERT_NE(want.document.find("<tns:NrDokumentu>FA 2/08</tns:NrDokumentu>"), std::string::npos);

  struct Layout {
    const char* what;
    // A plain function pointer; the capture-less lambdas below convert to it.
    std::string (*make)(const std::string&);
  } layouts[] = {{"default namespace", default_namespace},
                 {"another prefix", other_prefix},
                 {"all on one line", one_line},
                 {"default namespace, one line",
                  [](const std::string& d) { return one_line(default_namespace(d)); }},
                 {"tabs and LF, another prefix",
                  [](const std::string& d) { return tabs_and_lf(other_prefix(d)); }}};
  // One directory serves every layout. Sources are overwritten, and work.xml is reused and read at
  // once after each rewrite.
  TempDir dir;
  for (const Layout& layout : layouts) {
    std::vector<std::pair<std::string, std::string>> rewritten;
    for (const char* source : sources) {
      const auto other = write_file(dir.path() / source, layout.make(fixture(source)));
      // The layout must really differ from the reader's own; otherwise the comparisons below would
      // pass without any re-layout taking place.
      EXPECT_FALSE(app::in_reader_layout(other)) << layout.what << " " << source;
      const auto work = dir.path() / "work.xml";
      ASSERT_TRUE(app::relayout_jpk(other, work)) << layout.what << " " << source;
      EXPECT_TRUE(app::in_reader_layout(work)) << layout.what;
      // The rewritten bytes keep the source's name, and merge writes them under it.
      rewritten.emplace_back(source, read_file(work));
    }
    const Merge got = merge(rewritten);
    EXPECT_EQ(got.period, want.period) << layout.what;
    // Compared with == rather than EXPECT_EQ, so a failure reports only the message instead of
    // printing the binary table bytes.
    EXPECT_TRUE(got.table == want.table) << layout.what << ": work tables differ";
    EXPECT_EQ(got.document, want.document) << layout.what;
  }
}

TEST(JpkRelayout, ReadersOwnLayoutIsRecognised) {
  TempDir dir;
  // The fixtures are already in the reader's layout, including the cut-short przerwany.xml and the
  // expected output.
  for (const char* source : {"sprzedaz_07.xml", "sprzedaz_08_lf.xml", "przerwany.xml"})
    EXPECT_TRUE(app::in_reader_layout(fixtures_dir() / "merge" / source)) << source;
  EXPECT_TRUE(app::in_reader_layout(fixtures_dir() / "merge" / "expected_jpk_vat.xml"));
  // The cases show the layout: each element starts on its own line, after indentation only, with a
  // prefixed name, and keeps its value on that line. The prefix may be upper case. A byte order
  // mark, an XML declaration, blank lines and comments are allowed.
  struct Case {
    const char* what;
    const char* bytes;
    bool in_layout;
  } cases[] = {
      {"value over two lines", "<tns:A>\r\n  <tns:B>Jan\r\nKowalski</tns:B>\r\n</tns:A>\r\n",
       false},
      {"two starts on a line", "<tns:A>\r\n  <tns:B>1</tns:B><tns:C>2</tns:C>\r\n</tns:A>\r\n",
       false},
      {"end then start", "<tns:A>\r\n  </tns:B><tns:C>2</tns:C>\r\n</tns:A>\r\n", false},
      {"no prefix", "<JPK>\r\n  <B>1</B>\r\n</JPK>\r\n", false},
      {"short name", "<tns:A>\r\n<a>1</a>\r\n</tns:A>", false},
      {"start tag not first", "<tns:A>\r\n</tns:B>\r\n  x<tns:C>2</tns:C>\r\n", false},
      {"no line end at all", "<tns:A><tns:B>1</tns:B></tns:A>", false},
      {"prefix cut by the line end", "<tns:A>\r\n<tn\r\n</tns:A>", false},
      {"upper case prefix, blank lines, comment",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n\r\n<!-- x -->\r\n<TNS:A>\r\n\t<etd:B>1</etd:B>\r\n"
       "</TNS:A>",
       true},
  };
  // Every case overwrites the same x.xml, so each check sees only its own bytes.
  for (const Case& c : cases)
    EXPECT_EQ(app::in_reader_layout(write_file(dir.path() / "x.xml", c.bytes)), c.in_layout)
        << c.what;
}

// A one-line windows-1250 source that uses a default namespace and an e prefix. The output is
// UTF-8 with a byte order mark, CRLF line ends, two-space indentation and tns/etd prefixes. The
// kck and xsi declarations are always written on the root. An empty element becomes a start and
// end pair. Entity and CDATA text is escaped again, and a line break inside a value becomes &#10;
// so the value stays on one line.
TEST(JpkRelayout, ValuesAreEscapedAgainOnOneLine) {
  TempDir dir;
  const auto src = write_file(
      dir.path() / "s.xml",
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
      "<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\" "
      "xmlns:e=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\">"
      "<Naglowek><KodFormularza kodSystemowy=\"JPK_VAT (1)\" wersjaSchemy=\"1-0\">JPK_VAT"
      "</KodFormularza></Naglowek><Podmiot1><e:NIP>123</e:NIP><Empty/></Podmiot1>"
      "<SprzedazWiersz typ=\"G\"><NazwaNabywcy>Jan &amp; Syn &lt;&quot;\xB3\xF3"
      "d\x9F&quot;&gt;"
      "</NazwaNabywcy><AdresNabywcy><![CDATA[ul. A & B]]>\nKrak\xF3w</AdresNabywcy>"
      "</SprzedazWiersz></JPK>");
  const auto work = dir.path() / "w.xml";
  ASSERT_TRUE(app::relayout_jpk(src, work));
  EXPECT_EQ(read_file(work),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<tns:JPK xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\" "
            "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/"
            "DefinicjeTypy/\" xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/"
            "23/eD/KodyCECHKRAJOW/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
            "  <tns:Naglowek>\r\n"
            "    <tns:KodFormularza kodSystemowy=\"JPK_VAT (1)\" wersjaSchemy=\"1-0\">JPK_VAT"
            "</tns:KodFormularza>\r\n"
            "  </tns:Naglowek>\r\n"
            "  <tns:Podmiot1>\r\n"
            "    <etd:NIP>123</etd:NIP>\r\n"
            "    <tns:Empty></tns:Empty>\r\n"
            "  </tns:Podmiot1>\r\n"
            "  <tns:SprzedazWiersz typ=\"G\">\r\n"
            "    <tns:NazwaNabywcy>Jan &amp; Syn &lt;&quot;\xC5\x82\xC3\xB3"
            "d\xC5\xBA&quot;&gt;"
            "</tns:NazwaNabywcy>\r\n"
            "    <tns:AdresNabywcy>ul. A &amp; B&#10;Krak\xC3\xB3w</tns:AdresNabywcy>\r\n"
            "  </tns:SprzedazWiersz>\r\n"
            "</tns:JPK>\r\n");
  // Rewriting the rewritten file changes nothing.
  const auto again = dir.path() / "again.xml";
  // The rewrite is idempotent, so a file already rewritten can pass through again without change.
  ASSERT_TRUE(app::relayout_jpk(work, again));
  EXPECT_EQ(read_file(again), read_file(work));
}

// Text between elements, here "note" and "tail", gets its own indented line. A namespace other
// than the JPK one gets a generated prefix, n4, declared on each element that uses it. C, which
// has no namespace, stays unprefixed. The attribute's &#10; is kept as written.
TEST(JpkRelayout, TextBetweenElementsAndForeignNamespacesSurviveARewriteUnchanged) {
  TempDir dir;
  const auto src = write_file(
      dir.path() / "s.xml",
      "<j:JPK xmlns:j=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\" xmlns:q=\"urn:q\">\n"
      "  note <j:A q:x=\"1&#10;2\">v</j:A> tail\r\n<q:B><C/></q:B></j:JPK>");
  const auto work = dir.path() / "w.xml", again = dir.path() / "again.xml";
  ASSERT_TRUE(app::relayout_jpk(src, work));
  // Everything up to the first CRLF, the XML declaration, is cut off before comparing.
  EXPECT_EQ(read_file(work).substr(read_file(work).find("\r\n") + 2),
            "<tns:JPK xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\" "
            "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/"
            "DefinicjeTypy/\" xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/"
            "23/eD/KodyCECHKRAJOW/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
            "  note\r\n"
            "  <tns:A xmlns:n4=\"urn:q\" n4:x=\"1&#10;2\">v</tns:A>\r\n"
            "  tail\r\n"
            "  <n4:B xmlns:n4=\"urn:q\">\r\n"
            "    <C></C>\r\n"
            "  </n4:B>\r\n"
            "</tns:JPK>\r\n");
  ASSERT_TRUE(app::relayout_jpk(work, again));
  EXPECT_EQ(read_file(again), read_file(work));
}

// A failing re-layout returns false and must not create the work file, so no partial output is
// ever left behind.
TEST(JpkRelayout, FilesThatAreNotWellFormedJpkAreLeftAlone) {
  const std::string good = fixture("sprzedaz_07.xml");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"empty", ""},
      {"another root", "<?xml version=\"1.0\"?><Faktura xmlns=\"urn:x\"><A>1</A></Faktura>"},
      {"JPK in another namespace", "<JPK xmlns=\"urn:x\"><A>1</A></JPK>"},
      {"JPK in no namespace", "<JPK><A>1</A></JPK>"},
      {"an entity of its own",
       "<!DOCTYPE JPK [<!ENTITY e \"x\">]><JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/"
       "03094/\"><A>&e;</A></JPK>"},
      {"an external entity",
       "<!DOCTYPE JPK [<!ENTITY e SYSTEM \"/etc/passwd\">]><JPK xmlns=\"http://jpk.mf.gov.pl/"
       "wzor/2016/03/09/03094/\"><A>&e;</A></JPK>"},
      {"mismatched tags", replaced(good, "</tns:NrDokumentu>", "</tns:NrDok>")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto src = write_file(dir.path() / "s.xml", c.bytes);
    const auto work = dir.path() / "w.xml";
    EXPECT_FALSE(app::relayout_jpk(src, work)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(work)) << c.what;
  }
  // A source that does not exist is refused.
  EXPECT_FALSE(app::relayout_jpk(dir.path() / "missing.xml", dir.path() / "w.xml"));
  // A target whose directory does not exist is refused, even for a good source.
  EXPECT_FALSE(app::relayout_jpk(fixtures_dir() / "merge" / "sprzedaz_07.xml",
                                 dir.path() / "no" / "such" / "w.xml"));
}
