// Re-layout of JPK_VAT (1) files with libxml2's streaming reader: each node is turned into
// lines as it comes; an element's start line waits only until it is known whether the element
// holds just text (one line with its value) or other elements (start line, children, end
// line).
#include "app/jpk_relayout.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

#ifdef SPAJAK_HAVE_LIBXML2
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace app {

namespace {

bool known_prefix(std::string_view name) {
  for (std::string_view prefix : {"TNS:", "ETD:", "KCK:"}) {
    bool same = name.size() == 4;
    for (size_t k = 0; same && k < 4; ++k)
      same = (name[k] >= 'a' && name[k] <= 'z' ? name[k] - 32 : name[k]) == prefix[k];
    if (same) return true;
  }
  return false;
}

// The layout test, one byte at a time, so that a file written on one long line is judged
// without holding that line.
class LayoutScan {
 public:
  // False as soon as the file is seen not to be in the layout.
  bool feed(std::string_view bytes) {
    for (char c : bytes)
      if (!byte(c)) return false;
    return true;
  }
  bool finish() { return end_of_line(); }

 private:
  bool byte(char c) {
    if (c == '\n') {
      if (!end_of_line()) return false;
      at_start_ = true;
      starts_ = 0;
      return true;
    }
    if (collecting_) {
      name_ += c;
      if (name_.size() == 4) {
        collecting_ = false;
        if (!known_prefix(name_)) return false;
      }
      return true;
    }
    if (after_lt_) {
      after_lt_ = false;
      if (c != '/' && c != '?' && c != '!') {
        if (++starts_ > 1 || !lt_first_) return false;
        collecting_ = true;
        name_.assign(1, c);
        return true;
      }
    }
    if (at_start_) {
      if (c == ' ' || c == '\t' || c == '\r') return true;
      at_start_ = false;
      if (c != '<') return false;  // text carried over from the line before
      after_lt_ = lt_first_ = true;
      return true;
    }
    if (c == '<') {
      after_lt_ = true;
      lt_first_ = false;
    }
    return true;
  }

  bool end_of_line() {
    after_lt_ = false;
    if (collecting_) {
      collecting_ = false;
      return false;  // a start tag whose name is shorter than a prefix
    }
    return true;
  }

  bool at_start_ = true;     // only blanks so far on this line
  bool after_lt_ = false;    // the byte before was "<"
  bool lt_first_ = false;    // that "<" began the line
  bool collecting_ = false;  // reading the first bytes of a start tag's name
  int starts_ = 0;           // start tags on this line
  std::string name_;
};

}  // namespace

bool in_reader_layout(const fs::path& source) {
  std::FILE* f = platform::open_file(source, "rb");
  if (!f) return true;
  std::string buf(1 << 16, '\0');
  LayoutScan scan;
  bool ok = true, first = true;
  size_t n;
  while (ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    std::string_view chunk(buf.data(), n);
    if (first && chunk.starts_with("\xEF\xBB\xBF")) chunk.remove_prefix(3);
    first = false;
    ok = scan.feed(chunk);
  }
  std::fclose(f);
  return ok && scan.finish();
}

#ifndef SPAJAK_HAVE_LIBXML2

bool relayout_jpk(const fs::path&, const fs::path&) {
  return false;
}

#else

namespace {

void silent(void*, xmlErrorPtr) {}

// Buffered writing of the work file; remembers a failed write.
class LineFile {
 public:
  explicit LineFile(const fs::path& path) : f_(platform::open_file(path, "wb")) {}
  ~LineFile() {
    if (f_) std::fclose(f_);
  }
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  bool open() const { return f_ != nullptr; }
  void line(int depth, std::string_view text) {
    buf_.append(static_cast<size_t>(depth) * 2, ' ');
    buf_ += text;
    buf_ += "\r\n";
    if (buf_.size() >= (1 << 16)) flush();
  }
  void raw(std::string_view text) { buf_ += text; }
  bool close() {
    flush();
    const bool ok = f_ && !failed_ && std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  void flush() {
    if (f_ && !buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
      failed_ = true;
    buf_.clear();
  }
  std::FILE* f_;
  std::string buf_;
  bool failed_ = false;
};

void escape_into(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Text standing between elements (not the value of an element) loses the white space around
// it, which is layout only.
std::string_view stripped(std::string_view text) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

std::string_view str(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

class Relayout {
 public:
  Relayout(xmlTextReaderPtr reader, LineFile& out) : reader_(reader), out_(out) {
    prefixes_ = {{kJpkNamespace, "tns"},
                 {kEtdNamespace, "etd"},
                 {kKckNamespace, "kck"},
                 {kXsiNamespace, "xsi"}};
  }

  // False when the file is not a JPK_VAT (1) document this can rewrite.
  bool run() {
    int ret;
    while ((ret = xmlTextReaderRead(reader_)) == 1) {
      const int type = xmlTextReaderNodeType(reader_);
      const int depth = xmlTextReaderDepth(reader_);
      switch (type) {
        case XML_READER_TYPE_ELEMENT:
          if (!start_element(depth)) return false;
          break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
          text(depth, str(xmlTextReaderConstValue(reader_)));
          break;
        case XML_READER_TYPE_END_ELEMENT:
          end_element(depth);
          break;
        case XML_READER_TYPE_ENTITY_REFERENCE:
        case XML_READER_TYPE_ENTITY:
          return false;  // its text is not known without loading it
        default:
          break;  // comments, processing instructions, the document type
      }
    }
    return ret == 0 && seen_root_;
  }

 private:
  std::string qualified(std::string_view ns, std::string_view local, std::string* declare) {
    if (ns.empty()) return std::string(local);
    auto it = prefixes_.find(std::string(ns));
    if (it == prefixes_.end()) {
      it = prefixes_.emplace(std::string(ns), "n" + std::to_string(prefixes_.size())).first;
    }
    if (it->first != kJpkNamespace && it->first != kEtdNamespace && it->first != kKckNamespace &&
        it->first != kXsiNamespace) {
      // A namespace outside the fixed set is declared where it is used.
      const std::string decl = " xmlns:" + it->second + "=\"";
      if (declare->find(decl) == std::string::npos) {
        *declare += decl;
        escape_into(*declare, it->first);
        *declare += '"';
      }
    }
    return it->second + ":" + std::string(local);
  }

  void flush_open() {
    if (!open_) return;
    out_.line(open_depth_, open_tag_);
    if (!blank(open_text_)) {
      std::string line;
      escape_into(line, stripped(open_text_));
      out_.line(open_depth_ + 1, line);
    }
    open_ = false;
    open_text_.clear();
  }

  bool start_element(int depth) {
    const std::string_view ns = str(xmlTextReaderConstNamespaceUri(reader_));
    const std::string_view local = str(xmlTextReaderConstLocalName(reader_));
    if (!seen_root_) {
      if (local != "JPK" || ns != kJpkNamespace) return false;
      seen_root_ = true;
    }
    flush_open();
    std::string declare;
    std::string name = qualified(ns, local, &declare);
    std::string tag = "<" + name;
    if (depth == 0) {
      for (const char* fixed : {kJpkNamespace, kEtdNamespace, kKckNamespace, kXsiNamespace}) {
        tag += " xmlns:" + prefixes_.at(fixed) + "=\"";
        tag += fixed;
        tag += '"';
      }
    }
    const bool empty = xmlTextReaderIsEmptyElement(reader_) == 1;
    std::string attributes;
    while (xmlTextReaderMoveToNextAttribute(reader_) == 1) {
      if (xmlTextReaderIsNamespaceDecl(reader_) == 1) continue;
      const std::string_view ans = str(xmlTextReaderConstNamespaceUri(reader_));
      const std::string_view alocal = str(xmlTextReaderConstLocalName(reader_));
      attributes += " " + qualified(ans, alocal, &declare) + "=\"";
      escape_into(attributes, str(xmlTextReaderConstValue(reader_)));
      attributes += '"';
    }
    xmlTextReaderMoveToElement(reader_);
    tag += declare + attributes + ">";
    if (empty) {
      out_.line(depth, tag + "</" + name + ">");
      return true;
    }
    open_ = true;
    open_depth_ = depth;
    open_tag_ = std::move(tag);
    names_.resize(static_cast<size_t>(depth) + 1);
    names_[static_cast<size_t>(depth)] = std::move(name);
    return true;
  }

  void text(int depth, std::string_view value) {
    if (open_) {
      open_text_ += value;
    } else if (!blank(value)) {
      std::string line;
      escape_into(line, stripped(value));
      out_.line(depth, line);
    }
  }

  void end_element(int depth) {
    const std::string& name = names_.at(static_cast<size_t>(depth));
    if (open_) {
      std::string line = open_tag_;
      escape_into(line, open_text_);
      line += "</" + name + ">";
      out_.line(depth, line);
      open_ = false;
      open_text_.clear();
    } else {
      out_.line(depth, "</" + name + ">");
    }
  }

  xmlTextReaderPtr reader_;
  LineFile& out_;
  std::map<std::string, std::string> prefixes_;
  std::vector<std::string> names_;  // qualified names of the open elements, by depth
  bool seen_root_ = false;
  bool open_ = false;  // an element started whose content is not known yet
  int open_depth_ = 0;
  std::string open_tag_, open_text_;
};

struct ReaderDeleter {
  void operator()(xmlTextReaderPtr p) const { xmlFreeTextReader(p); }
};

}  // namespace

bool relayout_jpk(const fs::path& source, const fs::path& work_file) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  xmlInitParser();
  // Parser messages would land on the full-screen terminal; a file that fails is simply
  // not rewritten.
  const xmlStructuredErrorFunc old_handler = xmlStructuredError;
  void* const old_context = xmlStructuredErrorContext;
  xmlSetStructuredErrorFunc(nullptr, silent);
  bool ok = false;
  {
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForFd(fd, source.c_str(), nullptr, XML_PARSE_NONET));
    LineFile out(work_file);
    if (reader && out.open()) {
      out.raw("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
      Relayout relayout(reader.get(), out);
      ok = relayout.run();
      ok = out.close() && ok;
    }
  }
  ::close(fd);
  xmlSetStructuredErrorFunc(old_context, old_handler);
  if (!ok) {
    std::error_code ec;
    fs::remove(work_file, ec);
  }
  return ok;
}

#endif

}  // namespace app
