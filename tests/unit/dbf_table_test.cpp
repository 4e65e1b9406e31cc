// Tests of the dBase III table engine inside one process: file layout, fields, navigation,
// buffered and shared appends, damaged files, copying, and the numbered table slots.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <fstream>
#include <random>
#include <set>

#include "platform/dbf/table.h"
#include "platform/dbf/workareas.h"
#include "tests/support/test_runtime.h"

namespace platform::dbf {
namespace {

// Date handed to every create and open; CreateWritesThePublishedLayout reads it back from header
// bytes 1 to 3 as 126, 1 and 5.
constexpr Ymd kToday{2026, 1, 5};

// NAME C 10, AMOUNT N 10.2, DAY D, QTY N 5: record length 1 + 10 + 10 + 8 + 5 = 34.
const std::vector<FieldDef> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"QTY", 'N', 5, 0}};
// A 32-byte table header, one 32-byte descriptor per field and one terminator byte: 32 + 128 + 1 =
// 161. The first record starts at this offset.
constexpr size_t kHeaderLength = 32 + 32 * 4 + 1;
// The length includes the leading deletion flag byte, which is what mark_deleted overwrites, so
// the field bytes of a record start one byte in.
constexpr size_t kRecordLength = 34;

// Reads four bytes low byte first. The loop starts at the highest byte and shifts it up, so the
// bytes 01 00 00 00 give 1. The caller must keep at + 3 inside the string, because operator[] is
// not range-checked. Used for the record count at offset 4.
uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// Low byte first: the bytes A1 00 give 161. It returns uint32_t so results compare with the size_t
// constants without casts. Used for the header length at offset 8 and the record length at offset
// 10.
uint32_t u16_at(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Writes in the same byte order that u32_at reads, so set_u32(b, 4, 7) followed by u32_at(b, 4)
// gives 7. The damaged-file tests use it to make the header count disagree with the records.
void set_u32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Only the low 16 bits of v are kept; higher bits are dropped without a check.
void set_u16(std::string& bytes, size_t at, uint32_t v) {
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Each test gets its own temporary folder. open() keeps the error text of its latest call so that
// assertions can inspect why a table failed to open.
class DbfTest : public ::testing::Test {
 protected:
  // Joins the name under the temporary folder as it is, with no extension added; Table itself adds
  // ".dbf" to a name without one.
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

  // Binary mode, so the 0x0D and 0x1A bytes arrive unchanged on Windows too. A file that cannot be
  // opened reads as an empty string.
  static std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates first, so a shorter byte string fully replaces a longer file; the cases that cut a
  // table short depend on this.
  static void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  // status is optional; the error text is always captured, and last_open_error_ is overwritten by
  // every call, including successful ones.
  std::unique_ptr<Table> open(const std::filesystem::path& p, Mode mode = Mode::kExclusive,
                              OpenStatus* status = nullptr, Ymd today = kToday) {
    // Table::open is always given a non-null status pointer; this local one receives it when the
    // caller passes none.
    OpenStatus ignored;
    std::string error;
    auto t = Table::open(p, mode, today, status ? status : &ignored, &error);
    last_open_error_ = error;
    return t;
  }

  // A table of kFields with one record per name; QTY holds the record's number.
  std::filesystem::path make_table(const std::string& name, const std::vector<std::string>& rows) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. QTY (field 4) gets i + 1, so record n holds n, which later shows which
    // records a copy kept.
    std::filesystem::path p = file(name);
    std::string error;
    EXPECT_TRUE(Table::create(p, kFields, kToday, &error)) << error;
    auto t = open(p);
    EXPECT_NE(t, nullptr) << last_open_error_;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(t->append_blank());
      EXPECT_TRUE(t->put("NAME", rows[i]));
      EXPECT_TRUE(t->put_number(4, static_cast<double>(i + 1)));
    }
    // Commits so that the header count and the records on disk match before callers read the raw
    // bytes or reopen the file.
    EXPECT_TRUE(t->commit()) << t->last_error();
    return p;
  }

  // Marks records deleted directly in the file, as another program would.
  static void mark_deleted(const std::filesystem::path& p, std::initializer_list<long> recnos) {
    std::string bytes = read_bytes(p);
    // Record n begins at 161 + (n - 1) * 34; for record 3 that is 161 + 68 = 229. Setting its
    // first byte to '*' marks it deleted without going through Table.
    for (long n : recnos) bytes[kHeaderLength + (n - 1) * kRecordLength] = '*';
    write_bytes(p, bytes);
  }

  testing_support::TempDir dir_;
  // Set by open(); read by tests that check the message of a failed open.
  std::string last_open_error_;
};

// ---- Creating tables ----

TEST_F(DbfTest, CreateWritesThePublishedLayout) {
  std::string error;
  ASSERT_TRUE(Table::create(file("t.dbf"), kFields, kToday, &error)) << error;
  std::string b = read_bytes(file("t.dbf"));
  // An empty table is the header followed by one end-of-file byte: 162 bytes.
  ASSERT_EQ(b.size(), kHeaderLength + 1);
  // Byte 0 is the version byte; open reports "version" when it is changed.
  EXPECT_EQ(static_cast<uint8_t>(b[0]), 0x03);
  EXPECT_EQ(static_cast<uint8_t>(b[1]), 126);  // years since 1900
  // Month and day of kToday.
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 5);
  // The record count at offset 4 starts at zero.
  EXPECT_EQ(u32_at(b, 4), 0u);
  EXPECT_EQ(u16_at(b, 8), kHeaderLength);
  EXPECT_EQ(u16_at(b, 10), kRecordLength);
  const char* names[] = {"NAME", "AMOUNT", "DAY", "QTY"};
  for (size_t i = 0; i < 4; ++i) {
    // Descriptor i occupies bytes 32 + 32 * i to 32 + 32 * i + 31.
    std::string d = b.substr(32 + 32 * i, 32);
    // The name takes 11 bytes, padded with NUL bytes after its end.
    EXPECT_EQ(d.substr(0, 11), std::string(names[i]) + std::string(11 - strlen(names[i]), '\0'));
    // Type at byte 11 of the descriptor, length at byte 16 and decimals at byte 17.
    EXPECT_EQ(d[11], kFields[i].type);
    EXPECT_EQ(d[16], kFields[i].length);
    EXPECT_EQ(d[17], kFields[i].decimals);
  }
  // The last header byte is the terminator; open reports "terminator" when it is missing or
  // misplaced.
  EXPECT_EQ(b[kHeaderLength - 1], 0x0D);
  // With no records, the end-of-file byte follows the header directly.
  EXPECT_EQ(b[kHeaderLength], 0x1A);
}

