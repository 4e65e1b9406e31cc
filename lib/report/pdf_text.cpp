// Report lines for the PDF copy: the 200-byte line reading (with UTF-8 reports turned into
// code page 852 on the way) and KODUJ, the conversion of one line.
#include "lib/report/pdf_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lib/report/byte_scan.h"
#include "platform/os.h"
#include "platform/report_text.h"

namespace report {
namespace {

constexpr char kEsc = 27, kBs = 8, kFf = 12;
constexpr size_t kStep = 200;       // bytes looked at by one line read
constexpr size_t kChunk = 1 << 16;  // raw bytes read from the file at a time
// A chunk after what a refill keeps: less than a step's bytes and an unfinished character.
constexpr size_t kBufferSize = kChunk + 2 * kStep;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

#define ESC "\x1b"
// The printer set-up that starts large print (49 bytes) and small print (50 bytes).
constexpr std::string_view kLargeHeader =
    ESC "&l0O" ESC "(10U" ESC "(s0P" ESC "(s6H" ESC "(s14V" ESC "(s0S" ESC "(s0B" ESC "(s4101T" ESC
        "(s2Q";
constexpr std::string_view kSmallHeader =
    ESC "&l0O" ESC "(10U" ESC "(s0P" ESC "(s20H" ESC "(s10V" ESC "(s0S" ESC "(s0B" ESC "(s4101T" ESC
        "(s2Q";
// The buyer's name follows this in large print, its label in small print.
constexpr std::string_view kBuyer =
    ESC "&l0O" ESC "(10U" ESC "(s0P" ESC "(s6H" ESC "(s14V" ESC "(s0S" ESC "(s0B" ESC "(s4101T" ESC
        "(s2Q"
        "Nabywca   : " ESC "&l0O" ESC "(10U" ESC "(s0P" ESC "(s20H" ESC "(s10V" ESC "(s0S" ESC
        "(s0B" ESC "(s4101T" ESC "(s2Q";
// Three-byte size switches at a line's start, tested in this order.
struct SizeSwitch {
  std::string_view bytes;
  bool large;
};
constexpr SizeSwitch kSwitches[] = {
    {ESC "3 ", true},    {ESC "3\x1c", true}, {ESC "!!", true},
    {ESC "!\x11", true}, {ESC "!\x01", true}, {ESC "!\x05", false},
};
#undef ESC
static_assert(kLargeHeader.size() == 49 && kSmallHeader.size() == 50);
static_assert(kBuyer.size() == 49 + 12 + 50);

// Glyphs of the PDF standard encoding.
constexpr char kAcute = static_cast<char>(194), kDotAccent = static_cast<char>(199),
               kOgonekGlyph = static_cast<char>(206), kLslash = static_cast<char>(232),
               kLslashSmall = static_cast<char>(248), kEmDash = static_cast<char>(208);

// A Polish letter of code page 852: its base letter and accent row.
struct Accented {
  char base;
  AccentRow row;
};
constexpr std::array<Accented, 256> accented_table() {
  std::array<Accented, 256> t{};
  auto set = [&t](int byte, char base, AccentRow row) { t[byte] = {base, row}; };
  set(164, 'A', kOgonek), set(165, 'a', kOgonek), set(168, 'E', kOgonek), set(169, 'e', kOgonek);
  set(143, 'C', kAcuteCapital), set(227, 'N', kAcuteCapital), set(224, 'O', kAcuteCapital);
  set(151, 'S', kAcuteCapital), set(141, 'Z', kAcuteCapital);
  set(134, 'c', kAcuteSmall), set(228, 'n', kAcuteSmall), set(162, 'o', kAcuteSmall);
  set(152, 's', kAcuteSmall), set(171, 'z', kAcuteSmall);
  set(189, 'Z', kDotCapital), set(190, 'z', kDotSmall);
  return t;
}
constexpr std::array<Accented, 256> kAccented = accented_table();
// Bytes that KODUJ copies unchanged wherever they stand.
constexpr std::array<bool, 256> plain_table() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[b] = !kAccented[b].base && b != kEsc && b != kBs && b != 'L' && b != 'l' && b != 157 &&
           b != 136 && b != 196 && b != 174 && b != 175;
  return t;
}
constexpr std::array<bool, 256> kPlain = plain_table();
// Whether none of the eight bytes of `w` needs KODUJ's attention: all are ASCII and none
// is ESC, BS, L or l (the other special bytes are all above 127).
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
constexpr uint64_t has_byte(uint64_t w, unsigned char b) {
  const uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}
constexpr bool all_plain(uint64_t w) {
  return ((w & kHighs) | has_byte(w, kEsc) | has_byte(w, kBs) | has_byte(w, 'L') |
          has_byte(w, 'l')) == 0;
}
constexpr char kRowGlyph[kAccentRows] = {kAcute, kAcute, kOgonekGlyph, kDotAccent, kDotAccent};

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

PdfLine::PdfLine() {
  for (auto& row : rows) row.fill(' ');
}

bool plain_line(std::string_view line, std::string_view* text) {
  // L and l are special only before a BS; every other byte below 128 is copied unchanged.
  if (has_any_byte<true, kEsc, kBs>(line.data(), line.size())) return false;
  *text = line.substr(0, line.find_last_not_of(' ') + 1);
  return true;
}

void KODUJ(PdfCoder& coder, std::string_view line, PdfLine* out) {
  // Rows not used by the previous line are still blank.
  for (int r = 0; r < kAccentRows; ++r)
    if (out->used[r]) out->rows[r].fill(' ');
  out->used.fill(false);
  out->text.clear();
  if (std::string_view plain; plain_line(line, &plain)) {
    out->buyer = false;
    out->size = coder.ended_large ? 16 : 8;
    out->text.assign(plain.data(), plain.size());
    return;
  }
  line = line.substr(0, line.find_last_not_of(' ') + 1);
  out->buyer = line.size() >= kBuyer.size() && line.find(kBuyer) != std::string_view::npos;

  bool large = coder.ended_large;
  // Size switches all begin with ESC; most lines have none.
  if (!line.empty() && line[0] == kEsc) {
    if (starts_with(line, kLargeHeader)) {
      large = true;
      line.remove_prefix(kLargeHeader.size());
    }
    if (starts_with(line, kSmallHeader)) {
      large = false;
      line.remove_prefix(kSmallHeader.size());
    }
    for (const SizeSwitch& sw : kSwitches) {
      if (starts_with(line, sw.bytes)) {
        large = sw.large;
        line.remove_prefix(sw.bytes.size());
      }
    }
  }
  out->size = large ? 16 : 8;

  // Accents are marked at the column the letter takes in the text drawn, so that they
  // land on it also after control sequences and overstrikes earlier in the line.
  std::string& text = out->text;
  const size_t n = line.size();
  text.reserve(n);
  for (size_t i = 0; i < n;) {
    size_t run = i;
    uint64_t word;
    while (run + 8 <= n && (std::memcpy(&word, line.data() + run, 8), all_plain(word))) run += 8;
    while (run < n && kPlain[static_cast<unsigned char>(line[run])]) ++run;
    text.append(line.data() + i, run - i);
    if (run == n) break;
    i = run;
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const auto at = [&](size_t k) { return i + k < n ? line[i + k] : '\0'; };
    if (c == kEsc) {
      if (i + 49 < n && line[i + 49] == 'Q') {  // a 50-byte printer set-up
        i += 50;
        large = false;
        continue;
      }
      if (i + 48 < n && line[i + 48] == 'Q') {  // a 49-byte printer set-up
        i += 49;
        large = false;
        continue;
      }
      if (at(1) == '!' && at(2) == '\x05') {
        i += 3;
        large = false;
        continue;
      }
    } else if (c == kBs) {
      if (at(1) == '\'') {
        i += 2;
        continue;
      }
      if (at(1) == ',') {
        i += at(2) == kFf ? 3 : 2;
        continue;
      }
    } else if ((c == 'L' || c == 'l') && at(1) == kBs && at(2) == '/') {
      text += c == 'L' ? kLslash : kLslashSmall;
      i += 3;
      continue;
    }
    const Accented& a = kAccented[c];
    if (a.base) {
      if (text.size() < kAccentWidth) {
        out->rows[a.row][text.size()] = kRowGlyph[a.row];
        out->used[a.row] = true;
      }
      text += a.base;
    } else if (c == 157) {
      text += kLslash;
    } else if (c == 136) {
      text += kLslashSmall;
    } else if (c == 196) {
      text += kEmDash;
    } else if (c != 174 && c != 175) {
      text += static_cast<char>(c);
    }
    ++i;
  }
  coder.ended_large = large;
}

PdfReportReader::PdfReportReader() : buf_(new char[kBufferSize]) {}

PdfReportReader::~PdfReportReader() {
  if (file_) std::fclose(file_);
}

bool PdfReportReader::open(const std::filesystem::path& path, ReportCoding coding) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  file_ = platform::open_file(path, "rb");
  if (!file_) return false;
  left_ = static_cast<int64_t>(size);
  detect_ = coding == ReportCoding::kDetect;
  return true;
}

