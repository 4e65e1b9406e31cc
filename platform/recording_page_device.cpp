// The recording page device: every call written down as one line of text.
#include "platform/recording_page_device.h"

#include <cstdio>

namespace platform {

std::vector<std::string> PageLog::only(std::initializer_list<std::string_view> words) const {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    for (std::string_view w : words) {
      // A word matches only as the whole first word of a line: "text" matches "text 10,20 A" and a
      // bare "text", but not "textx". Each call is taken once even when several words match.
      if (c.compare(0, w.size(), w) == 0 && (c.size() == w.size() || c[w.size()] == ' ')) {
        out.push_back(c);
        break;
      }
    }
  }
  return out;
}

std::string describe_font(const PageFont& f) {
  std::string s = "font " + f.name + " " + std::to_string(f.point_size) + "pt " +
                  std::to_string(f.cpi) + "cpi w" + std::to_string(f.weight);
  if (f.italic) s += " italic";
  if (f.underline) s += " underline";
  return s;
}

PageMetrics RecordingPageDevice::default_metrics() {
  PageMetrics m;
  // 4960 x 7016 dots is 210 x 297 mm at 600 dots per inch.
  m.page_width = 4960;
  m.page_height = 7016;
  m.offset_x = 100;
  m.offset_y = 100;
  m.dpi_x = 600;
  m.dpi_y = 600;
  return m;
}

RecordingPageDevice::RecordingPageDevice(PageLog* log, PageMetrics metrics)
    : log_(log), metrics_(metrics) {}

bool RecordingPageDevice::start_document(std::string_view name) {
  log_->calls.push_back("doc " + std::string(name));
  // The call is logged even when fail_start makes it fail, so tests see the attempt.
  return !fail_start;
}

void RecordingPageDevice::start_page() {
  log_->calls.push_back("page");
}
void RecordingPageDevice::end_page() {
  log_->calls.push_back("endpage");
}

bool RecordingPageDevice::end_document() {
  log_->calls.push_back("enddoc");
  // As with start, "enddoc" is logged before a forced failure.
  return !fail_end;
}

void RecordingPageDevice::abandon_document() {
  log_->calls.push_back("abandon");
}

void RecordingPageDevice::select_font(const PageFont& font) {
  // The font is kept because draw_text computes its widths from its cpi.
  font_ = font;
  log_->calls.push_back(describe_font(font));
}

int RecordingPageDevice::draw_text(int x, int y, std::string_view text) {
  log_->calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::string(text));
  const int cpi = font_.cpi > 0 ? font_.cpi : 10;
  // Widths assume a fixed pitch. At 600 dpi and 12 cpi each byte is 50 dots, so "ABC" returns 150.
  // The division truncates: at 7 cpi each byte is 85 dots.
  return static_cast<int>(text.size()) * (metrics_.dpi_x / cpi);
}

void RecordingPageDevice::set_pen(int width, unsigned rgb) {
  char colour[8];
  // Only the low 24 bits are printed, as six uppercase hex digits; 0xFF0000 gives "FF0000". The
  // buffer holds the six digits and the terminator.
  std::snprintf(colour, sizeof colour, "%06X", rgb & 0xFFFFFFu);
  log_->calls.push_back("pen " + std::to_string(width) + " " + colour);
}

bool RecordingPageDevice::draw_bitmap(const std::filesystem::path& file, int x, int y, int width,
                                      int height) {
  // An unreadable bitmap leaves no line, so the log lists only bitmaps that were drawn.
  if (bitmaps_unreadable) return false;
  log_->calls.push_back("bitmap " + file.string() + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
  return true;
}

}  // namespace platform
