// The cairo page device: device units of 1/600 inch on an A4 PDF page, fonts matched
// through fontconfig, text converted from code page 852, BMP and PNG bitmaps.
#include "platform/posix/cairo_page_device.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/bitmap_file.h"
#include "platform/cp852.h"
#include "platform/printing.h"

namespace platform {

// A matched face with what the drawing needs of it, in ems.
struct CairoPageDevice::Face {
  // Owned by this Face and released in its destructor.
  cairo_font_face_t* face = nullptr;
  double advance = 0.6;  // advance of "0": 0.6 em for Courier New and its look-alikes
  // Ascent in ems; the 0.8 stays when the face reports no positive ascent.
  double ascent = 0.8;
  double underline_position = -0.1;  // from the baseline, negative below it
  // Kept as 0.05 em unless the FreeType face gives a positive thickness.
  double underline_thickness = 0.05;
  // The glyph of each code page 852 byte and its advance in ems, so that text is drawn
  // as glyphs without converting it to Unicode and looking each character up again.
  unsigned long glyph[256] = {};
  // Stays 0 for a byte no glyph was found for, so such a byte adds no width and draws glyph 0.
  double glyph_advance[256] = {};
  ~Face() {
    if (face) cairo_font_face_destroy(face);
  }
};

struct CairoPageDevice::Image {
  Bitmap bitmap;  // the pixels of a BMP, which the surface points into
  // Stays null when the file could not be read; the entry is still cached, so an unreadable file
  // is not read again.
  cairo_surface_t* surface = nullptr;
  ~Image() {
    if (surface) cairo_surface_destroy(surface);
  }
};

struct CairoPageDevice::Glyphs {
  // Glyphs waiting to be shown with the font and colour current when flush_glyphs runs, which is
  // why font, pen and bitmap changes flush first.
  std::vector<cairo_glyph_t> list;
};

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr size_t kImageCacheSize = 16;
// When this many glyphs are pending after a draw_text call, they are shown.
constexpr size_t kGlyphBatch = 4096;
// Caps for point size and characters per inch in select_font.
constexpr int kMaxPoints = 1000;
constexpr int kMaxCpi = 1000;

// Width and height of a PNG from its header, without reading the pixels.
bool png_size(const std::filesystem::path& file, int64_t* w, int64_t* h) {
  // Reads the 8-byte signature and the IHDR header behind it: the width is at byte 16 and the
  // height at byte 20, big-endian.
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != sizeof head) return false;
  auto be32 = [](const unsigned char* p) {
    // For example, bytes 00 00 01 F4 give 500.
    return (int64_t{p[0]} << 24) | (int64_t{p[1]} << 16) | (int64_t{p[2]} << 8) | p[3];
  };
  *w = be32(head + 16);
  *h = be32(head + 20);
  return true;
}

std::string file_magic(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  // Up to four bytes; fewer for a short file and none when it cannot be opened.
  return std::string(head, static_cast<size_t>(in.gcount()));
}

}  // namespace

// Glyphs is only declared in the header, so its list is allocated here.
CairoPageDevice::CairoPageDevice(std::filesystem::path pdf, const PageSetup& setup)
    : pdf_(std::move(pdf)),
      landscape_(setup.orientation == Orientation::kLandscape),
      glyphs_(std::make_unique<Glyphs>()) {}

std::unique_ptr<CairoPageDevice> CairoPageDevice::to_file(const std::filesystem::path& pdf_path,
                                                          const PageSetup& setup) {
  // submit_ stays false: end_document leaves the PDF at pdf_path.
  return std::unique_ptr<CairoPageDevice>(new CairoPageDevice(pdf_path, setup));
}

std::unique_ptr<CairoPageDevice> CairoPageDevice::to_printer(const Environment& env,
                                                             std::string printer,
                                                             const PageSetup& setup) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  // The temporary folder falls back to /tmp when the system cannot name one.
  if (ec) dir = "/tmp";
  std::string templ = (dir / "spajak-page-XXXXXX.pdf").string();
  // The suffix length 4 keeps ".pdf" after the six random characters; the file is created empty
  // and closed, and cairo later writes it by name.
  const int fd = mkstemps(templ.data(), 4);
  if (fd < 0) return nullptr;
  close(fd);
  auto device = std::unique_ptr<CairoPageDevice>(new CairoPageDevice(templ, setup));
  // Makes end_document send the file to the printer and the destructor remove it.
  device->submit_ = true;
  device->env_ = env;
  device->printer_ = std::move(printer);
  return device;
}

