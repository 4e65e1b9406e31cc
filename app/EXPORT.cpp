// The JPK_VAT document writer: header, subject, renumbered rows and control totals.
#include "app/EXPORT.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/amounts.h"
#include "app/czyt_xml_jpk.h"
#include "app/jpk_dbf.h"
#include "app/polish_letters.h"
#include "app/startup.h"
#include "app/xml_text.h"
#include "lib/tables/_fun3.h"
#include "lib/tables/locks.h"

namespace app {

using platform::dbf::Table;

// ---------------------------------------------------------------- the document

namespace {

std::string_view rtrim(std::string_view s) {
  return s.substr(0, unpadded_size(s));
}

std::string_view trim(std::string_view s) {
  s = rtrim(s);
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

// Copies `text` to `out`; returns the end.
char* put(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());  // an empty view may hold null
  return out + text.size();
}

// Lines through the report output: the first one alone, every later one after CR LF, and
// CR LF after the last, as append and new line would give them. Lines are gathered in a
// buffer and passed on in blocks of about 256 KB, always whole lines: the same bytes at a
// fraction of the calls.
class DocumentWriter {
 public:
  explicit DocumentWriter(Runtime& rt) : rt_(rt), buffer_(kBlock) {}
  ~DocumentWriter() { flush(); }
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  void raw(std::string_view text) {
    char* p = room(2 + text.size());
    done(put(begin_line(p, 0), text));
  }
  void start(int indent, std::string_view element, std::string_view attributes = {}) {
    char* p = room(tag_room(indent, element, attributes));
    done(open_tag(p, indent, element, attributes));
  }
  void end(int indent, std::string_view element) {
    char* p = room(tag_room(indent, element, {}));
    done(close_tag(begin_line(p, indent), element));
  }
  void value(int indent, std::string_view element, std::string_view text,
             std::string_view attributes = {}) {
    char* p = room(tag_room(indent, element, attributes) + xml_text_room(text.size()));
    p = write_xml_text(open_tag(p, indent, element, attributes), text);
    done(close_tag(p, element));
  }
  // Elements the schema makes optional and forbids empty: no line for an empty value.
  void optional_value(int indent, std::string_view element, std::string_view text) {
    if (!text.empty()) value(indent, element, text);
  }
  // The line end after the last line.
  void finish() {
    done(put(room(2), "\r\n"));
    flush();
  }