TEST_F(DbfTest, CreateNormalisesNamesAndTypes) {
  // Names are trimmed, uppercased and cut to 10 characters; type letters are uppercased; C fields
  // lose their decimals and D fields are forced to length 8 with no decimals.
  std::string error;
  ASSERT_TRUE(Table::create(
      file("t"), {{" name  ", 'c', 5, 3}, {"longfieldname", 'N', 4, 0}, {"d", 'd', 3, 2}}, kToday,
      &error))
      << error;
  auto t = open(file("t.dbf"));
  ASSERT_NE(t, nullptr) << last_open_error_;
  std::vector<FieldDef> expected = {
      {"NAME", 'C', 5, 0}, {"LONGFIELDN", 'N', 4, 0}, {"D", 'D', 8, 0}};
  EXPECT_EQ(t->fields(), expected);
  EXPECT_EQ(t->field_count(), 3);
  EXPECT_EQ(t->field_name(2), "LONGFIELDN");
  // Field positions start at 1; a position past the last field gives an empty name instead of an
  // error.
  EXPECT_EQ(t->field_name(4), "");
}

TEST_F(DbfTest, CreateRefusesBadDefinitions) {
  struct Case {
    const char* what;
    std::vector<FieldDef> fields;
  };
  // Each definition must be refused with the file name in the message. C 255, N 20 and N 4 with 3
  // decimals are all refused here.
  const Case cases[] = {
      {"no fields", {}},
      {"empty name", {{"  ", 'C', 5, 0}}},
      {"blank inside name", {{"A B", 'C', 5, 0}}},
      {"name starts with digit", {{"1A", 'C', 5, 0}}},
      {"duplicate", {{"A", 'C', 5, 0}, {"a", 'N', 3, 0}}},
      {"duplicate after cut to 10", {{"ABCDEFGHIJ1", 'C', 1, 0}, {"ABCDEFGHIJ2", 'C', 1, 0}}},
      {"unknown type", {{"A", 'X', 5, 0}}},
      {"memo type", {{"A", 'M', 10, 0}}},
      {"C length 0", {{"A", 'C', 0, 0}}},
      {"C length 255", {{"A", 'C', 255, 0}}},
      {"N length 20", {{"A", 'N', 20, 0}}},
      {"N decimals do not fit", {{"A", 'N', 4, 3}}},
      {"negative length", {{"A", 'C', -1, 0}}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Table::create(file("bad.dbf"), c.fields, kToday, &error)) << c.what;
    EXPECT_NE(error.find("bad.dbf"), std::string::npos) << c.what << ": " << error;
    // No file is left behind, so definitions are checked before anything is written; the loop's
    // reuse of one name relies on this too.
    EXPECT_FALSE(std::filesystem::exists(file("bad.dbf"))) << c.what;
  }
}

TEST_F(DbfTest, CreateReplacesAnExistingTable) {
  std::filesystem::path p = make_table("t.dbf", {"a", "b"});
  std::string error;
  // Creating over an existing table replaces it, and the old records are gone.
  ASSERT_TRUE(Table::create(p, {{"OTHER", 'C', 3, 0}}, kToday, &error)) << error;
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 0);
  EXPECT_EQ(t->field_pos("OTHER"), 1);
  // 32 header + 32 for the only descriptor + 1 terminator + 1 end-of-file byte = 66.
  EXPECT_EQ(read_bytes(p).size(), 32u + 32 + 1 + 1);
}

TEST_F(DbfTest, CreateFailsClearly) {
  std::string error;
  EXPECT_FALSE(Table::create(file("nofolder/t.dbf"), kFields, kToday, &error));
  // A missing parent folder fails, and the path appears in the message.
  EXPECT_NE(error.find("nofolder"), std::string::npos) << error;

  // A table open elsewhere is not pulled away from under its user.
  std::filesystem::path p = make_table("busy.dbf", {"keep"});
  auto holder = open(p, Mode::kShared);
  ASSERT_NE(holder, nullptr);
  error.clear();
  // Create is refused while another open holds the file; the record count of 1 below shows the old
  // contents survived.
  EXPECT_FALSE(Table::create(p, kFields, kToday, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  holder.reset();
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 1);
}

TEST_F(DbfTest, NamesWithoutExtensionGetDbf) {
  std::string error;
  ASSERT_TRUE(Table::create(file("plain"), kFields, kToday, &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(file("plain.dbf")));
  auto t = open(file("plain"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->path(), file("plain.dbf"));
  // An existing extension, in any case, is kept as it is and not doubled.
  EXPECT_EQ(table_file_name("a/b.DBF"), std::filesystem::path("a/b.DBF"));
}

// ---- Fields ----

TEST_F(DbfTest, FieldsRoundTripThroughTheFile) {
  std::filesystem::path p = file("t.dbf");
  // A null error pointer is accepted by create.
  ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
  {
    auto t = open(p);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->append_blank());
    EXPECT_EQ(t->recno(), 1);
    // Field names are matched ignoring case, and the bytes are stored as given with no code-page
    // conversion.
    EXPECT_TRUE(t->put("name", "Za\xBE\xA2\x88\x86"));  // CP852 bytes are kept as they are
    EXPECT_TRUE(t->put_number(2, -1234.5));
    EXPECT_TRUE(t->put("DAY", "20260105"));
    EXPECT_TRUE(t->put("Qty", "42"));
    ASSERT_TRUE(t->append_blank());
    EXPECT_TRUE(t->put(1, "second"));
  }
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 2);
  // C values are padded with blanks to the field width: 6 bytes + 4 blanks.
  EXPECT_EQ(t->get("NAME"), "Za\xBE\xA2\x88\x86    ");
  // N values are right-aligned with the field's 2 decimals: "-1234.50" is 8 characters, padded to
  // 10.
  EXPECT_EQ(t->get("amount"), "  -1234.50");
  EXPECT_DOUBLE_EQ(t->get_number(2), -1234.5);
  EXPECT_EQ(t->get_date(3), "20260105");
  EXPECT_EQ(t->get(4), "   42");
  // An unknown name, position 0 or a position past the last field all read as an empty string
  // rather than failing.
  EXPECT_EQ(t->get("NOSUCH"), "");
  EXPECT_EQ(t->get(0), "");
  EXPECT_EQ(t->get(5), "");
  t->skip();
  EXPECT_EQ(t->get(1), "second    ");
  EXPECT_EQ(t->get(2), std::string(10, ' '));
  // An all-blank numeric field reads as 0.
  EXPECT_EQ(t->get_number(2), 0);
  EXPECT_EQ(t->get_date(3), "        ");
  // get_date answers only for D fields.
  EXPECT_EQ(t->get_date(1), "");  // not a date field
}

TEST_F(DbfTest, PutFollowsTheFieldType) {
  struct Case {
    const char* field;
    std::string value;
    std::string stored;
    bool ok;
  };
  // Failures differ by type: a number that does not fit overwrites the field with '*' and returns
  // false, while a refused date leaves the old value in place.
  const Case cases[] = {
      {"NAME", "ABCDEFGHIJKLMN", "ABCDEFGHIJ", true},  // cut to width
      {"NAME", " x", " x        ", true},              // leading blanks kept
      {"AMOUNT", "12.5", "      12.5", true},          // right-aligned
      {"QTY", "  7 ", "    7", true},
      {"QTY", "", "     ", true},
      {"QTY", "123456", "*****", false},  // does not fit: overflow marks
      {"DAY", "20260105", "20260105", true},
      {"DAY", "", "        ", true},
      {"DAY", "2026-01-05", "19991231", false},  // refused, value kept
      {"DAY", "2026010", "19991231", false},
  };
  std::filesystem::path p = file("t.dbf");
  ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->append_blank());
  for (const Case& c : cases) {
    // DAY is reset before every case so the refused date cases can show that the previous value
    // survives.
    ASSERT_TRUE(t->put("DAY", "19991231"));
    EXPECT_EQ(t->put(c.field, c.value), c.ok) << c.field << " <- " << c.value;
    EXPECT_EQ(t->get(c.field), c.stored) << c.field << " <- " << c.value;
  }
  EXPECT_FALSE(t->put("NOSUCH", "x"));
  EXPECT_FALSE(t->put(9, "x"));
}

