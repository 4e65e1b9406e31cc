// The numbered table slots: selecting, opening under an alias, closing and committing.
#include "platform/dbf/workareas.h"

#include <algorithm>

#include "platform/text.h"

namespace platform::dbf {

namespace {

// Aliases are trimmed and upper-cased, so "cust " and "CUST" name the same slot.
std::string upper_alias(std::string_view s) {
  return upper_ascii(trim_blanks(s));
}

}  // namespace

Workareas::Workareas(std::function<Ymd()> today) : today_(std::move(today)) {}

Workareas::~Workareas() {
  close_all();
}

void Workareas::select(int slot) {
  // Numbers below 1 are ignored and the selection stays as it was. A slot can be selected without
  // any table open in it.
  if (slot >= 1) selected_ = slot;
}

bool Workareas::used() const {
  return slots_.count(selected_) != 0;
}

std::string Workareas::alias() const {
  auto it = slots_.find(selected_);
  return it == slots_.end() ? std::string() : it->second.alias;
}

Table* Workareas::current() {
  return slot(selected_);
}

Table* Workareas::slot(int n) {
  auto it = slots_.find(n);
  return it == slots_.end() ? nullptr : it->second.table.get();
}

Table* Workareas::by_alias(std::string_view alias) {
  return slot(slot_of_alias(alias));
}

// Returns 0 both for a blank alias and for an unknown one.
int Workareas::slot_of_alias(std::string_view alias) const {
  std::string wanted = upper_alias(alias);
  if (wanted.empty()) return 0;
  for (const auto& [n, s] : slots_) {
    if (s.alias == wanted) return n;
  }
  return 0;
}

void Workareas::close_slot(int n) {
  auto it = slots_.find(n);
  if (it == slots_.end()) return;
  // A failed commit is recorded in error_, but the slot is closed anyway.
  if (!it->second.table->commit()) error_ = it->second.table->last_error();
  slots_.erase(it);
}

bool Workareas::use(const std::filesystem::path& file, std::string_view alias, Mode mode) {
  net_err_ = false;
  status_ = OpenStatus::kOk;
  // The selected slot is closed first, so reopening a table under its own alias in the same slot
  // does not conflict with itself. Without an alias, the file stem is used: "data/cust.dbf" gives
  // "CUST".
  close_slot(selected_);
  std::string name = upper_alias(alias);
  if (name.empty()) name = upper_alias(file.stem().string());
  int other = slot_of_alias(name);
  if (other != 0) {
    error_ = "alias " + name + " is already in use in slot " + std::to_string(other);
    net_err_ = true;
    status_ = OpenStatus::kConflict;
    return false;
  }
  OpenStatus status;
  std::string message;
  std::unique_ptr<Table> table = Table::open(file, mode, today_(), &status, &message);
  // On failure the slot stays empty, and the open status and message are kept for the caller.
  if (!table) {
    status_ = status;
    error_ = message;
    net_err_ = true;
    return false;
  }
  slots_[selected_] = Slot{std::move(table), std::move(name)};
  return true;
}

bool Workareas::create_structure(const std::filesystem::path& file) {
  close_slot(selected_);
  std::string message;
  if (!Table::create(file, structure_fields(), today_(), &message)) {
    error_ = message;
    net_err_ = true;
    return false;
  }
  // The new structure table opens shared, under the alias taken from its file name.
  return use(file, "", Mode::kShared);
}

Table* Workareas::table_to_append() {
  Table* table = current();
  if (!table) {
    error_ = "no table is open in slot " + std::to_string(selected_);
    net_err_ = true;
  }
  return table;
}

bool Workareas::appended(const Table& table, bool ok) {
  // net_err_ reflects only the latest append.
  net_err_ = !ok;
  if (!ok) error_ = table.last_error();
  return ok;
}

bool Workareas::append_blank() {
  Table* table = table_to_append();
  return table && appended(*table, table->append_blank());
}

bool Workareas::append_record(std::string_view fields) {
  Table* table = table_to_append();
  return table && appended(*table, table->append_record(fields));
}

void Workareas::close() {
  close_slot(selected_);
}

void Workareas::close_all() {
  while (!slots_.empty()) close_slot(slots_.begin()->first);
}

bool Workareas::commit_all() {
  bool ok = true;
  // Every slot is committed even after one fails; error_ ends up holding the last failure.
  for (auto& [n, s] : slots_) {
    if (!s.table->commit()) {
      error_ = s.table->last_error();
      ok = false;
    }
  }
  return ok;
}

// Finds the lowest free slot in [max(from, 1), to], or 0 if all are taken. With slots 1 and 2 in
// use, (1, 10) gives 3.
int Workareas::first_free_slot(int from, int to) const {
  for (int n = std::max(from, 1); n <= to; ++n) {
    if (slots_.count(n) == 0) return n;
  }
  return 0;
}

}  // namespace platform::dbf