  // Room for `n` more bytes, the lines gathered so far passed on first when they would not
  // fit. What is written there counts once done() is given its end.
  char* room(size_t n) {
    if (used_ + n > buffer_.size()) {
      flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void done(const char* end) {
    used_ = static_cast<size_t>(end - buffer_.data());
    first_ = false;
  }

 private:
  static constexpr size_t kBlock = 1 << 18;

  // Room for a line's CR LF, indent and both tags.
  static size_t tag_room(int indent, std::string_view element, std::string_view attributes) {
    return 2 + static_cast<size_t>(indent) + 2 * element.size() + attributes.size() + 5;
  }
  char* begin_line(char* p, int indent) {
    if (!first_) p = put(p, "\r\n");
    std::memset(p, ' ', static_cast<size_t>(indent));
    return p + indent;
  }
  char* open_tag(char* p, int indent, std::string_view element, std::string_view attributes) {
    p = begin_line(p, indent);
    *p++ = '<';
    p = put(put(p, element), attributes);
    *p++ = '>';
    return p;
  }
  static char* close_tag(char* p, std::string_view element) {
    p = put(p, "</");
    p = put(p, element);
    *p++ = '>';
    return p;
  }
  void flush() {
    if (used_ > 0) rt_.out.write(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  Runtime& rt_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  bool first_ = true;
};

constexpr std::string_view kDeclaration = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr std::string_view kRoot =
    "<tns:JPK"
    " xsi:schemaLocation=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/"
    " http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_VAT(1)_v1-0.xsd\""
    " xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03094/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\""
    " xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:msxsl=\"urn:schemas-microoft-com:xslt\""
    " xmlns:usr=\"urn:the-xml-files:xslt\">";
constexpr std::string_view kRowType = " typ=\"G\"";

// A field of the current record of a table that may be missing: blanks then.
std::string field(const Table* t, std::string_view name) {
  return t ? t->get(name) : "";
}

// A company text as the document holds it: converted with the chosen option; with no
// conversion it still loses the five characters the conversion drops.
std::string company_text(const JpkSession& doc, std::string_view text) {
  const std::string& option = doc.J_USUN_PL;
  if (option == "1" || option == "2") return KONWERTUTF(text, option);
  return drop_markup(text);
}

void write_header_and_subject(DocumentWriter& w, Runtime& rt, const JpkSession& doc,
                              const ReadPeriod& period) {
  const Table* firma = rt.tables.by_alias("firma");
  const Table* filing = rt.tables.by_alias("firmajpk");
  const auto conv = [&](std::string_view text) { return company_text(doc, text); };
  const auto filing_field = [&](std::string_view name) { return field(filing, name); };

  w.start(2, "tns:Naglowek");
  w.value(4, "tns:KodFormularza", "JPK_VAT", " kodSystemowy=\"JPK_VAT (1)\" wersjaSchemy=\"1-0\"");
  w.value(4, "tns:WariantFormularza", "1");
  w.value(4, "tns:CelZlozenia", doc.M_CEL);
  w.value(4, "tns:DataWytworzeniaJPK", doc.DATA_WYT);
  w.value(4, "tns:DataOd", period.DATA_OD);
  w.value(4, "tns:DataDo", period.DATA_DO);
  w.value(4, "tns:DomyslnyKodWaluty", "PLN");
  w.value(4, "tns:KodUrzedu", rtrim(filing_field("KOD_US")));
  w.end(2, "tns:Naglowek");

  w.start(2, "tns:Podmiot1");
  w.start(4, "tns:IdentyfikatorPodmiotu");
  w.value(6, "etd:NIP", CYFRY(rtrim(field(firma, "REGON"))));
  // The company form edits NODB, NODB1 and NODB2 as the three lines of the company name,
  // so the full name is made of exactly those: what the user types is what is filed.
  const std::string name = std::string(rtrim(field(firma, "NODB"))) + " " +
                           std::string(rtrim(field(firma, "NODB1"))) + " " +
                           std::string(rtrim(field(firma, "NODB2")));
  w.value(6, "etd:PelnaNazwa", conv(rtrim(name)));
  w.optional_value(6, "etd:REGON", CYFRY(rtrim(filing_field("REGON"))));
  w.end(4, "tns:IdentyfikatorPodmiotu");
  w.start(4, "tns:AdresPodmiotu");
  w.value(6, "etd:KodKraju", "PL");
  w.value(6, "etd:Wojewodztwo", conv(rtrim(filing_field("WOJ"))));
  w.value(6, "etd:Powiat", conv(rtrim(filing_field("POW"))));
  w.value(6, "etd:Gmina", conv(rtrim(filing_field("GMINA"))));
  w.optional_value(6, "etd:Ulica", conv(rtrim(filing_field("ULICA"))));
  w.value(6, "etd:NrDomu", rtrim(filing_field("NR_DOMU")));
  w.value(6, "etd:Miejscowosc", conv(rtrim(field(firma, "MODB"))));
  w.value(6, "etd:KodPocztowy", rtrim(field(firma, "KODB")));
  w.value(6, "etd:Poczta", conv(rtrim(filing_field("POCZTA"))));
  w.end(4, "tns:AdresPodmiotu");
  w.end(2, "tns:Podmiot1");
}

// ---------------------------------------------------------------- the rows

// The fixed text of one line of a row: before the value CR LF (a row is never the first
// line), the indent and the start tag; after it the end tag. A line without a value has only
// the first part. Made at compile time in arrays of fixed size, so that a line costs two
// copies of known length and no arithmetic.
struct Line {
  static constexpr size_t kBefore = 48, kAfter = 32;
  std::array<char, kBefore> before{};
  std::array<char, kAfter> after{};
  size_t before_size = 0, after_size = 0;
};

template <size_t N>
constexpr void add(std::array<char, N>& to, size_t& size, std::string_view text) {
  for (char c : text) {
    if (size == N) throw "a row line too long for its array";  // stops the compilation
    to[size++] = c;
  }
}

constexpr Line line(int indent, std::string_view start) {
  Line l;
  add(l.before, l.before_size, "\r\n");
  for (int i = 0; i < indent; ++i) add(l.before, l.before_size, " ");
  add(l.before, l.before_size, start);
  return l;
}

// The start and the end line of a row, and a line holding one of its values.
constexpr Line row_start(std::string_view name) {
  Line l = line(2, "<");
  add(l.before, l.before_size, name);
  add(l.before, l.before_size, kRowType);
  add(l.before, l.before_size, ">");
  return l;
}
constexpr Line row_end(std::string_view name) {
  Line l = line(2, "</");
  add(l.before, l.before_size, name);
  add(l.before, l.before_size, ">");
  return l;
}
constexpr Line value_line(std::string_view name) {
  Line l = line(4, "<");
  add(l.before, l.before_size, name);
  add(l.before, l.before_size, ">");
  add(l.after, l.after_size, "</");
  add(l.after, l.after_size, name);
  add(l.after, l.after_size, ">");
  return l;
}

constexpr Line kSalesStart = row_start("tns:SprzedazWiersz");
constexpr Line kSalesEnd = row_end("tns:SprzedazWiersz");
constexpr Line kLpSprzedazy = value_line("tns:LpSprzedazy");
constexpr Line kDataWystawienia = value_line("tns:DataWystawienia");
constexpr Line kNrDokumentu = value_line("tns:NrDokumentu");
constexpr Line kNazwaNabywcy = value_line("tns:NazwaNabywcy");
constexpr Line kAdresNabywcy = value_line("tns:AdresNabywcy");
constexpr Line kNrKontrahenta = value_line("tns:NrKontrahenta");

constexpr Line kPurchaseStart = row_start("tns:ZakupWiersz");
constexpr Line kPurchaseEnd = row_end("tns:ZakupWiersz");
constexpr Line kLpZakupu = value_line("tns:LpZakupu");
constexpr Line kNazwaWystawcy = value_line("tns:NazwaWystawcy");
constexpr Line kAdresWystawcy = value_line("tns:AdresWystawcy");
constexpr Line kNrIdWystawcy = value_line("tns:NrIdWystawcy");
constexpr Line kNrFaktury = value_line("tns:NrFaktury");
constexpr Line kDataWplywuFaktury = value_line("tns:DataWplywuFaktury");

// The amount lines tns:K_10 ... tns:K_48, by field number.
constexpr auto kAmountLines = [] {
  std::array<Line, 49> lines{};
  for (int k = 10; k < 49; ++k) {
    char name[] = "tns:K_00";
    name[6] = static_cast<char>('0' + k / 10);
    name[7] = static_cast<char>('0' + k % 10);
    lines[static_cast<size_t>(k)] = value_line(std::string_view(name, 8));
  }
  return lines;
}();

// One group of amount lines: written whole or not at all.
struct AmountGroup {
  int first, second;  // field numbers; second 0 for a group of one
  bool either;        // written when either is non-zero; otherwise only `first` counts
  int taxed;          // the field added to the tax total, 0 for none
};

constexpr AmountGroup kSalesGroups[] = {
    {10, 0, true, 0},   {11, 0, true, 0},   {12, 0, true, 0},   {13, 0, true, 0},
    {14, 0, true, 0},   {15, 16, true, 16}, {17, 18, true, 18}, {19, 20, true, 20},
    {21, 0, true, 0},   {22, 0, true, 0},   {23, 24, true, 24}, {25, 26, true, 26},
    {27, 28, true, 28}, {29, 30, true, 30}, {31, 0, true, 0},   {32, 33, true, 33},
    {34, 35, true, 35}, {36, 0, true, 0},   {37, 0, true, 0},   {38, 0, true, 0}};
constexpr AmountGroup kPurchaseGroups[] = {{42, 43, false, 43},
                                           {44, 45, false, 45},
                                           {46, 0, false, 46},
                                           {47, 0, false, 47},
                                           {48, 0, false, 48}};

// The most lines a row has: its start and end, six texts, two for each amount group.
constexpr size_t kMaxRowLines =
    8 + 2 * std::max(std::size(kSalesGroups), std::size(kPurchaseGroups));
constexpr size_t kCounterRoom = 24;  // the digits of a row number

// Where a field of the merge work table lies in its records; a missing field reads empty.
struct FieldSpan {
  size_t offset = 0, size = 0;
};

std::string_view field_in(std::string_view record, FieldSpan s) {
  return std::string_view(record.data() + s.offset, s.size);
}

// The merge work table's fields, found once per document.
struct RowFields {
  explicit RowFields(const Table& t)
      : s_z(span(t, "S_Z")),
        x(span(t, "X")),
        data(span(t, "DATA")),
        nr_dok(span(t, "NR_DOK")),
        nodb(span(t, "NODB")),
        adres(span(t, "ADRES")),
        nip(span(t, "NIP")) {
    for (int k = 10; k <= 48; ++k)
      amount[static_cast<size_t>(k)] = span(t, "K" + std::to_string(k));
  }
  static FieldSpan span(const Table& t, std::string_view name) {
    const int pos = t.field_pos(name);
    if (pos == 0) return {};
    return {t.field_offset(pos),
            static_cast<size_t>(t.fields()[static_cast<size_t>(pos - 1)].length)};
  }
  FieldSpan s_z, x, data, nr_dok, nodb, adres, nip;
  std::array<FieldSpan, 49> amount{};
};

// Writes the lines of one row of the work table into room made for the whole row: no check
// per line.
class Row {
 public:
  Row(std::string_view record, const RowFields& f, char* out) : record_(record), f_(f), p_(out) {}

  std::string_view operator[](FieldSpan s) const { return field_in(record_, s); }
  void line(const Line& l) { p_ = before(l); }
  void value(const Line& l, std::string_view text) {
    p_ = after(l, write_xml_text(before(l), text));
  }
  void optional_value(const Line& l, std::string_view text) {
    if (!text.empty()) value(l, text);
  }
  // An amount line: a text that is a number alone stands for itself.
  void amount(const Line& l, const NumberText& n) {
    if (!n.plain) return value(l, n.text);
    p_ = after(l, put(before(l), n.text));
  }
  // The row number: digits, which stand for themselves.
  void number(const Line& l, long n) {
    char* p = before(l);
    p_ = after(l, std::to_chars(p, p + kCounterRoom, n).ptr);
  }
  // The amount lines of the groups; their tax is added to *total.
  template <size_t N>
  void amounts(const AmountGroup (&groups)[N], double* total) {
    for (const AmountGroup& g : groups) {
      const NumberText a = number_text((*this)[f_.amount[static_cast<size_t>(g.first)]]);
      const NumberText b =
          g.second ? number_text((*this)[f_.amount[static_cast<size_t>(g.second)]]) : NumberText();
      if (!a.nonzero && !(g.either && b.nonzero)) continue;
      amount(kAmountLines[static_cast<size_t>(g.first)], a);
      if (g.second) amount(kAmountLines[static_cast<size_t>(g.second)], b);
      if (g.taxed) *total += number_value(g.taxed == g.first ? a : b);
    }
  }
  char* end() const { return p_; }

 private:
  // Both parts are copied whole, their arrays' full size; only their text counts.
  char* before(const Line& l) {
    std::memcpy(p_, l.before.data(), Line::kBefore);
    return p_ + l.before_size;
  }
  static char* after(const Line& l, char* p) {
    std::memcpy(p, l.after.data(), Line::kAfter);
    return p + l.after_size;
  }

  std::string_view record_;
  const RowFields& f_;
  char* p_;
};

class RowSection {
 public:
  RowSection(DocumentWriter& w, Table& t, const RowFields& f)
      : w_(w),
        t_(t),
        f_(f),
        row_room_(xml_text_room(t.record().size()) + kMaxRowLines * (Line::kBefore + Line::kAfter) +
                  kCounterRoom) {}

  // Writes every row of kind `kind` not marked "-", in record order; returns the count.
  template <typename WriteRow>
  long write(std::string_view kind, WriteRow write_row) {
    long count = 0;
    for (t_.go_top(); !t_.eof(); t_.skip()) {
      const std::string_view record = t_.record();
      if (trim(field_in(record, f_.x)) == "-") continue;
      const std::string_view row_kind = trim(field_in(record, f_.s_z));
      if (row_kind == "Z") ++purchase_rows_;
      if (row_kind != kind) continue;
      Row row(record, f_, w_.room(row_room_));
      write_row(row, ++count);
      w_.done(row.end());
    }
    return count;
  }
  // Purchase rows (not excluded) seen by the passes so far.
  long purchase_rows() const { return purchase_rows_; }

 private:
  DocumentWriter& w_;
  Table& t_;
  const RowFields& f_;
  const size_t row_room_;  // the most a row can take, with the lines' whole arrays
  long purchase_rows_ = 0;
};

// A section's control: its row count and its tax total.
void write_control(DocumentWriter& w, std::string_view element, std::string_view count_element,
                   long count, std::string_view tax_element, double tax) {
  w.start(2, element);
  w.value(4, count_element, std::to_string(count));
  w.value(4, tax_element, format_total(tax));
  w.end(2, element);
}

void write_rows(DocumentWriter& w, Table& jpk) {
  const RowFields f(jpk);
  RowSection rows(w, jpk, f);

  double tax = 0;
  const long sales = rows.write("S", [&](Row& r, long n) {
    r.line(kSalesStart);
    r.number(kLpSprzedazy, n);
    r.value(kDataWystawienia, trim(r[f.data]));
    r.value(kNrDokumentu, rtrim(r[f.nr_dok]));
    r.optional_value(kNazwaNabywcy, rtrim(r[f.nodb]));
    r.optional_value(kAdresNabywcy, rtrim(r[f.adres]));
    r.optional_value(kNrKontrahenta, rtrim(r[f.nip]));
    r.amounts(kSalesGroups, &tax);
    r.line(kSalesEnd);
  });
  if (sales > 0)
    write_control(w, "tns:SprzedazCtrl", "tns:LiczbaWierszySprzedazy", sales, "tns:PodatekNalezny",
                  tax);

  // The sales pass has seen every row: without purchase rows a second pass would write
  // nothing, and the table is past its last record already.
  if (rows.purchase_rows() == 0) return;
  tax = 0;
  const long purchases = rows.write("Z", [&](Row& r, long n) {
    r.line(kPurchaseStart);
    r.number(kLpZakupu, n);
    r.value(kNazwaWystawcy, rtrim(r[f.nodb]));
    r.value(kAdresWystawcy, rtrim(r[f.adres]));
    r.value(kNrIdWystawcy, rtrim(r[f.nip]));
    r.value(kNrFaktury, rtrim(r[f.nr_dok]));
    r.optional_value(kDataWplywuFaktury, trim(r[f.data]));
    r.amounts(kPurchaseGroups, &tax);
    r.line(kPurchaseEnd);
  });
  if (purchases > 0)
    write_control(w, "tns:ZakupCtrl", "tns:LiczbaWierszyZakupow", purchases, "tns:PodatekNaliczony",
                  tax);
}

}  // namespace

void EXPORT_JPK_VAT(Runtime& rt, JpkSession& doc, const ReadPeriod& period) {
  doc.DATA_WYT = generation_time(rt.clock.now());
  DocumentWriter w(rt);
  w.raw(kDeclaration);
  w.raw(kRoot);
  write_header_and_subject(w, rt, doc, period);
  // Row texts come from the source files, which are UTF-8 already: no conversion from here.
  doc.J_USUN_PL = "0";
  if (Table* jpk = rt.tables.slot(kJpkSlot)) write_rows(w, *jpk);
  w.end(0, "tns:JPK");
  w.finish();
}

}  // namespace app
