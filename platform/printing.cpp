// What a printer name stands for: the part of the printer rules that is the same on every
// system (the systems differ in what a port and the default printer are).
#include "platform/printing.h"

#include "platform/text.h"

namespace platform::printing {

PrinterName printer_name(std::string_view printer) {
  const std::string_view name = trim_blanks(printer);
  std::string up = upper_ascii(name);
  if (!up.empty() && up.back() == ':') up.pop_back();
  if (name.empty() || up.starts_with("DEFAULT")) return {PrinterName::Kind::kDefault, ""};
  if (up == "LPT1" || up == "LPT2") return {PrinterName::Kind::kPort, up};
  return {PrinterName::Kind::kQueue, std::string(name)};
}

}  // namespace platform::printing
