// Appending well-formed XML text to a string.
#include "app/xml_text.h"

namespace app {

void append_xml_text(std::string& out, std::string_view text) {
  const size_t at = out.size();
  out.resize(at + xml_text_room(text.size()));
  out.resize(static_cast<size_t>(write_xml_text(out.data() + at, text) - out.data()));
}

}  // namespace app
