// Merge-mistake digests: content digests compared in pairs at the end (a handful of files),
// row keys in one hash table for the whole merge, periods compared at the end.
#include "app/merge_checks.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/jpk_dbf.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace app {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// A final mix so that keys differing in one byte spread over the whole word.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::string_view trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The text after "<...Name>" up to the next "<", for the first such element in `text`.
std::string element_text(std::string_view text, std::string_view name) {
  const std::string open = std::string(name) + ">";
  for (size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    // The name must be a whole element name: preceded by "<" or by a prefix's ":".
    if (at == 0 || (text[at - 1] != '<' && text[at - 1] != ':')) continue;
    const size_t lt = text.rfind('<', at);
    if (lt == std::string_view::npos ||
        text.substr(lt, at - lt).find('/') != std::string_view::npos)
      continue;
    const size_t start = at + open.size();
    const size_t end = text.find('<', start);
    if (end == std::string_view::npos) return {};
    return std::string(trimmed(text.substr(start, end - start)));
  }
  return {};
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

bool digest_file(const fs::path& path, ContentDigest* digest) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return false;
  uint64_t a = kFnvOffset, b = 0x9e3779b97f4a7c15ull, size = 0;
  std::vector<unsigned char> buf(1 << 16);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      a = (a ^ buf[i]) * kFnvPrime;
      b = (b + buf[i] + 1) * 0x100000001b3ull ^ (b >> 29);
    }
    size += n;
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return false;
  *digest = {mix(a ^ size), mix(b), size};
  return true;
}

std::pair<std::string, std::string> file_period(const fs::path& path) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return {};
  std::string head(64 * 1024, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return {element_text(head, "DataOd"), element_text(head, "DataDo")};
}

bool MergeChecks::add_file(std::string_view name, const fs::path& path) {
  ContentDigest digest;
  if (!digest_file(path, &digest)) {
    files_.push_back({std::string(name), false, {}, {}, {}});
    return false;
  }
  const auto [from, to] = file_period(path);
  add_file(name, digest, from, to);
  return true;
}

void MergeChecks::add_file(std::string_view name, const ContentDigest& digest,
                           std::string_view from, std::string_view to) {
  files_.push_back(
      {std::string(name), true, digest, std::string(trimmed(from)), std::string(trimmed(to))});
}

void MergeChecks::add_row(std::string_view document_number, std::string_view nip,
                          std::string_view issue_date) {
  if (files_.empty()) return;
  document_number = trimmed(document_number);
  if (document_number.empty()) return;
  uint64_t h = kFnvOffset;
  for (std::string_view part : {document_number, trimmed(nip), trimmed(issue_date)}) {
    for (char c : part) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    h = (h ^ 0x1f) * kFnvPrime;  // a separator, so "AB"+"C" differs from "A"+"BC"
  }
  const uint64_t file = files_.size() - 1;
  if (file >= kMaxRowFiles) return;  // more files than a key has bits for: not compared
  rows_.push_back((mix(h) & ~(kMaxRowFiles - 1)) | file);
  sorted_ = false;
}

std::map<std::pair<uint32_t, uint32_t>, long> MergeChecks::shared_rows() const {
  // Sorted, the keys of one row stand together, their files in reading order: the first file
  // holding a row shares it with every later file that holds it too (a row repeated within one
  // file counts once for it).
  if (!sorted_) {
    std::sort(rows_.begin(), rows_.end());
    sorted_ = true;
  }
  std::map<std::pair<uint32_t, uint32_t>, long> shared;
  const uint64_t file_bits = kMaxRowFiles - 1;
  for (size_t i = 0; i < rows_.size();) {
    size_t j = i;
    const uint64_t row = rows_[i] & ~file_bits;
    const auto first = static_cast<uint32_t>(rows_[i] & file_bits);
    uint32_t last = first;
    for (; j < rows_.size() && (rows_[j] & ~file_bits) == row; ++j) {
      const auto file = static_cast<uint32_t>(rows_[j] & file_bits);
      if (file != last) ++shared[{first, file}];
      last = file;
    }
    i = j;
  }
  return shared;
}

std::vector<std::string> MergeChecks::findings() const {
  std::vector<std::string> lines;
  // The same content under several names.
  std::vector<int> group(files_.size(), -1);
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].readable || group[i] >= 0) continue;
    std::vector<std::string> names{files_[i].name};
    for (size_t j = i + 1; j < files_.size(); ++j) {
      if (files_[j].readable && group[j] < 0 && files_[j].digest == files_[i].digest) {
        group[j] = static_cast<int>(i);
        names.push_back(files_[j].name);
      }
    }
    group[i] = static_cast<int>(i);
    if (names.size() > 1)
      lines.push_back("Ten sam plik " + std::to_string(names.size()) + " razy: " + joined(names));
  }
  // Rows in two files (pairs of the same content are told above already).
  for (const auto& [pair, count] : shared_rows()) {
    const auto [first, second] = pair;
    if (group[first] >= 0 && group[first] == group[second]) continue;
    lines.push_back("Te same wiersze w " + files_[first].name + " i " + files_[second].name + ": " +
                    std::to_string(count));
  }
  // Periods: each one with its files, in reading order; the document takes the last stated.
  std::vector<std::pair<std::string, std::vector<std::string>>> periods;
  std::string last;
  for (const File& f : files_) {
    if (f.from.empty() && f.to.empty()) continue;
    const std::string period = f.from + " - " + f.to;
    auto it = std::find_if(periods.begin(), periods.end(),
                           [&](const auto& p) { return p.first == period; });
    if (it == periods.end()) periods.push_back({period, {}}), it = periods.end() - 1;
    it->second.push_back(f.name);
    last = f.name;
  }
  if (periods.size() > 1) {
    lines.push_back("Rozne okresy plikow: " + std::to_string(periods.size()));
    for (const auto& [period, names] : periods)
      lines.push_back("  " + period + ": " + joined(names));
    lines.push_back("Dokument dostanie okres z " + last);
  }
  return lines;
}

void add_work_table_rows(MergeChecks& checks, platform::Runtime& rt, long first, long last) {
  auto* jpk = rt.tables.slot(kJpkSlot);
  if (!jpk || first > last) return;
  const long keep = jpk->recno();
  for (long r = std::max(first, 1L); r <= last && r <= jpk->reccount(); ++r) {
    jpk->go(r);
    if (trimmed(jpk->get(std::string_view("S_Z"))) != "S") continue;
    checks.add_row(jpk->get(std::string_view("NR_DOK")), jpk->get(std::string_view("NIP")),
                   jpk->get(std::string_view("DATA")));
  }
  jpk->go(keep);
}

}  // namespace app
