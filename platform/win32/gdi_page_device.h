// The page device on Windows: pages drawn with GDI on a printer's device context, in the
// printer's own dots. Fonts are created in the OEM character set; text bytes (code page
// 852) are drawn as the Unicode letters they stand for. The default font (Courier New,
// 12 point, 10 characters per inch) is in force until another is selected.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap_file.h"
#include "platform/page_device.h"

namespace platform {

class GdiPageDevice : public PageDevice {
 public:
  // A device context of the printer of this name ("" for the default printer): A4, the
  // orientation and copies asked for. nullptr (the reason in *error) when the printer
  // does not exist or its device context cannot be made.
  static std::unique_ptr<GdiPageDevice> for_printer(const std::wstring& printer,
                                                    const PageSetup& setup, std::string* error);

  // Pages drawn each into a device context of its own, as a preview draws them: open_page
  // gives the context a page is drawn into (nullptr fails the page), close_page takes the
  // contexts of a document back when it ends (kept) or is dropped (not kept), as a printer
  // prints a document's pages only at its end. Metrics come from `reference`, which the
  // caller keeps. Documents and pages follow the same rules as on a printer.
  using OpenPage = std::function<HDC()>;
  using ClosePage = std::function<void(HDC, bool kept)>;
  static std::unique_ptr<GdiPageDevice> for_pages(HDC reference, OpenPage open_page,
                                                  ClosePage close_page);

  ~GdiPageDevice() override;

  PageMetrics metrics() const override { return metrics_; }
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

  // Pages ended in the current or last document.
  int pages() const { return pages_; }

 private:
  GdiPageDevice() = default;
  static PageMetrics read_metrics(HDC dc);
  // Puts the selected font and pen into the page's context and sets how text is drawn.
  void prepare_page();
  const Bitmap* bitmap_for(const std::filesystem::path& file);
  // Hands the ended pages' contexts back to close_page.
  void hand_back_pages(bool kept);

  HDC printer_dc_ = nullptr;  // a printer's context, owned; null when drawing into pages
  OpenPage open_page_;
  ClosePage close_page_;
  HDC page_dc_ = nullptr;         // the context of the page being drawn
  std::vector<HDC> ended_pages_;  // of the document, until it ends or is dropped
  PageMetrics metrics_;
  bool document_open_ = false;
  bool page_open_ = false;
  int pages_ = 0;
  HFONT font_ = nullptr;
  HPEN pen_ = nullptr;
  std::map<std::filesystem::path, std::unique_ptr<Bitmap>> bitmaps_;  // null: unreadable
  std::wstring wide_;  // reused for the text of each draw
  std::string error_;
};

}  // namespace platform
