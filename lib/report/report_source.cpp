// Report sources: a plain file, or a UTF-8 report turned into code page 852 as it is read.
#include "lib/report/report_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/report_text.h"

namespace report {
namespace {

class PlainSource : public ReportSource {
 public:
  explicit PlainSource(std::ifstream in) : in_(std::move(in)) {}
  size_t read(char* out, size_t max) override {
    if (!in_) return 0;
    in_.read(out, static_cast<std::streamsize>(max));
    return static_cast<size_t>(in_.gcount());
  }

 private:
  std::ifstream in_;
};

// Converts whole lines (up to their LF); a run without LF longer than one chunk is
// converted up to the last character that is complete, so no line is ever held whole.
class Utf8Source : public ReportSource {
 public:
  explicit Utf8Source(std::ifstream in) : in_(std::move(in)) {}

  size_t read(char* out, size_t max) override {
    size_t done = 0;
    while (done < max) {
      if (pos_ == converted_.size()) {
        if (!refill()) break;
        continue;
      }
      const size_t take = std::min(max - done, converted_.size() - pos_);
      std::memcpy(out + done, converted_.data() + pos_, take);
      pos_ += take;
      done += take;
    }
    return done;
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;

  bool refill() {
    converted_.clear();
    pos_ = 0;
    if (in_) {
      const size_t old = raw_.size();
      raw_.resize(old + kChunk);
      in_.read(raw_.data() + old, static_cast<std::streamsize>(kChunk));
      raw_.resize(old + static_cast<size_t>(in_.gcount()));
    }
    if (raw_.empty()) return false;
    const bool at_end = !in_;
    size_t taken = 0;
    for (size_t start = 0; start < raw_.size();) {
      const size_t lf = raw_.find('\n', start);
      if (lf == std::string::npos) break;
      converted_ += platform::report_text::line_to_cp852(
          std::string_view(raw_).substr(start, lf + 1 - start), first_);
      first_ = false;
      start = taken = lf + 1;
    }
    size_t keep_from = taken;
    if (at_end) {
      keep_from = raw_.size();
    } else if (taken == 0 && raw_.size() >= kChunk) {
      // No line end in a whole chunk: convert up to a character boundary.
      keep_from = raw_.size();
      while (keep_from > 0 && (static_cast<unsigned char>(raw_[keep_from - 1]) & 0xC0) == 0x80)
        --keep_from;
      if (keep_from > 0 && static_cast<unsigned char>(raw_[keep_from - 1]) >= 0xC0) --keep_from;
    }
    if (keep_from > taken) {
      converted_ += platform::report_text::line_to_cp852(
          std::string_view(raw_).substr(taken, keep_from - taken), first_);
      first_ = false;
    }
    raw_.erase(0, keep_from);
    return true;
  }

  std::ifstream in_;
  std::string raw_;        // bytes read and not yet converted
  std::string converted_;  // code page 852 bytes not yet handed out
  size_t pos_ = 0;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ReportSource> open_report_source(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return nullptr;
  if (platform::report_text::is_utf8_file(path)) return std::make_unique<Utf8Source>(std::move(in));
  return std::make_unique<PlainSource>(std::move(in));
}

}  // namespace report