CairoPageDevice::~CairoPageDevice() {
  // The surface is finished before faces and images are released; a printer-bound temporary file
  // is removed even when end_document never ran.
  close_surface();
  faces_.clear();
  images_.clear();
  if (submit_) {
    std::error_code ec;
    std::filesystem::remove(pdf_, ec);
  }
}

void CairoPageDevice::close_surface() {
  // Pending glyphs are dropped, not shown; finishing the surface writes out the PDF file.
  glyphs_->list.clear();
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  // With no face, draw_text draws nothing until select_font runs again.
  face_ = nullptr;
}

PageMetrics CairoPageDevice::metrics() const {
  PageMetrics m;
  // Landscape swaps the sides: 4960 x 7016 becomes 7016 x 4960.
  m.page_width = landscape_ ? kA4Height : kA4Width;
  m.page_height = landscape_ ? kA4Width : kA4Height;
  m.offset_x = kOffsetX;
  m.offset_y = kOffsetY;
  m.dpi_x = kDpi;
  m.dpi_y = kDpi;
  return m;
}

bool CairoPageDevice::start_document(std::string_view name) {
  // A document still open is finished first.
  close_surface();
  // A4 in points, 595.28 x 841.89.
  const double w = 210.0 / 25.4 * kPointsPerInch, h = 297.0 / 25.4 * kPointsPerInch;
  surface_ = cairo_pdf_surface_create(pdf_.c_str(), landscape_ ? h : w, landscape_ ? w : h);
  // cairo returns an error surface rather than null on failure, so it is checked and destroyed.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    error_ = std::string("cannot write ") + pdf_.string() + ": " +
             cairo_status_to_string(cairo_surface_status(surface_));
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, std::string(name).c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "spajak");
  cr_ = cairo_create(surface_);
  // One device unit becomes 72/600 = 0.12 point, so 4960 units are about 595 points, the A4 width.
  cairo_scale(cr_, kPointsPerInch / kDpi, kPointsPerInch / kDpi);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  return true;
}

void CairoPageDevice::start_page() {
  // Only marks the page; cairo starts a page by itself when drawing begins.
  page_open_ = true;
}

void CairoPageDevice::end_page() {
  flush_glyphs();
  // Without an open page nothing is shown, so a second end_page adds no blank sheet.
  if (cr_ && page_open_) cairo_show_page(cr_);
  page_open_ = false;
}

bool CairoPageDevice::end_document() {
  if (!surface_) {
    error_ = "no document";
    return false;
  }
  flush_glyphs();
  cairo_surface_flush(surface_);
  // The context's status also covers drawing errors; the surface's is used when no context exists.
  const cairo_status_t status = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
  // Closed before the status is acted on, so the PDF file is complete whether or not it is sent.
  close_surface();
  if (status != CAIRO_STATUS_SUCCESS) {
    error_ = cairo_status_to_string(status);
    return false;
  }
  if (!submit_) return true;
  std::string why;
  const bool ok = printing::submit_pdf(env_, printer_, pdf_, &why);
  if (!ok) error_ = why.empty() ? "the printer did not take the job" : why;
  std::error_code ec;
  // The temporary file is removed whether or not the printer took it.
  std::filesystem::remove(pdf_, ec);
  return ok;
}

void CairoPageDevice::abandon_document() {
  close_surface();
  std::error_code ec;
  // Removes pdf_ in both modes, including a to_file target.
  std::filesystem::remove(pdf_, ec);
}

