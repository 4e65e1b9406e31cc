// Probable mistakes of a merge, found from fixed-size digests while the marked files are read:
// the same file marked twice (under two names), sales rows that stand in two marked files, and
// marked files of different periods (the document takes the period of the last file read).
// No row is kept: each file leaves a 128-bit content digest and its period, each sales row a
// 64-bit key in a hash table (about 40 bytes a row on 64-bit Linux).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace app {

struct ContentDigest {
  uint64_t a = 0, b = 0;
  uint64_t size = 0;
  bool operator==(const ContentDigest&) const = default;
};

// Two independent 64-bit hashes of every byte of a file, and its size; false when it cannot
// be read.
bool digest_file(const std::filesystem::path& path, ContentDigest* digest);

// The first DataOd and DataDo values (any prefix) within the first 64 KB of a file, where the
// header of a JPK_VAT file stands; empty when not found.
std::pair<std::string, std::string> file_period(const std::filesystem::path& path);

class MergeChecks {
 public:
  // A marked file, in reading order: `name` as the user knows it, `path` on disk. Takes its
  // content digest and period. False when it cannot be read; it then joins no content check.
  bool add_file(std::string_view name, const std::filesystem::path& path);
  // The same from values already known.
  void add_file(std::string_view name, const ContentDigest& digest, std::string_view from,
                std::string_view to);
  // One sales row of the file added last; blanks around the values do not count. A row
  // without a document number is not compared.
  void add_row(std::string_view document_number, std::string_view nip, std::string_view issue_date);

  // The probable mistakes, one line each (ASCII, Polish without diacritics); empty when none:
  //   "Ten sam plik 2 razy: A.XML, B.XML"
  //   "Te same wiersze w A.XML i B.XML: 3"
  //   "Rozne okresy plikow: 2"
  //   "  2016-07-01 - 2016-07-31: A.XML"
  //   "  2016-08-01 - 2016-08-31: B.XML"
  //   "Dokument dostanie okres z B.XML"
  std::vector<std::string> findings() const;

  size_t files() const { return files_.size(); }

 private:
  struct File {
    std::string name;
    bool readable = false;
    ContentDigest digest;
    std::string from, to;
  };
  std::vector<File> files_;
  // One 64-bit key per sales row: the row's digest in the high bits, the file's number in
  // the low ones; 8 bytes a row, sorted only when the findings are asked for.
  static constexpr uint64_t kMaxRowFiles = 4096;
  std::map<std::pair<uint32_t, uint32_t>, long> shared_rows() const;  // (earlier, later) -> rows
  mutable std::deque<uint64_t> rows_;  // grows in blocks: no doubling copies
  mutable bool sorted_ = true;
};

// Records first..last of the merge work table (NR_DOK, NIP, DATA) as sales rows of the file
// added last: called after the line reader has read that file, with the record count before
// and after. Leaves the table's position as it was.
void add_work_table_rows(MergeChecks& checks, platform::Runtime& rt, long first, long last);

}  // namespace app
