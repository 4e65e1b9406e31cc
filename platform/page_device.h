// The page device: a printer drawn on page by page (fonts, text at positions, a pen and
// bitmaps), as the page printer of reports uses it. Each operating system provides its
// own behind create_page_device; tests use the recording device.
//
// Units are the device's own dots. Coordinates count from the top-left corner of the
// sheet; the unprintable offsets say where the printer can first put ink. Text bytes are
// code page 852 (the console's letters); fonts are asked for by name and the device
// picks what it has that matches.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

enum class PaperSize { kA4 };
enum class Orientation { kPortrait, kLandscape };

struct PageSetup {
  PaperSize paper = PaperSize::kA4;
  Orientation orientation = Orientation::kPortrait;
  int copies = 1;
};

// What the device reports about its sheet, in device units.
struct PageMetrics {
  int page_width = 0;  // the whole sheet
  int page_height = 0;
  int offset_x = 0;  // unprintable border at the left
  int offset_y = 0;  // unprintable border at the top
  int dpi_x = 0;     // dots per inch across
  int dpi_y = 0;     // dots per inch down
};

// A font request. A point size or characters-per-inch of 0 leaves the device its
// default (12 point, the face's natural width); a weight of 0 is normal (400), 600 and
// above are bold.
struct PageFont {
  std::string name = "Courier New";
  int point_size = 12;
  int cpi = 10;
  int weight = 0;
  bool italic = false;
  bool underline = false;

  bool operator==(const PageFont&) const = default;
};

class PageDevice {
 public:
  virtual ~PageDevice() = default;

  virtual PageMetrics metrics() const = 0;

  // A document holds pages; a page is drawn between start_page and end_page.
  virtual bool start_document(std::string_view name) = 0;
  virtual void start_page() = 0;
  virtual void end_page() = 0;
  // Ends the document and hands it to the printer; false (reason in error()) when the
  // printer did not take it.
  virtual bool end_document() = 0;
  // Drops the document: nothing reaches the printer (a document nothing was drawn in).
  virtual void abandon_document() = 0;

  // Selects the font for the text drawn next.
  virtual void select_font(const PageFont& font) = 0;
  // Draws code page 852 bytes with the top of the character cell at (x, y); returns
  // the width drawn in device units.
  virtual int draw_text(int x, int y, std::string_view cp852_text) = 0;
  // The pen lines are drawn with: width in device units, colour as 0xRRGGBB.
  virtual void set_pen(int width, unsigned rgb) = 0;
  // Draws a bitmap file stretched into a rectangle; false when the file cannot be read
  // as a bitmap (nothing is drawn then).
  virtual bool draw_bitmap(const std::filesystem::path& file, int x, int y, int width,
                           int height) = 0;

  virtual std::string error() const = 0;
};

// The printer of this name ("" is the default printer), set up as asked; nullptr when it
// cannot be created (the reason in *error).
std::unique_ptr<PageDevice> create_page_device(const Environment& env, std::string_view printer,
                                               const PageSetup& setup, std::string* error);

}  // namespace platform