void PdfReportReader::open_bytes(std::string_view bytes, bool utf8) {
  memory_ = bytes;
  left_ = static_cast<int64_t>(bytes.size());
  detect_ = utf8;
}

size_t PdfReportReader::read_raw(char* dst, size_t max) {
  const size_t want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(max)));
  if (want == 0) return 0;
  size_t got;
  if (file_) {
    got = std::fread(dst, 1, want, file_);
    if (got < want && std::ferror(file_)) failed_ = true;
    if (got == 0) left_ = 0;  // the file shrank or cannot be read further
  } else {
    got = want;
    std::memcpy(dst, memory_.data() + memory_.size() - static_cast<size_t>(left_), got);
  }
  left_ -= static_cast<int64_t>(got);
  return got;
}

void PdfReportReader::convert() {
  char* const buf = buf_.get();
  // While everything given was ASCII, a chunk is checked before it is converted: a report
  // that is not UTF-8 there is taken as it stands from its start, without a second pass.
  if (!converted_high_) {
    platform::report_text::Utf8Check check;
    check.feed(std::string_view(buf + end_, raw_end_ - end_));
    if (!check.still_valid()) {
      detect_ = false;
      end_ = raw_end_;
      return;
    }
  }
  // A byte order mark at the report's start is dropped.
  size_t skip = 0;
  if (!started_ && raw_end_ - end_ >= kBom.size() &&
      std::string_view(buf + end_, kBom.size()) == kBom) {
    skip = kBom.size();
    converted_high_ = true;
  }
  started_ = true;
  size_t taken = 0;
  const size_t written = platform::report_text::utf8_to_cp852(
      buf + end_ + skip, raw_end_ - end_ - skip, buf + end_, &taken);
  if (written < taken) converted_high_ = true;
  const size_t tail_at = end_ + skip + taken, tail = raw_end_ - tail_at;
  if (tail == 0 || (left_ > 0 && platform::report_text::utf8_unfinished(
                                     std::string_view(buf + tail_at, tail)))) {
    // All converted, or a character that the next bytes finish.
    std::memmove(buf + end_ + written, buf + tail_at, tail);
    end_ += written;
    raw_end_ = end_ + tail;
    return;
  }
  // Not UTF-8.
  detect_ = false;
  if (!converted_high_) {
    // Only ASCII so far, which converted to itself: the bytes are as read, and the rest
    // of the report is taken as it stands.
    end_ = raw_end_;
    return;
  }
  restart_ = true;
  left_ = 0;
  pos_ = end_ = raw_end_ = 0;
}

