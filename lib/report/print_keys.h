// Report printing: the print dispatcher (FILETOPRINTER), the copies made before printing
// part of a report (COPY_TXT), the port as printer file (MOJSET_LPT), and the viewer's three
// print keys F5, Alt+F5 and Ctrl+F5.
#pragma once

#include <string>
#include <string_view>

#include "lib/report/_funkcje.h"

namespace report {

// Prints a report file on the printer that vat.ini names (PrinterName, else "LPT1"; a name
// starting with "DEFAULT" is the default printer) in the way it names (PrinterType "WIN32":
// the page printer; anything else: raw output). `first` and `last` are line numbers as
// text ("" for the whole file). Returns false when the last key was Esc, the range is
// empty, or the raw printer could not be reached or failed (the user is told then).
bool FILETOPRINTER(Runtime& rt, std::string_view file, std::string_view first = "",
                   std::string_view last = "");

// The range copy: from the first line that begins with `start` (leading blanks and letter
// case ignored) to the next line that begins with `end` (or the end of the file when `end`
// is empty), the first line preceded by the printer's line spacing and condensed-print
// sequences, every line ended by CR LF, one more CR LF at the end. False when the source
// cannot be read (the copy is then empty) or the target cannot be written.
bool COPY_TXT(Runtime& rt, std::string_view source, std::string_view target, std::string_view start,
              std::string_view end);
// The blank-line copy: the two sequences, `blank_lines` empty lines, every line of the
// source, one more CR LF.
bool COPY_TXT(Runtime& rt, std::string_view source, std::string_view target, int blank_lines);

// With "LPT.TXT" present, opens the chosen port as the printer file.
void MOJSET_LPT(Runtime& rt, const PrintState& state);

// The print copy of a report: its name without the last character.
std::string print_copy_name(std::string_view report);

// The viewer's print keys on the viewed file. Each returns true when the viewer's window
// is to go back to the top of the file.
bool print_file_key(Runtime& rt, PrintState& state, std::string_view file);    // F5
bool print_range_key(Runtime& rt, PrintState& state, std::string_view file);   // Alt+F5
bool print_blanks_key(Runtime& rt, PrintState& state, std::string_view file);  // Ctrl+F5

}  // namespace report
