// JPK_VAT (1) files that other programs lay out differently (no prefix under a default
// namespace, another prefix, several elements on a line) rewritten into the layout the line
// reader knows: one element per line, "tns:" and "etd:" prefixes, CR LF line ends.
#pragma once

#include <filesystem>

namespace app {

inline constexpr const char* kJpkNamespace = "http://jpk.mf.gov.pl/wzor/2016/03/09/03094/";
inline constexpr const char* kEtdNamespace =
    "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/";
inline constexpr const char* kKckNamespace =
    "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/";
inline constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// True when the line reader reads `source` as it stands: every non-blank line (a byte order
// mark and leading blanks, tabs and CR left aside) begins with "<", holds at most one start
// tag and that at its beginning, and every start tag carries the prefix "tns:", "etd:" or
// "kck:" (a-z and A-Z alike). One pass over the bytes, no XML parsing; a
// file that cannot be read counts as in the layout (the reader then says it cannot read it).
bool in_reader_layout(const std::filesystem::path& source);

// Rewrites `source`, a well-formed XML file whose root is JPK in the JPK_VAT (1) namespace,
// into `work_file` in the line reader's layout: the declaration (after a UTF-8 byte order
// mark), then one element per line indented two blanks a level; an element holding only text
// as <tns:Name attributes>text</tns:Name> on one line, its text escaped again (&, <, >, " and
// line breaks as references, so a value never spans lines); elements of the JPK namespace
// with "tns:", of the type definitions "etd:", of the country codes "kck:"; text in UTF-8;
// comments and processing instructions left out. Streams: memory does not grow with the file.
// Returns false, and leaves no work file, when the source is not such a file (not
// well-formed, another root, an entity that is not predefined, unreadable) or the work file
// cannot be written. Never touches the network.
bool relayout_jpk(const std::filesystem::path& source, const std::filesystem::path& work_file);

}  // namespace app
