// The page device on Linux: pages drawn with cairo into a PDF file (A4), which at the
// end of the document goes to the printer as one job through the printing layer.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/files.h"
#include "platform/page_device.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform {

class CairoPageDevice : public PageDevice {
 public:
  // Dots per inch of the device units, and the unprintable border at the left and top
  // of a usual laser printer: 1/6 inch (4.2 mm), as PCL printers report it on A4.
  static constexpr int kDpi = 600;
  static constexpr int kOffsetX = 100;
  static constexpr int kOffsetY = 100;
  // A4 (210 x 297 mm) in device units.
  static constexpr int kA4Width = 4960;
  static constexpr int kA4Height = 7016;

  // Writes the PDF to pdf_path and leaves it there.
  static std::unique_ptr<CairoPageDevice> to_file(const std::filesystem::path& pdf_path,
                                                  const PageSetup& setup = {});
  // Writes the PDF to a temporary file, sends it to the printer at the end of the
  // document and removes it.
  static std::unique_ptr<CairoPageDevice> to_printer(const Environment& env, std::string printer,
                                                     const PageSetup& setup);
  ~CairoPageDevice() override;

  PageMetrics metrics() const override;
  bool start_document(std::string_view name) override;
  void start_page() override;
  void end_page() override;
  bool end_document() override;
  void abandon_document() override;
  void select_font(const PageFont& font) override;
  int draw_text(int x, int y, std::string_view cp852_text) override;
  void set_pen(int width, unsigned rgb) override;
  bool draw_bitmap(const std::filesystem::path& file, int x, int y, int width, int height) override;
  std::string error() const override { return error_; }

 private:
  struct Face;
  struct Image;
  CairoPageDevice(std::filesystem::path pdf, const PageSetup& setup);
  Face* face_for(const std::string& name, bool bold, bool italic);
  Image* image_for(const std::filesystem::path& file);
  void close_surface();
  void flush_glyphs();

  std::filesystem::path pdf_;
  bool landscape_ = false;
  bool submit_ = false;
  Environment env_;
  std::string printer_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool page_open_ = false;
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Face>> faces_;
  std::map<std::filesystem::path, std::unique_ptr<Image>> images_;
  // The font selected: its face and sizes in device units.
  Face* face_ = nullptr;
  double size_x_ = 0, size_y_ = 0, ascent_ = 0;
  bool underline_ = false;
  struct Glyphs;
  std::unique_ptr<Glyphs> glyphs_;  // reused for the text of each draw
  std::string error_;
};

}  // namespace platform