CairoPageDevice::Face* CairoPageDevice::face_for(const std::string& name, bool bold, bool italic) {
  // Faces are cached per name, boldness and slant; only the first request for a key runs
  // fontconfig and measures glyphs.
  auto key = std::make_tuple(name, bold, italic);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.get();

  auto face = std::make_unique<Face>();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The configured and default substitutions make the pattern complete before matching, as
  // fontconfig requires.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match) {
    face->face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  } else {
    // No font at all through fontconfig: cairo's own choice of a monospaced face.
    face->face = cairo_toy_font_face_create(
        "monospace", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }

  // The face's measures at a size of one em, without hinting.
  cairo_matrix_t em, identity;
  // Measuring at 1000 units and dividing by 1000 gives ems: a "0" advance of 600 becomes 0.6.
  cairo_matrix_init_scale(&em, 1000, 1000);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_scaled_font_t* scaled = cairo_scaled_font_create(face->face, &em, &identity, options);
  cairo_font_options_destroy(options);
  if (cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(scaled, "0", &te);
    if (te.x_advance > 0) face->advance = te.x_advance / 1000;
    for (int byte = 0; byte < 256; ++byte) {
      std::string utf8;
      // Control bytes below 32 are measured as a blank, so they take a blank's width.
      cp852::append_utf8(utf8, cp852::to_unicode(static_cast<uint8_t>(byte < 32 ? ' ' : byte)));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           &glyphs, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        // Only the first glyph is kept; a character that maps to several glyphs draws just that
        // one.
        face->glyph[byte] = glyphs[0].index;
        cairo_text_extents_t ge;
        cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &ge);
        face->glyph_advance[byte] = ge.x_advance / 1000;
      }
      // Freed on every pass, including when the conversion failed.
      cairo_glyph_free(glyphs);
    }
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(scaled, &fe);
    if (fe.ascent > 0) face->ascent = fe.ascent / 1000;
    // Underline measures come from FreeType only for FreeType faces; other faces keep the
    // defaults.
    if (cairo_font_face_get_type(face->face) == CAIRO_FONT_TYPE_FT) {
      if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled)) {
        if (ft->units_per_EM > 0 && ft->underline_thickness > 0) {
          face->underline_position = static_cast<double>(ft->underline_position) / ft->units_per_EM;
          face->underline_thickness =
              static_cast<double>(ft->underline_thickness) / ft->units_per_EM;
        }
        cairo_ft_scaled_font_unlock_face(scaled);
      }
    }
  }
  cairo_scaled_font_destroy(scaled);
  Face* raw = face.get();
  // Fallback faces are cached too, so a missing font is looked up once.
  faces_.emplace(std::move(key), std::move(face));
  return raw;
}

void CairoPageDevice::select_font(const PageFont& font) {
  if (!cr_) return;
  // Pending glyphs were placed for the old font and must be shown before it changes.
  flush_glyphs();
  // A weight of 600 or more asks for bold; 0 and anything below 600 ask for regular.
  face_ = face_for(font.name.empty() ? "Courier New" : font.name, font.weight >= 600, font.italic);
  // Sizes beyond the sheet are cut to what still fits a font engine's range.
  const int points = font.point_size > 0 ? std::min(font.point_size, kMaxPoints) : 12;
  const int cpi = std::min(font.cpi, kMaxCpi);
  // For example 12 points give 12 * 600 / 72 = 100 device units.
  size_y_ = points * static_cast<double>(kDpi) / kPointsPerInch;
  // Characters per inch through the font matrix: the face's advance stretched to
  // dpi / cpi device units.
  size_x_ = cpi > 0 ? (static_cast<double>(kDpi) / cpi) / face_->advance : size_y_;
  ascent_ = face_->ascent * size_y_;
  underline_ = font.underline;
  cairo_set_font_face(cr_, face_->face);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, size_x_, size_y_);
  cairo_set_font_matrix(cr_, &m);
}

int CairoPageDevice::draw_text(int x, int y, std::string_view cp852_text) {
  if (!cr_ || !face_ || cp852_text.empty()) return 0;
  // y is the top of the character cell; glyphs are placed on the baseline.
  const double baseline = y + ascent_;
  // Glyphs gather until the font changes or the page ends and are then shown in one
  // call: a line drawn in pieces (a Polish letter triple, a style change) costs one.
  std::vector<cairo_glyph_t>& glyphs = glyphs_->list;
  double pen = x;
  const PageMetrics m = metrics();
  // Text off the sheet is measured but not drawn: a report without line ends would
  // otherwise pile every character of the file onto one page.
  const bool rows_on_sheet = y < m.page_height && baseline + size_y_ > 0;
  for (const char c : cp852_text) {
    const auto byte = static_cast<unsigned char>(c);
    const double advance = face_->glyph_advance[byte] * size_x_;
    // Blanks only move the pen: reports are full of them and they draw nothing.
    if (byte != ' ' && rows_on_sheet && pen < m.page_width && pen + advance > -size_x_)
      glyphs.push_back(cairo_glyph_t{face_->glyph[byte], pen, baseline});
    pen += advance;
  }
  // The batch is checked only after the whole text, so one call can push the list past
  // kGlyphBatch.
  if (glyphs.size() >= kGlyphBatch) flush_glyphs();
  const double width = pen - x;
  if (underline_ && width > 0 && rows_on_sheet) {
    const double thickness = face_->underline_thickness * size_y_;
    // underline_position is negative below the baseline: -0.1 em at 100 units puts the centre 10
    // units lower.
    const double centre = baseline - face_->underline_position * size_y_;
    cairo_rectangle(cr_, x, centre - thickness / 2, width, thickness);
    cairo_fill(cr_);
  }
  // The width in whole units: three characters of 60 give 180.
  return static_cast<int>(std::lround(width));
}

