// The named session variables of one run, created at start-up and living until the end.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Text variables reached by a name built at run time (such as a row buffer's "M_" + field).
class NamedTexts {
 public:
  // Adds a variable (its name upper-cased), or sets it when it exists.
  void define(std::string_view name, std::string value);
  // nullptr when no variable of that name exists (case ignored).
  std::string* find(std::string_view name);
  const std::string* find(std::string_view name) const;
  size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
  // Position of a variable in items(), -1 when absent; stable for the object's life.
  int index_of(std::string_view name) const;
  std::string& at(int index) { return items_[static_cast<size_t>(index)].second; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
  std::map<std::string, int, std::less<>> index_;
};

struct Session {
  int STACJA = 1;  // station number, written as two digits into work file names
  // The report file of the runner's current call: the merge run's reading report, later its
  // document; the PDF copy sets it for a moment and gives it back.
  std::string PLIK;
};

}  // namespace platform