TEST_F(DbfTest, NumbersAreRoundedToTheDecimals) {
  struct Case {
    int pos;
    double value;
    std::string stored;
    bool ok;
  };
  // 1234567.891 fills all 10 characters as "1234567.89"; 12345678.0 would need 11, so it becomes
  // asterisks. -0.001 rounds to "0.00" without a minus sign.
  const Case cases[] = {
      {2, 12.5, "     12.50", true},
      {2, -3.256, "     -3.26", true},
      {2, 0.005, "      0.01", true},
      {2, -0.001, "      0.00", true},
      {2, 1234567.891, "1234567.89", true},
      {2, 12345678.0, "**********", false},
      {4, 42, "   42", true},
      {4, 41.5, "   42", true},
      {4, -9999, "-9999", true},
      {4, 100000, "*****", false},
  };
  std::filesystem::path p = file("t.dbf");
  ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->append_blank());
  for (const Case& c : cases) {
    EXPECT_EQ(t->put_number(c.pos, c.value), c.ok) << c.value;
    EXPECT_EQ(t->get(c.pos), c.stored) << c.value;
  }
  EXPECT_FALSE(t->put_number(1, 5));  // not a numeric field
  // NaN is refused.
  EXPECT_FALSE(t->put_number(2, std::nan("")));
  // Text stored through put is parsed by get_number with its leading blanks and plus sign.
  ASSERT_TRUE(t->put(2, "  +7.25"));
  EXPECT_DOUBLE_EQ(t->get_number(2), 7.25);
  ASSERT_TRUE(t->put(1, "3.5 kg"));
  // get_number also parses the leading number of a C field.
  EXPECT_DOUBLE_EQ(t->get_number(1), 3.5);  // leading number of any text
}

// ---- Navigation ----

TEST_F(DbfTest, EmptyTableIsAtEndAndBeginning) {
  std::filesystem::path p = file("t.dbf");
  ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 0);
  // With no records the position is 1 = reccount + 1, and eof and bof are both true.
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1);
  t->go_top();
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  // No movement leaves that position on an empty table.
  t->skip();
  t->skip(-1);
  t->go_bottom();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 1);
  // The record past the end reads as blanks, and put on it is refused.
  EXPECT_EQ(t->get(1), std::string(10, ' '));
  EXPECT_FALSE(t->put(1, "x"));
}

TEST_F(DbfTest, NavigationMovesAndStops) {
  auto t = open(make_table("t.dbf", {"one", "two", "three"}));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->recno(), 1);
  EXPECT_FALSE(t->eof());
  EXPECT_FALSE(t->bof());
  t->skip();
  EXPECT_EQ(t->get(1), "two       ");
  // From record 2, skipping 2 runs past record 3 and parks at reccount + 1 with eof set.
  t->skip(2);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 4);
  EXPECT_EQ(t->get(1), std::string(10, ' '));
  // Skipping forward at eof does not move.
  t->skip();
  EXPECT_EQ(t->recno(), 4);
  t->skip(-1);  // from the end: the last record
  EXPECT_EQ(t->recno(), 3);
  // A backward skip that runs past record 1 stops there and sets bof.
  t->skip(-5);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1);
  EXPECT_EQ(t->get(1), "one       ");
  // skip(0) clears bof without moving.
  t->skip(0);
  EXPECT_FALSE(t->bof());
  t->go_bottom();
  EXPECT_EQ(t->recno(), 3);
  t->go(2);
  EXPECT_EQ(t->get(1), "two       ");
  // Any go outside 1 to reccount moves to the end-of-file position 4.
  for (long out_of_range : {0L, -1L, 4L, 99L}) {
    t->go(out_of_range);
    EXPECT_TRUE(t->eof()) << out_of_range;
    EXPECT_EQ(t->recno(), 4) << out_of_range;
  }
}

TEST_F(DbfTest, DeletedRecordsArePassedOver) {
  std::filesystem::path p = make_table("t.dbf", {"r1", "r2", "r3", "r4"});
  mark_deleted(p, {1, 3});
  auto t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 4);
  // Open lands on the first live record, here 2, because record 1 is deleted.
  EXPECT_EQ(t->recno(), 2);
  t->skip();
  EXPECT_EQ(t->recno(), 4);
  t->skip();
  EXPECT_TRUE(t->eof());
  t->go_bottom();
  EXPECT_EQ(t->recno(), 4);
  t->skip(-1);
  EXPECT_EQ(t->recno(), 2);
  // Skipping back from the first live record sets bof and stays on record 2, not on the deleted
  // record 1.
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2);
  t->go(3);  // a direct go reaches a deleted record, and says so
  EXPECT_EQ(t->recno(), 3);
  EXPECT_TRUE(t->deleted());

  t.reset();
  // Now every record is deleted, so the table opens at eof and bof together and go_bottom finds
  // nothing.
  mark_deleted(p, {2, 4});
  t = open(p);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  t->go_bottom();
  EXPECT_TRUE(t->eof());
}

// ---- Appending ----

