// The GDI page device: a printer's device context set up through its DEVMODE (A4,
// orientation, copies), documents and pages through StartDoc / StartPage, fonts in the OEM
// character set, text through TextOutW, BMP files through StretchDIBits.
//
// Text goes as Unicode: TextOutA would read the bytes in the system's OEM code page, which
// is 852 only on a Polish Windows (437 on an English one, where byte 165 would print "Ñ"
// instead of "ą"); converted through the program's own code page 852 table the letters
// come out right everywhere, with the font still asked for in the OEM character set.
#include "platform/win32/gdi_page_device.h"

#include <winspool.h>

#include <algorithm>
#include <vector>

#include "platform/cp852.h"
#include "platform/win32/printer_names.h"

namespace platform {
namespace {

constexpr int kPointsPerInch = 72;
constexpr int kMaxPoints = 1000;
constexpr int kMaxCpi = 1000;
constexpr size_t kBitmapCacheSize = 16;

std::string last_error_text(const char* what) {
  return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

std::unique_ptr<GdiPageDevice> GdiPageDevice::for_printer(const std::wstring& printer,
                                                          const PageSetup& setup,
                                                          std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<GdiPageDevice> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::wstring name = printer.empty() ? win32::default_printer_name() : printer;
  if (name.empty()) return fail("no default printer");
  const std::string shown = win32::printer_name_to_narrow(name);

  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, nullptr)) return fail("no printer " + shown);
  // The printer's own settings, changed to A4, the orientation and the copies asked for.
  std::vector<BYTE> buffer;
  const LONG size = DocumentPropertiesW(nullptr, handle, name.data(), nullptr, nullptr, 0);
  DEVMODEW* mode = nullptr;
  if (size > 0) {
    buffer.assign(static_cast<size_t>(size) + sizeof(DEVMODEW), 0);
    mode = reinterpret_cast<DEVMODEW*>(buffer.data());
    if (DocumentPropertiesW(nullptr, handle, name.data(), mode, nullptr, DM_OUT_BUFFER) != IDOK) {
      mode = nullptr;
    } else {
      mode->dmFields |= DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES;
      mode->dmPaperSize = DMPAPER_A4;
      mode->dmOrientation = static_cast<short>(
          setup.orientation == Orientation::kLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
      mode->dmCopies = static_cast<short>(std::clamp(setup.copies, 1, 999));
      // The driver merges the request with what the printer can do.
      DocumentPropertiesW(nullptr, handle, name.data(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER);
    }
  }
  ClosePrinter(handle);
  HDC dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, mode);
  if (!dc) return fail(last_error_text(("cannot create a device context for " + shown).c_str()));

  auto device = std::unique_ptr<GdiPageDevice>(new GdiPageDevice());
  device->printer_dc_ = dc;
  device->metrics_ = read_metrics(dc);
  device->select_font(PageFont{});
  return device;
}

std::unique_ptr<GdiPageDevice> GdiPageDevice::for_pages(HDC reference, OpenPage open_page,
                                                        ClosePage close_page) {
  auto device = std::unique_ptr<GdiPageDevice>(new GdiPageDevice());
  device->open_page_ = std::move(open_page);
  device->close_page_ = std::move(close_page);
  device->metrics_ = read_metrics(reference);
  device->select_font(PageFont{});
  return device;
}

GdiPageDevice::~GdiPageDevice() {
  if (document_open_) abandon_document();
  if (printer_dc_) {
    SelectObject(printer_dc_, GetStockObject(SYSTEM_FONT));
    SelectObject(printer_dc_, GetStockObject(BLACK_PEN));
    DeleteDC(printer_dc_);
  }
  if (font_) DeleteObject(font_);
  if (pen_) DeleteObject(pen_);
}

PageMetrics GdiPageDevice::read_metrics(HDC dc) {
  PageMetrics m;
  m.dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
  m.dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  m.page_width = GetDeviceCaps(dc, PHYSICALWIDTH);
  m.page_height = GetDeviceCaps(dc, PHYSICALHEIGHT);
  m.offset_x = GetDeviceCaps(dc, PHYSICALOFFSETX);
  m.offset_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
  if (m.page_width <= 0 || m.page_height <= 0) {
    // Not a printer (a display, a metafile): the drawable area is the whole sheet.
    m.page_width = GetDeviceCaps(dc, HORZRES);
    m.page_height = GetDeviceCaps(dc, VERTRES);
    m.offset_x = m.offset_y = 0;
  }
  return m;
}

bool GdiPageDevice::start_document(std::string_view name) {
  if (document_open_) abandon_document();
  error_.clear();
  pages_ = 0;
  if (printer_dc_) {
    const std::string utf8 = cp852::to_utf8(name);
    std::wstring wide(utf8.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = wide.c_str();
    if (StartDocW(printer_dc_, &info) <= 0) {
      error_ = last_error_text("StartDoc failed");
      return false;
    }
  }
  document_open_ = true;
  return true;
}

void GdiPageDevice::start_page() {
  if (!document_open_ || page_open_) return;
  if (printer_dc_) {
    if (StartPage(printer_dc_) <= 0) {
      if (error_.empty()) error_ = last_error_text("StartPage failed");
      return;
    }
    page_dc_ = printer_dc_;
  } else {
    page_dc_ = open_page_ ? open_page_() : nullptr;
    if (!page_dc_) {
      if (error_.empty()) error_ = "no page to draw on";
      return;
    }
  }
  page_open_ = true;
  prepare_page();
}

void GdiPageDevice::prepare_page() {
  // A printer driver may reset the context at a new page: the font and pen go back in.
  if (font_) SelectObject(page_dc_, font_);
  if (pen_) SelectObject(page_dc_, pen_);
  SetTextAlign(page_dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  SetTextColor(page_dc_, RGB(0, 0, 0));
  SetBkMode(page_dc_, TRANSPARENT);
  SetStretchBltMode(page_dc_, HALFTONE);
  SetBrushOrgEx(page_dc_, 0, 0, nullptr);
}

void GdiPageDevice::end_page() {
  if (!page_open_) return;
  // The font and pen are taken out so that they can be replaced or deleted later.
  SelectObject(page_dc_, GetStockObject(SYSTEM_FONT));
  SelectObject(page_dc_, GetStockObject(BLACK_PEN));
  if (printer_dc_) {
    if (EndPage(printer_dc_) <= 0 && error_.empty()) error_ = last_error_text("EndPage failed");
  } else {
    ended_pages_.push_back(page_dc_);
  }
  page_dc_ = nullptr;
  page_open_ = false;
  ++pages_;
}

bool GdiPageDevice::end_document() {
  if (!document_open_) {
    error_ = "no document";
    return false;
  }
  end_page();
  document_open_ = false;
  hand_back_pages(true);
  if (printer_dc_ && EndDoc(printer_dc_) <= 0) {
    error_ = last_error_text("EndDoc failed");
    return false;
  }
  return error_.empty();
}

void GdiPageDevice::abandon_document() {
  if (!document_open_) return;
  if (page_open_) {
    SelectObject(page_dc_, GetStockObject(SYSTEM_FONT));
    SelectObject(page_dc_, GetStockObject(BLACK_PEN));
    if (!printer_dc_) ended_pages_.push_back(page_dc_);
    page_dc_ = nullptr;
    page_open_ = false;
  }
  hand_back_pages(false);
  if (printer_dc_) AbortDoc(printer_dc_);
  document_open_ = false;
}

void GdiPageDevice::hand_back_pages(bool kept) {
  for (HDC dc : ended_pages_)
    if (close_page_) close_page_(dc, kept);
  ended_pages_.clear();
}

void GdiPageDevice::select_font(const PageFont& font) {
  const int points = font.point_size > 0 ? std::min(font.point_size, kMaxPoints) : 12;
  const int cpi = std::min(font.cpi, kMaxCpi);
  LOGFONTW lf{};
  // A negative height asks for the character height (the em), as point sizes are meant.
  lf.lfHeight = -MulDiv(points, metrics_.dpi_y, kPointsPerInch);
  lf.lfWidth = cpi > 0 ? metrics_.dpi_x / cpi : 0;
  lf.lfWeight = font.weight > 0 ? std::min(font.weight, 1000) : FW_NORMAL;
  lf.lfItalic = font.italic ? TRUE : FALSE;
  lf.lfUnderline = font.underline ? TRUE : FALSE;
  lf.lfCharSet = OEM_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  const std::wstring face =
      win32::printer_name_to_wide(font.name.empty() ? "Courier New" : font.name);
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT created = CreateFontIndirectW(&lf);
  if (!created) return;  // the font in use stays
  if (page_open_) SelectObject(page_dc_, created);
  if (font_) DeleteObject(font_);
  font_ = created;
}

int GdiPageDevice::draw_text(int x, int y, std::string_view cp852_text) {
  if (!page_open_ || cp852_text.empty()) return 0;
  wide_.clear();
  for (const char c : cp852_text) {
    const auto byte = static_cast<uint8_t>(c);
    wide_ += static_cast<wchar_t>(byte < 32 ? L' ' : cp852::to_unicode(byte));
  }
  SIZE size{};
  GetTextExtentPoint32W(page_dc_, wide_.data(), static_cast<int>(wide_.size()), &size);
  // Text beyond the sheet is only measured: a report without line ends would otherwise
  // send every character of the file into one page.
  if (x < metrics_.page_width && y < metrics_.page_height)
    TextOutW(page_dc_, x, y, wide_.data(), static_cast<int>(wide_.size()));
  return static_cast<int>(size.cx);
}

void GdiPageDevice::set_pen(int width, unsigned rgb) {
  HPEN created = CreatePen(PS_SOLID, width > 0 ? width : 1,
                           RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  if (!created) return;
  if (page_open_) SelectObject(page_dc_, created);
  if (pen_) DeleteObject(pen_);
  pen_ = created;
}

const Bitmap* GdiPageDevice::bitmap_for(const std::filesystem::path& file) {
  auto it = bitmaps_.find(file);
  if (it != bitmaps_.end()) return it->second.get();
  if (bitmaps_.size() >= kBitmapCacheSize) bitmaps_.clear();
  auto bitmap = std::make_unique<Bitmap>();
  if (!read_bmp(file, bitmap.get(), nullptr)) bitmap.reset();
  const Bitmap* raw = bitmap.get();
  bitmaps_.emplace(file, std::move(bitmap));
  return raw;
}

bool GdiPageDevice::draw_bitmap(const std::filesystem::path& file, int x, int y, int width,
                                int height) {
  if (!page_open_ || width <= 0 || height <= 0) return false;
  const Bitmap* bitmap = bitmap_for(file);
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return false;
  // The pixels (0x00RRGGBB, rows top to bottom) are a top-down 32-bit DIB as they are.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bitmap->width;
  info.bmiHeader.biHeight = -bitmap->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return StretchDIBits(page_dc_, x, y, width, height, 0, 0, bitmap->width, bitmap->height,
                       bitmap->pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

std::unique_ptr<PageDevice> create_page_device(const Environment& /*env*/, std::string_view printer,
                                               const PageSetup& setup, std::string* error) {
  const win32::PrinterTarget target = win32::printer_target(printer);
  std::wstring name = target.name;
  if (target.kind == win32::PrinterTarget::Kind::kPort) {
    // A port as a page printer is the printer connected to it.
    name = win32::printer_on_port(target.name);
    if (name.empty()) {
      if (error) *error = "no printer on port " + win32::printer_name_to_narrow(target.name);
      return nullptr;
    }
  }
  return GdiPageDevice::for_printer(name, setup, error);
}

}  // namespace platform
