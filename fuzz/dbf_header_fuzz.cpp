// The dBase III header decoder on arbitrary bytes: it either refuses them with a message or
// gives a layout whose offsets add up, that encodes back to a header it reads the same way.
// Then the bytes are opened as a table file and every record of every field is read, which
// takes the decoded layout through record addressing and field access.
// fuzz-sources: platform/dbf/*.cpp platform/posix/os_file_posix.cpp platform/text.cpp
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "platform/dbf/header.h"
#include "platform/dbf/table.h"

namespace dbf = platform::dbf;

namespace {

using fuzz_support::check;
using fuzz_support::Scratch;

void round_trip(const dbf::Layout& layout) {
  check(!layout.fields.empty(), "a layout without fields was accepted");
  check(layout.offsets.size() == layout.fields.size(), "one offset per field");
  uint32_t at = 1;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    check(layout.offsets[i] == static_cast<int>(at), "offsets follow the field lengths");
    check(layout.fields[i].length > 0, "no field of length 0");
    at += static_cast<uint32_t>(layout.fields[i].length);
  }
  check(at == layout.record_length, "record length is the flag plus the fields");

  dbf::Layout again_layout = dbf::make_layout(layout.fields);
  again_layout.record_count = layout.record_count;
  const std::string bytes = dbf::encode_header(again_layout, {2026, 12, 9});
  dbf::Layout again;
  std::string error;
  check(dbf::parse_header(bytes, &again, &error), "an encoded header reads back");
  check(again.fields == layout.fields, "fields survive encoding");
  check(again.offsets == layout.offsets, "offsets survive encoding");
  check(again.record_length == layout.record_length, "record length survives encoding");
  check(again.record_count == layout.record_count, "record count survives encoding");
}

const std::filesystem::path& table_file() {
  static const Scratch scratch;
  static const std::filesystem::path path = scratch.folder / "fuzz.dbf";
  return path;
}

void read_table(std::string_view data) {
  const std::filesystem::path& path = table_file();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  dbf::OpenStatus status;
  std::string error;
  auto table = dbf::Table::open(path, dbf::Mode::kShared, {2026, 12, 9}, &status, &error);
  if (!table) return;
  check(status == dbf::OpenStatus::kOk, "an opened table says so");
  // Records are capped so that a header claiming millions of them stays quick.
  long seen = 0;
  for (table->go_top(); !table->eof() && seen < 64; table->skip(), ++seen) {
    for (int pos = 1; pos <= table->field_count(); ++pos) {
      const std::string value = table->get(pos);
      check(value.size() == static_cast<size_t>(table->fields()[pos - 1].length),
            "a field's value has the field's length");
      (void)table->get_number(pos);
      (void)table->get_date(pos);
    }
  }
  table->go_bottom();
  table->skip(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  dbf::Layout layout;
  std::string error;
  if (dbf::parse_header(bytes, &layout, &error))
    round_trip(layout);
  else
    check(!error.empty(), "a refused header comes with a message");
  read_table(bytes);
  return 0;
}