TEST_F(DbfTest, BufferedAppendsKeepTheFileReadable) {
  // 20000 records take 20000 * 34 = 680000 bytes.
  constexpr long kRecords = 20000;  // many times the append and read buffers
  std::filesystem::path p = file("big.dbf");
  ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
  // This date must appear in the header after commit as 127, 2, 3.
  Ymd later{2027, 2, 3};
  auto t = open(p, Mode::kExclusive, nullptr, later);
  ASSERT_NE(t, nullptr);
  for (long n = 1; n <= kRecords; ++n) {
    ASSERT_TRUE(t->append_blank());
    // n % 100000 keeps the number within QTY's 5 digits; with n at most 20000 it is n itself,
    // which the backward read checks.
    ASSERT_TRUE(t->put_number(4, static_cast<double>(n % 100000)));
    ASSERT_TRUE(t->put(1, "row" + std::to_string(n)));
    // Every 4999 appends the file is read from outside: the counted records must all be present,
    // with the end-of-file byte right after the last one, so records reach the disk before the
    // count that covers them.
    if (n % 4999 == 0) {
      // Whatever is on disk meanwhile is a complete table: the count never runs ahead.
      std::string b = read_bytes(p);
      uint32_t on_disk = u32_at(b, 4);
      EXPECT_LE(kHeaderLength + on_disk * kRecordLength + 1, b.size()) << n;
      EXPECT_EQ(b[kHeaderLength + on_disk * kRecordLength], 0x1A) << n;
      EXPECT_GT(on_disk, 0u);
    }
  }
  EXPECT_EQ(t->reccount(), kRecords);
  ASSERT_TRUE(t->commit());
  std::string b = read_bytes(p);
  EXPECT_EQ(u32_at(b, 4), static_cast<uint32_t>(kRecords));
  // 161 + 20000 * 34 + 1 = 680162 bytes.
  EXPECT_EQ(b.size(), kHeaderLength + kRecords * kRecordLength + 1);
  EXPECT_EQ(b.back(), 0x1A);
  EXPECT_EQ(static_cast<uint8_t>(b[1]), 127);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[3], 3);

  // Navigation alone brings the count on disk up to date as well.
  ASSERT_TRUE(t->append_blank());
  ASSERT_TRUE(t->put(1, "extra"));
  t->go_top();
  EXPECT_EQ(u32_at(read_bytes(p), 4), static_cast<uint32_t>(kRecords + 1));

  // Sequential reading forward and backward across the read-ahead windows.
  long n = 0;
  // The forward pass checks that recno runs 1, 2, 3 without gaps; the last record holds "extra"
  // and is not checked by name.
  for (t->go_top(); !t->eof(); t->skip()) {
    ++n;
    ASSERT_EQ(t->recno(), n);
    std::string name = "row" + std::to_string(n);
    if (n <= kRecords) {
      ASSERT_EQ(t->get(1), name + std::string(10 - name.size(), ' '));
    }
  }
  EXPECT_EQ(n, kRecords + 1);
  // The backward pass counts down to 0, so it visits every record exactly once.
  for (t->go_bottom(); !t->bof(); t->skip(-1)) {
    ASSERT_EQ(t->recno(), n);
    if (n <= kRecords) {
      ASSERT_EQ(t->get_number(4), static_cast<double>(n));
    }
    --n;
  }
  EXPECT_EQ(n, 0);
}

TEST_F(DbfTest, AppendRecordStoresWholeRecordsInBothModes) {
  // NAME, AMOUNT, DAY, QTY as the record holds them, without the deletion flag.
  const auto fields = [](long n) {
    // 10 + 10 + 8 + 5 = 33 bytes, the record length without the flag byte. For n = 7: "r7" and 8
    // blanks, "      1.50", "20261211", then "    7".
    std::string name = "r" + std::to_string(n), qty = std::to_string(n % 100000);
    return name + std::string(10 - name.size(), ' ') + "      1.50" + "20261211" +
           std::string(5 - qty.size(), ' ') + qty;
  };
  for (Mode mode : {Mode::kExclusive, Mode::kShared}) {
    std::filesystem::path p = file(mode == Mode::kShared ? "shared.dbf" : "exclusive.dbf");
    ASSERT_TRUE(Table::create(p, kFields, kToday, nullptr));
    constexpr long kRecords = 5000;  // several times the append buffer
    {
      auto t = open(p, mode);
      ASSERT_NE(t, nullptr);
      // A record of the wrong length is refused and nothing is appended.
      EXPECT_FALSE(t->append_record("too short"));
      EXPECT_EQ(t->reccount(), 0);
      // Shared mode appends 3 records, exclusive mode 5000.
      for (long n = 1; n <= (mode == Mode::kShared ? 3 : kRecords); ++n) {
        ASSERT_TRUE(t->append_record(fields(n))) << t->last_error();
        ASSERT_EQ(t->recno(), n);
        ASSERT_EQ(t->get(1), fields(n).substr(0, 10));  // the new record is current
        // In both modes the appended record is locked afterwards, so it can be changed at once.
        ASSERT_EQ(t->is_locked(), true);
      }
      // Changed after the append, like any record.
      ASSERT_TRUE(t->put("NAME", "changed"));
      ASSERT_TRUE(t->commit()) << t->last_error();
    }
    auto t = open(p);
    ASSERT_NE(t, nullptr);
    const long count = mode == Mode::kShared ? 3 : kRecords;
    ASSERT_EQ(t->reccount(), count);
    // Spot checks at both ends and the middle; the last record is checked on its own below because
    // its name was changed.
    for (long n : {1L, 2L, count / 2, count - 1}) {
      t->go(n);
      EXPECT_EQ(t->get(1), fields(n).substr(0, 10)) << n;
      EXPECT_EQ(t->get_number(4), static_cast<double>(n)) << n;
      EXPECT_EQ(t->get_date(3), "20261211");
      EXPECT_FALSE(t->deleted());
    }
    t->go(count);
    EXPECT_EQ(t->get(1), "changed   ");
  }
}

TEST_F(DbfTest, ChangesToEarlierRecordsReachTheFile) {
  std::filesystem::path p = make_table("t.dbf", {"a", "b", "c"});
  {
    auto t = open(p);
    ASSERT_NE(t, nullptr);
    t->go(2);
    ASSERT_TRUE(t->put(1, "changed"));
    // Record 2 was changed after being read, so skipping onto it must return the new name, not an
    // older cached copy.
    t->go(1);  // read-ahead window covers record 2: it must see the change
    t->skip();
    EXPECT_EQ(t->get(1), "changed   ");
    t->go(3);
    ASSERT_TRUE(t->put(1, "last"));
  }  // closing writes the pending change
  auto t = open(p);
  t->go(3);
  EXPECT_EQ(t->get(1), "last      ");
}

