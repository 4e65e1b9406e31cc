// Placeholder so that this branch links: the page printer output is built separately and
// replaces this file. Until then it shows nothing and prints nothing.
#include "lib/report/w32tfile.h"

namespace report {

void W32TYPEFILE(platform::Runtime& rt, std::string_view file, std::string_view printer, int margin,
                 long first_line, long last_line) {
  // Placeholder: the page printer is not part of this branch.
  (void)rt, (void)file, (void)printer, (void)margin, (void)first_line, (void)last_line;
}

}  // namespace report