void PdfReportReader::fill(size_t want) {
  char* const buf = buf_.get();
  while (end_ - pos_ < want && left_ > 0) {
    // What is left (less than a line's step and a character) moves to the front.
    if (pos_ > 0) {
      std::memmove(buf, buf + pos_, raw_end_ - pos_);
      end_ -= pos_;
      raw_end_ -= pos_;
      pos_ = 0;
    }
    // Never more than the buffer holds, also after a short read.
    raw_end_ += read_raw(buf + raw_end_, std::min(kChunk, kBufferSize - raw_end_));
    if (detect_)
      convert();
    else
      end_ = raw_end_;
  }
}

bool PdfReportReader::at_end() {
  fill(1);
  return pos_ >= end_;
}

std::string_view PdfReportReader::read_line() {
  if (end_ - pos_ <= kStep) fill(kStep + 1);
  const size_t avail = end_ - pos_;
  if (avail == 0) return {};
  const char* const buf = buf_.get();
  const std::string_view window(buf + pos_, std::min(kStep, avail));
  std::string_view line;
  size_t p = window.find("\r\n");
  if (p != std::string_view::npos) {
    line = window.substr(0, p);
    pos_ += p + 2;
  } else if ((p = window.find('\r')) != std::string_view::npos) {
    line = window.substr(0, p);
    pos_ += p + 1;
    // A CR LF cut by the end of the 200 bytes still ends the line as one.
    if (p + 1 == window.size() && pos_ < end_ && buf[pos_] == '\n') ++pos_;
  } else if (window.size() == kStep) {
    pos_ += kStep;  // 200 bytes without a line end: passed over as an empty line
  } else {
    line = window;  // the report's last line, without a line end
    pos_ += window.size();
  }
  if (!line.empty() && line[0] == kEsc && starts_with(line, "\x1bI;"))
    return {};  // an image command draws nothing here
  return line;
}

}  // namespace report