TEST_F(DbfTest, SharedAppendsWriteTheCountAtOnce) {
  std::filesystem::path p = make_table("t.dbf", {"a"});
  auto t = open(p, Mode::kShared);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mode(), Mode::kShared);
  // Shared mode allows changes only to a locked record; the message says "not locked".
  EXPECT_FALSE(t->put(1, "x"));  // not locked
  EXPECT_NE(t->last_error().find("not locked"), std::string::npos) << t->last_error();
  ASSERT_TRUE(t->append_blank());
  EXPECT_EQ(t->recno(), 2);
  EXPECT_TRUE(t->is_locked());
  // A shared append writes the count and the end-of-file byte at once: 161 + 2 * 34 + 1 = 230
  // bytes.
  std::string b = read_bytes(p);
  EXPECT_EQ(u32_at(b, 4), 2u);
  EXPECT_EQ(b.size(), kHeaderLength + 2 * kRecordLength + 1);
  EXPECT_EQ(b.back(), 0x1A);
  ASSERT_TRUE(t->put(1, "new"));
  t->unlock();  // the change is written before the lock goes
  // Record 2 starts at 161 + 34 = 195 and its flag takes one byte, so NAME begins at 196.
  EXPECT_EQ(read_bytes(p).substr(kHeaderLength + kRecordLength + 1, 3), "new");
  EXPECT_FALSE(t->is_locked());
  EXPECT_FALSE(t->put(1, "y"));
  ASSERT_TRUE(t->lock_record());
  EXPECT_TRUE(t->put(1, "y"));
  // reccount + 1 is the end-of-file position, where there is no record to lock.
  t->go(t->reccount() + 1);
  EXPECT_FALSE(t->lock_record());  // no record at end of file
}

TEST_F(DbfTest, SharedTableSeesRecordsAppendedByAnotherOpen) {
  std::filesystem::path p = make_table("t.dbf", {"a"});
  auto reader = open(p, Mode::kShared);
  auto writer = open(p, Mode::kShared);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->append_blank());
  ASSERT_TRUE(writer->put(1, "from other"));
  writer->unlock();
  // The reader learned of the new record only when skipping past its last known one; reccount then
  // says 2.
  reader->skip();  // past the last record it knew: the count is read again
  EXPECT_FALSE(reader->eof());
  EXPECT_EQ(reader->get(1), "from other");
  EXPECT_EQ(reader->reccount(), 2);
  // The record lock of one open keeps the other out.
  ASSERT_TRUE(writer->lock_record());
  // Two opens inside the same process also refuse each other's record locks.
  EXPECT_FALSE(reader->lock_record());
  writer->unlock();
  EXPECT_TRUE(reader->lock_record());
}

TEST_F(DbfTest, ExclusiveLocksAlwaysSucceed) {
  auto t = open(make_table("t.dbf", {"a"}));
  ASSERT_NE(t, nullptr);
  // In exclusive mode lock_record returns true.
  EXPECT_TRUE(t->lock_record());
  EXPECT_TRUE(t->is_locked());
  t->unlock();
  // Exclusive mode does not need a lock for put, even after unlock.
  EXPECT_TRUE(t->put(1, "still"));
}

// ---- Damaged and foreign files ----

TEST_F(DbfTest, OpenToleratesSizeAndCountDisagreeing) {
  std::filesystem::path p = make_table("t.dbf", {"r1", "r2", "r3"});
  const std::string good = read_bytes(p);
  struct Case {
    const char* what;
    std::string bytes;
    long records;
  };
  std::string count_ahead = good;
  set_u32(count_ahead, 4, 7);
  // 161 + 2 * 34 + 10 = 239 bytes: records 1 and 2 are complete and record 3 is cut.
  std::string cut_mid_record = good.substr(0, kHeaderLength + 2 * kRecordLength + 10);
  std::string no_eof_byte = good.substr(0, good.size() - 1);
  std::string junk_after = good + std::string(100, 'x');
  std::string count_behind = good;
  set_u32(count_behind, 4, 2);
  std::string header_only = good.substr(0, kHeaderLength);
  // The count used is the smaller of the header count and the complete records on disk: 7 over 3
  // records gives 3, a count of 2 over 3 records gives 2. A missing end-of-file byte or trailing
  // junk does not change it.
  const Case cases[] = {
      {"count ahead of records", count_ahead, 3}, {"cut inside record 3", cut_mid_record, 2},
      {"no end-of-file byte", no_eof_byte, 3},    {"junk after the end", junk_after, 3},
      {"count behind records", count_behind, 2},  {"header only", header_only, 0},
  };
  for (const Case& c : cases) {
    write_bytes(p, c.bytes);
    OpenStatus status;
    auto t = open(p, Mode::kShared, &status);
    ASSERT_NE(t, nullptr) << c.what << ": " << last_open_error_;
    EXPECT_EQ(status, OpenStatus::kOk);
    EXPECT_EQ(t->reccount(), c.records) << c.what;
    long seen = 0;
    for (t->go_top(); !t->eof(); t->skip()) {
      ++seen;
      // Each name is "r" and its number, padded to 10 with 8 blanks.
      EXPECT_EQ(t->get(1), "r" + std::to_string(seen) + "        ") << c.what;
    }
    EXPECT_EQ(seen, c.records) << c.what;
  }
}

TEST_F(DbfTest, AppendAfterACrashContinuesWhereTheRecordsEnd) {
  std::filesystem::path p = make_table("t.dbf", {"r1", "r2", "r3"});
  std::string b = read_bytes(p);
  // 161 + 2 * 34 + 10 bytes: the third record breaks off after 10 of its 34 bytes.
  b = b.substr(0, kHeaderLength + 2 * kRecordLength + 10);  // third record half written
  write_bytes(p, b);
  for (Mode mode : {Mode::kExclusive, Mode::kShared}) {
    auto t = open(p, mode);
    ASSERT_NE(t, nullptr);
    long before = t->reccount();
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->put(1, "again"));
    ASSERT_TRUE(t->commit());
    t.reset();
    b = read_bytes(p);
    EXPECT_EQ(u32_at(b, 4), static_cast<uint32_t>(before + 1));
    // The new record starts right after the last complete one, overwriting the partial bytes; the
    // blank before "again" is its deletion flag.
    EXPECT_EQ(b.substr(kHeaderLength + before * kRecordLength, 6), " again");
    // The end-of-file byte follows the new record directly, so nothing of the partial record
    // remains after it.
    EXPECT_EQ(b[kHeaderLength + (before + 1) * kRecordLength], 0x1A);
  }
}

