// Printer names: code page 852 or UTF-8 narrow text to and from wide names, and the name
// rules of ports, the default printer and queues.
#include "platform/win32/printer_names.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "platform/cp852.h"
#include "platform/printing.h"

namespace platform::win32 {
namespace {

// An empty string counts as all ASCII, so an empty name skips the UTF-8 attempt and comes out of
// the loop below as an empty wide string.
bool all_ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Sizes the output with a first call and fills it with a second. An empty result stands both for
// empty input and for a failed conversion; with MB_ERR_INVALID_CHARS, a byte sequence that is not
// valid in the code page makes the sizing call fail.
std::wstring from_code_page(UINT code_page, DWORD flags, std::string_view s) {
  if (s.empty()) return L"";
  const int n =
      MultiByteToWideChar(code_page, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return L"";
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

}  // namespace

// UTF-8 is tried only when some byte is 0x80 or above, since pure ASCII reads the same either way.
// A code page 852 name usually holds a high byte without valid continuation bytes, so the strict
// UTF-8 read fails and the table below is used instead.
std::wstring printer_name_to_wide(std::string_view narrow) {
  if (!all_ascii(narrow)) {
    std::wstring utf8 = from_code_page(CP_UTF8, MB_ERR_INVALID_CHARS, narrow);
    if (!utf8.empty()) return utf8;
  }
  // Code page 852 through the program's own table: the system's OEM code page may be
  // another one (437 on an English Windows).
  std::wstring out;
  out.reserve(narrow.size());
  for (const char c : narrow) {
    const char32_t cp = cp852::to_unicode(static_cast<uint8_t>(c));
    // Bytes below 0x80 are kept as they are, and the table's answer is used only for higher bytes.
    out += static_cast<wchar_t>(static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : cp);
  }
  return out;
}

// Tries code page 852 one character at a time. If any character has no byte there, the whole name
// is written as UTF-8 instead, so a name is never a mix of the two.
std::string printer_name_to_narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  bool fits = true;
  for (const wchar_t w : wide) {
    const int byte = w < 0x80 ? static_cast<int>(w) : cp852::from_unicode(char32_t(w));
    // A character at or above 0x80 that maps to an ASCII byte is refused too, because that byte
    // would read back as a different character.
    if (byte < 0 || (w >= 0x80 && byte < 0x80)) {
      fits = false;
      break;
    }
    out += static_cast<char>(byte);
  }
  if (fits) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return "";
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// A port keeps its name made wide and the default printer carries none. Every other kind,
// including a value the switch does not list, falls through to a queue.
PrinterTarget printer_target(std::string_view printer) {
  const printing::PrinterName given = printing::printer_name(printer);
  switch (given.kind) {
    case printing::PrinterName::Kind::kPort:
      return {PrinterTarget::Kind::kPort, printer_name_to_wide(given.name)};
    case printing::PrinterName::Kind::kDefault:
      return {PrinterTarget::Kind::kDefault, L""};
    case printing::PrinterName::Kind::kQueue:
      break;
  }
  return {PrinterTarget::Kind::kQueue, printer_name_to_wide(given.name)};
}

std::wstring default_printer_name() {
  DWORD size = 0;
  // The sizing call reports the length in characters, terminator included; a size of 0 means there
  // is no default printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return L"";
  // The extra zero keeps the buffer terminated; the copy stops at the first zero.
  std::vector<wchar_t> buffer(size + 1, L'\0');
  if (!GetDefaultPrinterW(buffer.data(), &size)) return L"";
  return std::wstring(buffer.data());
}

std::wstring queue_of(const PrinterTarget& target) {
  switch (target.kind) {
    case PrinterTarget::Kind::kQueue:
      return target.name;
    case PrinterTarget::Kind::kDefault:
      return default_printer_name();
    case PrinterTarget::Kind::kPort:
      break;
  }
  return L"";
}

std::wstring printer_on_port(const std::wstring& port) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 5, nullptr, 0, &needed,
                &count);
  if (needed == 0) return L"";
  // Level 5 fills the buffer with an array of PRINTER_INFO_5W followed by the strings they point
  // into. A match is copied into a wstring before the buffer is freed.
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 5, buffer.data(),
                     needed, &needed, &count))
    return L"";
  const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!info[i].pPortName || !info[i].pPrinterName) continue;
    // A printer may name several ports, separated by commas.
    std::wstring ports = info[i].pPortName;
    size_t start = 0;
    // The test `<=` also checks the piece after the last comma. For "LPT1:,COM1:" the pieces are
    // "LPT1" and "COM1"; then start passes the size and the loop ends.
    while (start <= ports.size()) {
      size_t end = ports.find(L',', start);
      if (end == std::wstring::npos) end = ports.size();
      std::wstring one = ports.substr(start, end - start);
      while (!one.empty() && (one.back() == L':' || one.back() == L' ')) one.pop_back();
      while (!one.empty() && one.front() == L' ') one.erase(0, 1);
      // The comparison is ordinal and ignores case, so "lpt1" matches "LPT1".
      if (CompareStringOrdinal(one.c_str(), -1, port.c_str(), -1, TRUE) == CSTR_EQUAL)
        return info[i].pPrinterName;
      start = end + 1;
    }
  }
  return L"";
}

}  // namespace platform::win32