void CairoPageDevice::flush_glyphs() {
  std::vector<cairo_glyph_t>& glyphs = glyphs_->list;
  if (cr_ && !glyphs.empty())
    cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
  glyphs.clear();
}

void CairoPageDevice::set_pen(int width, unsigned rgb) {
  if (!cr_) return;
  // Pending glyphs must be shown in the old colour before it changes.
  flush_glyphs();
  // A width of 0 or less becomes one device unit.
  cairo_set_line_width(cr_, width > 0 ? width : 1);
  // For example 0xFF8000 gives red 1.0, green about 0.5 and blue 0.
  cairo_set_source_rgb(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

CairoPageDevice::Image* CairoPageDevice::image_for(const std::filesystem::path& file) {
  auto it = images_.find(file);
  if (it != images_.end()) return it->second.get();
  // At 16 entries the whole cache is emptied rather than one entry dropped.
  if (images_.size() >= kImageCacheSize) images_.clear();

  auto image = std::make_unique<Image>();
  const std::string magic = file_magic(file);
  if (magic.size() >= 2 && magic[0] == 'B' && magic[1] == 'M') {
    std::string why;
    if (read_bmp(file, &image->bitmap, &why)) {
      Bitmap& b = image->bitmap;
      // RGB24 uses four bytes per pixel with the top byte unused, hence the stride of width * 4;
      // the surface reads the Image's own pixels.
      image->surface =
          cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b.pixels.data()),
                                              CAIRO_FORMAT_RGB24, b.width, b.height, b.width * 4);
    }
  } else if (magic == "\x89PNG") {
    int64_t w = 0, h = 0;
    // The size from the header is checked before cairo decodes the file.
    if (png_size(file, &w, &h) && bitmap_size_ok(w, h))
      image->surface = cairo_image_surface_create_from_png(file.c_str());
  }
  if (image->surface && cairo_surface_status(image->surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image->surface);
    image->surface = nullptr;
  }
  Image* raw = image.get();
  // A failed image is cached with a null surface, so later draws of the same file return false at
  // once.
  images_.emplace(file, std::move(image));
  return raw;
}

bool CairoPageDevice::draw_bitmap(const std::filesystem::path& file, int x, int y, int width,
                                  int height) {
  if (!cr_ || width <= 0 || height <= 0) return false;
  Image* image = image_for(file);
  if (!image->surface) return false;
  // Pending text is shown first so that it keeps its place before the bitmap in drawing order.
  flush_glyphs();
  const int iw = cairo_image_surface_get_width(image->surface);
  const int ih = cairo_image_surface_get_height(image->surface);
  if (iw <= 0 || ih <= 0) return false;
  // Save and restore keep the clip, translation and scale from reaching later drawing.
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, width, height);
  cairo_clip(cr_);
  cairo_translate(cr_, x, y);
  // A 100 x 50 image stretched into 400 x 200 is scaled by 4 both ways.
  cairo_scale(cr_, static_cast<double>(width) / iw, static_cast<double>(height) / ih);
  cairo_set_source_surface(cr_, image->surface, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
  return true;
}

std::unique_ptr<PageDevice> create_page_device(const Environment& env, std::string_view printer,
                                               const PageSetup& setup, std::string* error) {
  std::string name(printer);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // A name that is empty after trimming blanks means the default printer.
  if (name.empty()) name = printing::default_printer(env);
  if (name.empty()) {
    if (error) *error = "no default printer";
    return nullptr;
  }
  if (!printing::printer_exists(env, name)) {
    if (error) *error = "no printer " + name;
    return nullptr;
  }
  auto device = CairoPageDevice::to_printer(env, name, setup);
  // Only the temporary file can make to_printer fail.
  if (!device && error) *error = "cannot create a temporary file";
  return device;
}

}  // namespace platform
