// Test support for the GDI page device: pages drawn into enhanced metafiles, and what a
// page's metafile holds read back record by record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi_page_device.h"

namespace testing_support {

using platform::GdiPageDevice;

// What a page's metafile holds, in the order drawn.
struct Page {
  struct Text {
    int x, y;
    std::wstring text;
  };
  struct Stretch {
    int x, y, width, height, source_width, source_height;
    uint32_t first_pixel;  // the top-left source pixel, 0x00RRGGBB
  };
  std::vector<LOGFONTW> fonts;
  std::vector<Text> texts;
  std::vector<LOGPEN> pens;
  std::vector<Stretch> stretches;
};

inline int CALLBACK read_record(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
  Page& page = *reinterpret_cast<Page*>(data);
  const auto* bytes = reinterpret_cast<const BYTE*>(record);
  switch (record->iType) {
    case EMR_EXTCREATEFONTINDIRECTW:
      page.fonts.push_back(
          reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record)->elfw.elfLogFont);
      break;
    case EMR_EXTTEXTOUTW: {
      const auto* t = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
      const auto* chars = reinterpret_cast<const wchar_t*>(bytes + t->emrtext.offString);
      page.texts.push_back({static_cast<int>(t->emrtext.ptlReference.x),
                            static_cast<int>(t->emrtext.ptlReference.y),
                            std::wstring(chars, t->emrtext.nChars)});
      break;
    }
    case EMR_CREATEPEN:
      page.pens.push_back(reinterpret_cast<const EMRCREATEPEN*>(record)->lopn);
      break;
    case EMR_STRETCHDIBITS: {
      const auto* s = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
      const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes + s->offBmiSrc);
      uint32_t first = 0;
      if (info->biBitCount == 32 && s->cbBitsSrc >= 4) {
        // Rows bottom-up unless the height is negative.
        const int rows = info->biHeight < 0 ? -info->biHeight : info->biHeight;
        const size_t row = info->biHeight < 0 ? 0 : static_cast<size_t>(rows - 1);
        const auto* px = reinterpret_cast<const uint32_t*>(bytes + s->offBitsSrc);
        first = px[row * static_cast<size_t>(info->biWidth)] & 0xFFFFFFu;
      }
      page.stretches.push_back({static_cast<int>(s->xDest), static_cast<int>(s->yDest),
                                static_cast<int>(s->cxDest), static_cast<int>(s->cyDest),
                                static_cast<int>(s->cxSrc), static_cast<int>(s->cySrc), first});
      break;
    }
  }
  return 1;
}

// A device whose pages are enhanced metafiles at the screen's resolution; the pages kept
// are read back when the test asks.
class EmfPages {
 public:
  EmfPages() {
    reference_ = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    device_ = GdiPageDevice::for_pages(
        reference_, [] { return CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr); },
        [this](HDC dc, bool kept) {
          HENHMETAFILE emf = CloseEnhMetaFile(dc);
          if (kept)
            kept_.push_back(emf);
          else
            ++dropped_, DeleteEnhMetaFile(emf);
        });
  }
  ~EmfPages() {
    device_.reset();
    for (HENHMETAFILE emf : kept_) DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(CloseEnhMetaFile(reference_));
  }

  GdiPageDevice& device() { return *device_; }
  // Hands the device to a caller that owns it (the page printer); the pages still come here.
  std::unique_ptr<GdiPageDevice> take_device() { return std::move(device_); }
  int dpi() const { return GetDeviceCaps(reference_, LOGPIXELSY); }
  int dropped() const { return dropped_; }
  size_t kept() const { return kept_.size(); }
  Page page(size_t n) const {
    Page page;
    if (n < kept_.size()) EnumEnhMetaFile(nullptr, kept_[n], read_record, &page, nullptr);
    return page;
  }
  // A document with one page open, ready to draw on.
  void open_page() {
    ASSERT_TRUE(device_->start_document("doc")) << device_->error();
    device_->start_page();
  }
  // Ends the page and the document and reads the page back.
  Page finish() {
    EXPECT_TRUE(device_->end_document()) << device_->error();
    return page(kept_.size() - 1);
  }

 private:
  HDC reference_ = nullptr;
  std::unique_ptr<GdiPageDevice> device_;
  std::vector<HENHMETAFILE> kept_;
  int dropped_ = 0;
};

}  // namespace testing_support