TEST_F(DbfTest, OpenRefusesCorruptHeaders) {
  std::filesystem::path p = make_table("t.dbf", {"r1"});
  const std::string good = read_bytes(p);
  auto patched = [&](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  auto with_u16 = [&](size_t at, uint32_t value) {
    std::string b = good;
    set_u16(b, at, value);
    return b;
  };
  // A header and a terminator with the header length set to 33, so that only the missing fields
  // are wrong.
  std::string no_fields = good.substr(0, 32) + "\x0D";
  set_u16(no_fields, 8, 33);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Each case must fail as kCorrupt, with the file name and a word naming the fault in the
  // message.
  const Case cases[] = {
      {"empty file", "", "truncated"},
      {"20 bytes", good.substr(0, 20), "truncated"},
      {"dBase IV memo version", patched(0, static_cast<char>(0x8B)), "version"},
      {"FoxPro version", patched(0, 0x30), "version"},
      {"record length too long", with_u16(10, kRecordLength + 1), "record length"},
      {"record length too short", with_u16(10, kRecordLength - 1), "record length"},
      {"header length one field more", with_u16(8, kHeaderLength + 32), "header length"},
      {"header length one field less", with_u16(8, kHeaderLength - 32), "terminator"},
      {"header length zero", with_u16(8, 0), "header length"},
      {"no fields", no_fields, "no fields"},
      {"header cut inside descriptors", good.substr(0, 80), "truncated"},
      {"memo field type", patched(32 + 11, 'M'), "type"},
      {"field length zero", patched(32 + 16, 0), "length"},
      {"no terminator", patched(kHeaderLength - 1, ' '), "terminator"},
  };
  for (const Case& c : cases) {
    write_bytes(p, c.bytes);
    OpenStatus status = OpenStatus::kOk;
    EXPECT_EQ(open(p, Mode::kExclusive, &status), nullptr) << c.what;
    EXPECT_EQ(status, OpenStatus::kCorrupt) << c.what;
    EXPECT_NE(last_open_error_.find("t.dbf"), std::string::npos) << c.what;
    EXPECT_NE(last_open_error_.find(c.message), std::string::npos)
        << c.what << ": " << last_open_error_;
  }
}

TEST_F(DbfTest, OpenReportsMissingFilesAndFolders) {
  OpenStatus status = OpenStatus::kOk;
  EXPECT_EQ(open(file("none.dbf"), Mode::kShared, &status), nullptr);
  // A missing file gives kMissing, distinct from the other failures.
  EXPECT_EQ(status, OpenStatus::kMissing);
  EXPECT_NE(last_open_error_.find("none.dbf"), std::string::npos);

  std::filesystem::create_directory(file("folder.dbf"));
  EXPECT_EQ(open(file("folder.dbf"), Mode::kShared, &status), nullptr);
  // A folder with a table's name gives kIoError.
  EXPECT_EQ(status, OpenStatus::kIoError);
}

#if !defined(_WIN32)  // POSIX permissions
TEST_F(DbfTest, OpenReportsUnreadableFiles) {
  OpenStatus status = OpenStatus::kOk;
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  std::filesystem::path p = make_table("ro.dbf", {"a"});
  // Read-only permissions make even a shared open fail, so open asks for write access.
  chmod(p.c_str(), 0444);
  EXPECT_EQ(open(p, Mode::kShared, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kIoError);
  EXPECT_FALSE(last_open_error_.empty());
}
#endif

TEST_F(DbfTest, GarbageNeverCrashes) {
  std::filesystem::path p = make_table("t.dbf", {"r1", "r2"});
  const std::string good = read_bytes(p);
  // A fixed seed makes the same 400 rounds run every time, so a failing round can be repeated.
  std::mt19937 random(20260105);
  for (int round = 0; round < 400; ++round) {
    std::string b;
    if (round % 2 == 0) {  // a valid table with a few bytes of its header changed
      b = good;
      // The index is below 162, so only header bytes or the end-of-file byte change.
      for (int k = 0; k < 3; ++k) b[random() % (kHeaderLength + 1)] = static_cast<char>(random());
    } else {  // pure noise that begins like a table
      // Up to 399 random bytes, starting with the same version byte that create writes.
      b.resize(random() % 400);
      for (char& c : b) c = static_cast<char>(random());
      if (!b.empty()) b[0] = 0x03;
    }
    write_bytes(p, b);
    OpenStatus status;
    // Rounds alternate in pairs: 0 and 1 exclusive, 2 and 3 shared.
    auto t = open(p, round % 4 < 2 ? Mode::kExclusive : Mode::kShared, &status);
    // A refused file must carry a status other than kOk and a message.
    if (!t) {
      EXPECT_NE(status, OpenStatus::kOk);
      EXPECT_FALSE(last_open_error_.empty());
      continue;
    }
    for (t->go_top(); !t->eof(); t->skip()) {
      for (int f = 1; f <= t->field_count(); ++f) {
        t->get(f);
        t->get_number(f);
      }
    }
    // Whatever opened must also accept an append and a commit.
    ASSERT_TRUE(t->append_blank()) << t->last_error();
    EXPECT_TRUE(t->commit());
  }
}

#if !defined(_WIN32)  // fork and a file size limit
// A full disk (here: a file size limit) makes writes fail; the failure is reported by commit,
// nothing is thrown, and what reached the file is still a readable table.
TEST_F(DbfTest, WriteFailuresAreReportedAndLeaveAReadableTable) {
  for (Mode mode : {Mode::kExclusive, Mode::kShared}) {
    std::filesystem::path p = make_table(mode == Mode::kShared ? "s.dbf" : "x.dbf", {"a"});
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // only the child gets the limit
      // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
      // process.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {400000, 400000};  // a few append buffers
      // About (400000 - 161) / 34, close to 11759 records, fit under the limit, well below the
      // 20000 attempts.
      setrlimit(RLIMIT_FSIZE, &limit);
      OpenStatus status;
      std::string error;
      auto t = Table::open(p, mode, kToday, &status, &error);
      // Each exit code names the step that went wrong, and the parent expects 0.
      if (!t) _exit(10);
      bool append_failed = false;
      for (int i = 0; i < 20000 && !append_failed; ++i) {
        append_failed = !t->append_blank();
        if (!append_failed) t->put(1, "filler");
        // In shared mode each append locks the new record, which is released here before the next
        // one.
        t->unlock();
      }
      if (!append_failed) _exit(11);  // in both modes a write that fails stops the appends
      if (t->commit()) _exit(12);
      if (t->last_error().empty()) _exit(13);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string b = read_bytes(p);
    uint32_t count = u32_at(b, 4);
    // The parent checks the file left behind: more than one record counted, every counted record
    // backed by bytes, and a reopen that agrees.
    EXPECT_GT(count, 1u);
    EXPECT_LE(kHeaderLength + count * kRecordLength, b.size());
    auto t = open(p);
    ASSERT_NE(t, nullptr) << last_open_error_;
    EXPECT_EQ(t->reccount(), static_cast<long>(count));
  }
}
#endif

// Records stop before the lock bytes at 1 000 000 000 (Windows locks are mandatory): an
// append that would reach them fails as "full" and the table stays as it was. A sparse file
// stands for the big table.
TEST_F(DbfTest, ATableStopsGrowingBeforeTheLockBytes) {
  // (1000000000 - 161 - 1) / 34 = 29411759 records fit: they end at byte 999999967, and the
  // end-of-file byte ends at 999999968.
  const uint64_t room = (1'000'000'000 - kHeaderLength - 1) / kRecordLength;  // records that fit
  // The table starts one record short of the limit, at 29411758.
  const uint32_t count = static_cast<uint32_t>(room - 1);
  for (Mode mode : {Mode::kExclusive, Mode::kShared}) {
    SCOPED_TRACE(mode == Mode::kShared ? "shared" : "exclusive");
    std::filesystem::path p = make_table(mode == Mode::kShared ? "s.dbf" : "x.dbf", {"a"});
    {
      std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
      // The count is written straight into the header at offset 4, low byte first.
      const char le[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                          static_cast<char>((count >> 16) & 0xFF),
                          static_cast<char>((count >> 24) & 0xFF)};
      f.seekp(4);
      f.write(le, 4);
    }
    // Extending the file fills the new records with zero bytes, which the file system can keep
    // sparse.
    std::filesystem::resize_file(p, kHeaderLength + uint64_t{count} * kRecordLength + 1);
    auto t = open(p, mode);
    ASSERT_NE(t, nullptr) << last_open_error_;
    EXPECT_EQ(t->reccount(), static_cast<long>(count));
    // Record 29411759 still fits.
    EXPECT_TRUE(t->append_blank()) << t->last_error();  // the last record that fits
    t->unlock();
    // One more record would end at 1000000001, past the lock bytes.
    EXPECT_FALSE(t->append_blank());
    EXPECT_NE(t->last_error().find("full"), std::string::npos) << t->last_error();
    // The refused append left nothing pending that commit could fail on.
    EXPECT_TRUE(t->commit()) << t->last_error();
    t.reset();
    t = open(p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->reccount(), static_cast<long>(room));
    t.reset();
    // The file of about 1 GB is removed before the other mode runs.
    std::filesystem::remove(p);
  }
}

// ---- Copying ----

TEST_F(DbfTest, CopyTakesEveryLiveRecordAndKeepsThePosition) {
  std::filesystem::path p = make_table("src.dbf", {"r1", "r2", "r3", "r4", "r5"});
  mark_deleted(p, {2});
  auto t = open(p, Mode::kShared);
  ASSERT_NE(t, nullptr);
  t->go(4);
  std::string error;
  // Copying uses the table's own reads, so it must restore the position, here record 4,
  // afterwards.
  ASSERT_TRUE(t->copy_to(file("copy"), kToday, &error)) << error;
  EXPECT_EQ(t->recno(), 4);
  EXPECT_EQ(t->get(1), "r4        ");

  auto c = open(file("copy.dbf"));
  ASSERT_NE(c, nullptr) << last_open_error_;
  EXPECT_EQ(c->fields(), t->fields());
  // Five records less the deleted record 2.
  EXPECT_EQ(c->reccount(), 4);
  std::vector<std::string> names;
  // NAME followed by QTY, for example "r1" and 8 blanks then "    1"; the numbers show records 1,
  // 3, 4 and 5 were kept.
  for (c->go_top(); !c->eof(); c->skip()) names.push_back(c->get(1) + c->get(4));
  EXPECT_EQ(names, (std::vector<std::string>{"r1            1", "r3            3",
                                             "r4            4", "r5            5"}));
  c.reset();
  EXPECT_EQ(read_bytes(file("copy.dbf")).size(), kHeaderLength + 4 * kRecordLength + 1);

  // A failed copy also leaves the position where it was.
  EXPECT_FALSE(t->copy_to(file("nofolder/copy"), kToday, &error));
  EXPECT_NE(error.find("nofolder"), std::string::npos);
  EXPECT_EQ(t->recno(), 4);
  // Copying onto the table's own file is refused, and its 5 records are still there.
  EXPECT_FALSE(t->copy_to(p, kToday, &error));  // onto itself: refused, table intact
  EXPECT_EQ(t->reccount(), 5);
}

TEST_F(DbfTest, CommitStampsTheHeaderDate) {
  std::filesystem::path p = make_table("t.dbf", {"a"});
  auto t = open(p, Mode::kExclusive, nullptr, Ymd{2030, 12, 31});
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->commit());
  // A commit with nothing changed writes nothing, so the creation year 126 stays.
  EXPECT_EQ(static_cast<uint8_t>(read_bytes(p)[1]), 126);  // nothing changed, nothing written
  ASSERT_TRUE(t->put(1, "b"));
  ASSERT_TRUE(t->commit());
  std::string b = read_bytes(p);
  // After a change, commit stamps the open's date: 2030 - 1900 = 130, then 12 and 31.
  EXPECT_EQ(static_cast<uint8_t>(b[1]), 130);
  EXPECT_EQ(b[2], 12);
  EXPECT_EQ(b[3], 31);
  EXPECT_EQ(u32_at(b, 4), 1u);
}

// ---- Table slots ----

class WorkareasTest : public DbfTest {
 protected:
  // Workareas takes a function that supplies today's date; here it always returns kToday.
  Workareas areas_{[] { return kToday; }};
};

TEST_F(WorkareasTest, SlotsHoldTablesUnderAliases) {
  // Slot 1 is selected at first and is empty.
  EXPECT_EQ(areas_.selected(), 1);
  EXPECT_FALSE(areas_.used());
  EXPECT_EQ(areas_.alias(), "");
  EXPECT_EQ(areas_.current(), nullptr);
  std::filesystem::path a = make_table("aa01.dbf", {"x"});
  std::filesystem::path f = make_table("firma.dbf", {"y", "z"});

  areas_.select(50);
  ASSERT_TRUE(areas_.use(a, "aa", Mode::kExclusive)) << areas_.last_error();
  EXPECT_TRUE(areas_.used());
  // Aliases are stored uppercased and looked up ignoring case.
  EXPECT_EQ(areas_.alias(), "AA");
  ASSERT_NE(areas_.current(), nullptr);
  EXPECT_EQ(areas_.by_alias("Aa"), areas_.current());
  EXPECT_EQ(areas_.slot(50), areas_.current());
  EXPECT_EQ(areas_.slot_of_alias("aa"), 50);

  areas_.select(1);
  EXPECT_FALSE(areas_.used());
  ASSERT_TRUE(areas_.use(f, "", Mode::kShared));  // no alias: the file's name
  EXPECT_EQ(areas_.alias(), "FIRMA");
  EXPECT_EQ(areas_.current()->reccount(), 2);
  EXPECT_EQ(areas_.by_alias("aa")->get(1), "x         ");
  EXPECT_EQ(areas_.by_alias("nosuch"), nullptr);
  // An unknown alias gives slot 0, which select ignores, so 0 never names an open slot.
  EXPECT_EQ(areas_.slot_of_alias("nosuch"), 0);
  EXPECT_EQ(areas_.slot(2), nullptr);

  areas_.select(0);  // not a slot: ignored
  EXPECT_EQ(areas_.selected(), 1);

  // Another alias in a slot replaces (and closes) what was there.
  areas_.select(50);
  ASSERT_TRUE(areas_.use(f, "other", Mode::kShared));
  // The old alias is gone with the table it named.
  EXPECT_EQ(areas_.slot_of_alias("aa"), 0);
  // An exclusive open succeeds only when no other open of the file remains.
  EXPECT_NE(open(a, Mode::kExclusive), nullptr) << "the first table was not closed";
}

TEST_F(WorkareasTest, FailedOpensLeaveTheSlotEmptyAndSetTheFlag) {
  std::filesystem::path a = make_table("a.dbf", {"x"});
  std::filesystem::path b = make_table("b.dbf", {"x"});
  ASSERT_TRUE(areas_.use(a, "a", Mode::kExclusive));

  EXPECT_FALSE(areas_.use(file("missing"), "m", Mode::kShared));
  EXPECT_TRUE(areas_.net_err());
  // The failed open also emptied slot 1: the table it held is no longer in use.
  EXPECT_FALSE(areas_.used());
  EXPECT_NE(areas_.last_error().find("missing"), std::string::npos);

  // The emptied slot takes a table again.
  ASSERT_TRUE(areas_.use(a, "a", Mode::kShared));
  EXPECT_FALSE(areas_.net_err());  // each open clears the flag

  auto holder = open(b, Mode::kExclusive);  // held by "another program"
  ASSERT_NE(holder, nullptr);
  areas_.select(2);
  EXPECT_FALSE(areas_.use(b, "b", Mode::kShared));
  EXPECT_TRUE(areas_.net_err());
  EXPECT_FALSE(areas_.used());
  // A file held exclusively by another open makes use fail with "in use" in the message.
  EXPECT_NE(areas_.last_error().find("in use"), std::string::npos) << areas_.last_error();
  holder.reset();
  EXPECT_TRUE(areas_.use(b, "b", Mode::kShared));

  areas_.select(3);
  // "A" matches the alias "a" of slot 1 regardless of case, and the message names that slot.
  EXPECT_FALSE(areas_.use(b, "A", Mode::kShared));  // alias taken by slot 1
  EXPECT_TRUE(areas_.net_err());
  EXPECT_NE(areas_.last_error().find("slot 1"), std::string::npos) << areas_.last_error();
}

TEST_F(WorkareasTest, AppendSetsTheFlag) {
  // With no table in the slot, append fails and sets the flag.
  EXPECT_FALSE(areas_.append_blank());  // nothing open
  EXPECT_TRUE(areas_.net_err());
  // A table with no rows, so the first append becomes record 1.
  ASSERT_TRUE(areas_.use(make_table("a.dbf", {}), "a", Mode::kShared));
  ASSERT_TRUE(areas_.append_blank());
  EXPECT_FALSE(areas_.net_err());
  EXPECT_EQ(areas_.current()->recno(), 1);
  EXPECT_TRUE(areas_.current()->is_locked());
}

TEST_F(WorkareasTest, AppendRecordSetsTheFlag) {
  // 33 bytes matches the record length without the flag byte, yet it fails because no table is
  // open.
  EXPECT_FALSE(areas_.append_record(std::string(33, ' ')));  // nothing open
  EXPECT_TRUE(areas_.net_err());
  ASSERT_TRUE(areas_.use(make_table("a.dbf", {}), "a", Mode::kExclusive));
  // A wrong length is refused and also sets the flag.
  EXPECT_FALSE(areas_.append_record("short"));
  EXPECT_TRUE(areas_.net_err());
  ASSERT_TRUE(areas_.append_record(std::string(33, 'x')));
  EXPECT_FALSE(areas_.net_err());
  EXPECT_EQ(areas_.current()->get(1), std::string(10, 'x'));
}

TEST_F(WorkareasTest, StructureTableIsLeftOpenShared) {
  areas_.select(88);
  // The structure table is created and opened in the selected slot, under the file's name as
  // alias.
  ASSERT_TRUE(areas_.create_structure(file("strukt01"))) << areas_.last_error();
  ASSERT_TRUE(areas_.used());
  EXPECT_EQ(areas_.alias(), "STRUKT01");
  EXPECT_EQ(areas_.current()->mode(), Mode::kShared);
  EXPECT_EQ(areas_.current()->reccount(), 0);
  // Four fields that describe fields: name, type, length and decimals.
  std::vector<FieldDef> expected = {{"FIELD_NAME", 'C', 10, 0},
                                    {"FIELD_TYPE", 'C', 1, 0},
                                    {"FIELD_LEN", 'N', 3, 0},
                                    {"FIELD_DEC", 'N', 3, 0}};
  EXPECT_EQ(areas_.current()->fields(), expected);
  EXPECT_FALSE(areas_.create_structure(file("nofolder/strukt02")));
  EXPECT_TRUE(areas_.net_err());
  // A failed create leaves the selected slot empty.
  EXPECT_FALSE(areas_.used());
}

TEST_F(WorkareasTest, FreeSlotsCloseAndCommit) {
  std::filesystem::path p = make_table("s.dbf", {});
  // The lowest empty slot in the range, or 0 when every slot in it is in use.
  EXPECT_EQ(areas_.first_free_slot(88, 98), 88);
  for (int n = 88; n <= 98; ++n) {
    areas_.select(n);
    // One file is opened shared in all 11 slots, each under its own alias.
    ASSERT_TRUE(areas_.use(p, "s" + std::to_string(n), Mode::kShared));
    EXPECT_EQ(areas_.first_free_slot(88, 98), n == 98 ? 0 : n + 1);
  }
  areas_.select(90);
  areas_.close();
  EXPECT_FALSE(areas_.used());
  // Closing slot 90 makes it the first free slot again.
  EXPECT_EQ(areas_.first_free_slot(88, 98), 90);

  areas_.select(1);
  std::filesystem::path w = make_table("w.dbf", {});
  ASSERT_TRUE(areas_.use(w, "w", Mode::kExclusive));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(areas_.append_blank());
    ASSERT_TRUE(areas_.current()->put(1, "n" + std::to_string(i)));
  }
  EXPECT_TRUE(areas_.commit_all());
  // commit_all wrote the header count of the exclusive table.
  EXPECT_EQ(u32_at(read_bytes(w), 4), 3u);
  areas_.close_all();
  // close_all empties every slot, and the exclusive open below shows the file was released.
  for (int n : {1, 88, 98}) EXPECT_EQ(areas_.slot(n), nullptr);
  EXPECT_NE(open(w, Mode::kExclusive), nullptr);
}

}  // namespace
}  // namespace platform::dbf
