// Printer names between the program's narrow text and the wide names of the Windows
// printing interface, and what a name the user gives stands for.
//
// The program's narrow text is code page 852 (the console's letters, what vat.ini holds);
// a name Windows reports is handed back in code page 852 when every character has a byte
// there, else in UTF-8, and a narrow name that is valid UTF-8 with a character beyond
// ASCII is read as UTF-8. So the name of a printer round-trips unchanged whatever its
// letters, and a name typed in code page 852 is read with its Polish letters.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring printer_name_to_wide(std::string_view narrow);
std::string printer_name_to_narrow(std::wstring_view wide);

// What a printer name stands for (printing::printer_name), with the name made wide.
struct PrinterTarget {
  enum class Kind { kPort, kDefault, kQueue } kind;
  std::wstring name;  // the port ("LPT1"), the queue, or "" for the default printer
};
PrinterTarget printer_target(std::string_view printer);

// The default printer's name, "" when there is none.
std::wstring default_printer_name();

// The queue a target stands for: its own name, or the default printer's; "" for a port
// or when there is no default printer.
std::wstring queue_of(const PrinterTarget& target);

// The first printer connected to a port ("LPT1" matches "LPT1:"), "" when none is.
std::wstring printer_on_port(const std::wstring& port);

}  // namespace platform::win32
