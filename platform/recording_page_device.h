// A page device that draws nothing and writes down every call with its arguments, one
// line of text per call, for tests of what is drawn where and in which font.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_device.h"

namespace platform {

// The calls as lines:
//   "doc NAME", "page", "endpage", "enddoc", "abandon",
//   "font NAME 12pt 10cpi w0" (then " italic", " underline" when on),
//   "text X,Y BYTES", "pen WIDTH RRGGBB", "bitmap PATH X,Y WxH".
// The log lives outside the device so that it outlasts it.
struct PageLog {
  std::vector<std::string> calls;
  // The calls whose line starts with one of the words given ("text", "font" ...).
  std::vector<std::string> only(std::initializer_list<std::string_view> words) const;
};

class RecordingPageDevice : public PageDevice {
 public:
  // A4 at 600 dots per inch with 100-dot offsets unless told otherwise.
  explicit RecordingPageDevice(PageLog* log, PageMetrics metrics = default_metrics());
  static PageMetrics default_metrics();

  // Make start_document or end_document fail, or every bitmap unreadable.
  bool fail_start = false;
  bool fail_end = false;
  bool bitmaps_unreadable = false;

  PageMetrics metrics() const override { return metrics_; }
  bool start_document(std::string_view name) override;
  void start_page() override;
  void end_page() override;
  bool end_document() override;
  void abandon_document() override;
  void select_font(const PageFont& font) override;
  // The width is the byte count times dpi_x / cpi (cpi 0 counts as 10).
  int draw_text(int x, int y, std::string_view cp852_text) override;
  void set_pen(int width, unsigned rgb) override;
  bool draw_bitmap(const std::filesystem::path& file, int x, int y, int width, int height) override;
  std::string error() const override { return fail_end ? "recording device: end failed" : ""; }

 private:
  PageLog* log_;
  PageMetrics metrics_;
  PageFont font_;
};

// Describes a font as the log does ("font Courier New 12pt 10cpi w0").
std::string describe_font(const PageFont& font);

}  // namespace platform
