// Streaming schema check of a JPK_VAT (1) document with libxml2: the schema is compiled from
// the local folder (its imports, given as http addresses, are mapped to the files beside it by
// an entity loader that refuses everything else remote), then the document is read by an
// xmlTextReader that validates as it goes and keeps no tree.
#include "app/schema_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include "platform/cp852.h"
#include "platform/os.h"

#ifdef SPAJAK_HAVE_LIBXML2
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace app {

namespace {

bool holds_schema(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(dir / kSchemaMainFile, ec);
}

fs::path own_executable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

#ifdef SPAJAK_HAVE_LIBXML2

// One line: CR and LF become blanks, "{namespace}" groups before names are left out, ends
// trimmed, and a text longer than a few lines (the list of every office code) is cut.
std::string clean_message(std::string_view raw) {
  constexpr size_t kLongest = 240;
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '{') {
      const std::string_view rest = raw.substr(i + 1);
      const size_t close = raw.find('}', i);
      if (close != std::string_view::npos &&
          (rest.starts_with("http://") || rest.starts_with("https://") ||
           rest.starts_with("urn:"))) {
        i = close;
        continue;
      }
      // A long list of allowed values says little: "{...}".
      if (close != std::string_view::npos && rest.starts_with("'") && close - i > 60) {
        out += "{...}";
        i = close;
        continue;
      }
    }
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  const size_t b = out.find_first_not_of(' ');
  const size_t e = out.find_last_not_of(' ');
  out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
  if (out.size() > kLongest) out = out.substr(0, kLongest - 3) + "...";
  return out;
}

// The element a message names: "Element 'REGON': ..." gives REGON.
std::string element_of(std::string_view message) {
  const std::string_view lead = "Element '";
  const size_t at = message.find(lead);
  if (at == std::string_view::npos) return {};
  const size_t start = at + lead.size();
  const size_t end = message.find('\'', start);
  if (end == std::string_view::npos) return {};
  std::string name(message.substr(start, end - start));
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The folder remote schema locations are served from while a check runs.
fs::path g_schema_dir;
xmlExternalEntityLoader g_previous_loader = nullptr;

bool is_remote(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
    if (url.size() >= scheme.size()) {
      bool same = true;
      for (size_t i = 0; i < scheme.size() && same; ++i)
        same = (url[i] | 0x20) == scheme[i] || url[i] == scheme[i];
      if (same) return true;
    }
  }
  return false;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Remote addresses are answered from the schema folder by their last path segment, or not at
// all; local ones go to the loader that was there before.
xmlParserInputPtr local_loader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  const std::string_view u = url ? url : "";
  if (is_remote(u)) {
    const std::string name = percent_decoded(u.substr(u.rfind('/') + 1));
    const fs::path local = g_schema_dir / name;
    std::error_code ec;
    if (!name.empty() && name.find('/') == std::string::npos && fs::is_regular_file(local, ec))
      return xmlNewInputFromFile(ctxt, local.c_str());
    return nullptr;
  }
  return g_previous_loader ? g_previous_loader(url, id, ctxt) : nullptr;
}

void silent_generic(void*, const char*, ...) {}

// Puts the local loader and quiet error handlers in place for one check, and back after:
// the program runs in a full-screen terminal, where stray stderr text would spoil the screen.
class LibxmlScope {
 public:
  explicit LibxmlScope(const fs::path& schema_dir) {
    xmlInitParser();
    g_schema_dir = schema_dir;
    g_previous_loader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(local_loader);
    generic_ = xmlGenericError;
    generic_ctx_ = xmlGenericErrorContext;
    structured_ = xmlStructuredError;
    structured_ctx_ = xmlStructuredErrorContext;
    xmlSetGenericErrorFunc(nullptr, silent_generic);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  ~LibxmlScope() {
    xmlSetExternalEntityLoader(g_previous_loader);
    g_previous_loader = nullptr;
    g_schema_dir.clear();
    xmlSetGenericErrorFunc(generic_ctx_, generic_);
    xmlSetStructuredErrorFunc(structured_ctx_, structured_);
  }
  LibxmlScope(const LibxmlScope&) = delete;
  LibxmlScope& operator=(const LibxmlScope&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* generic_ctx_;
  xmlStructuredErrorFunc structured_;
  void* structured_ctx_;
};

void keep_schema_error(void* data, xmlErrorPtr err) {
  auto* detail = static_cast<std::string*>(data);
  if (!err || err->level < XML_ERR_ERROR || !detail->empty()) return;
  *detail = clean_message(err->message ? err->message : "");
}

void keep_document_error(void* data, xmlErrorPtr err) {
  auto* result = static_cast<SchemaResult*>(data);
  if (!err || err->level < XML_ERR_ERROR) return;
  ++result->error_count;
  if (result->errors.size() >= kMaxSchemaErrors) return;
  SchemaError e;
  e.message = clean_message(err->message ? err->message : "");
  e.line = err->line;
  e.element = element_of(e.message);
  result->errors.push_back(std::move(e));
}

// The schema's two uniqueness rules (row numbers of sales rows, of purchase rows) make
// libxml2 keep a few hundred bytes for every row until the end of the document. They are
// taken out of the compiled schema and checked here instead with one bit a row: the numbers a
// merged document carries run 1, 2, 3 ...; a number too large for the bits, or written in
// another way, is kept as text.
struct UniqueRule {
  const char* name;     // the rule's name in the schema
  const char* row;      // the row element that holds the numbered element
  const char* element;  // the numbered element
};
constexpr UniqueRule kUniqueRules[] = {{"klucz_LpSprzedaz", "SprzedazWiersz", "LpSprzedazy"},
                                       {"klucz_LpZakup", "ZakupWiersz", "LpZakupu"}};

class UniqueNumbers {
 public:
  // False when `value` was seen before; values that are not numbers are left to the schema.
  bool add(std::string_view value) {
    const size_t b = value.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return true;
    value = value.substr(b, value.find_last_not_of(" \t\r\n") - b + 1);
    if (value.front() == '+') value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
      return true;
    const size_t nz = value.find_first_not_of('0');
    value = nz == std::string_view::npos ? std::string_view("0") : value.substr(nz);
    if (value.size() <= 7) {
      const uint64_t n = std::stoull(std::string(value));
      if (n < kBitLimit) {
        const size_t word = static_cast<size_t>(n / 64);
        if (word >= bits_.size()) bits_.resize(std::max(word + 1, bits_.size() * 2), 0);
        const uint64_t mask = uint64_t{1} << (n % 64);
        const bool fresh = (bits_[word] & mask) == 0;
        bits_[word] |= mask;
        return fresh;
      }
    }
    return others_.emplace(value).second;
  }

 private:
  static constexpr uint64_t kBitLimit = uint64_t{1} << 22;  // at most 512 KB of bits
  std::vector<uint64_t> bits_;
  std::unordered_set<std::string> others_;
};

struct DocDeleter {
  void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};

// The main schema document without the uniqueness rules checked by UniqueNumbers.
xmlDocPtr schema_without_unique_rules(const fs::path& main_file) {
  xmlDocPtr doc = xmlReadFile(main_file.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return nullptr;
  std::vector<xmlNodePtr> stack{xmlDocGetRootElement(doc)}, drop;
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (xmlStrEqual(c->name, BAD_CAST "unique")) {
        xmlChar* name = xmlGetProp(c, BAD_CAST "name");
        for (const UniqueRule& rule : kUniqueRules)
          if (name && xmlStrEqual(name, BAD_CAST rule.name)) drop.push_back(c);
        xmlFree(name);
      } else {
        stack.push_back(c);
      }
    }
  }
  for (xmlNodePtr n : drop) {
    xmlUnlinkNode(n);
    xmlFreeNode(n);
  }
  return doc;
}

// Follows the reader through the document and checks the row numbers of both rules.
class RowNumberCheck {
 public:
  explicit RowNumberCheck(SchemaResult& result) : result_(result) {}

  void node(xmlTextReaderPtr reader) {
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_ELEMENT) {
      const int depth = xmlTextReaderDepth(reader);
      const bool jpk = xmlStrEqual(xmlTextReaderConstNamespaceUri(reader), BAD_CAST kJpkUri);
      const xmlChar* local = xmlTextReaderConstLocalName(reader);
      int row = -1;
      for (int r = 0; jpk && r < 2; ++r)
        if (xmlStrEqual(local, BAD_CAST kUniqueRules[r].row)) row = r;
      rows_.resize(static_cast<size_t>(depth) + 1);
      rows_[static_cast<size_t>(depth)] = row;
      current_ = -1;
      if (jpk && depth > 0 && !xmlTextReaderIsEmptyElement(reader)) {
        const int parent = rows_[static_cast<size_t>(depth) - 1];
        if (parent >= 0 && xmlStrEqual(local, BAD_CAST kUniqueRules[parent].element)) {
          current_ = parent;
          value_.clear();
          line_ = xmlGetLineNo(xmlTextReaderCurrentNode(reader));
        }
      }
    } else if (current_ >= 0 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                                 type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                                 type == XML_READER_TYPE_WHITESPACE)) {
      if (value_.size() < 256)
        value_ += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
    } else if (current_ >= 0 && type == XML_READER_TYPE_END_ELEMENT) {
      if (!seen_[current_].add(value_)) duplicate();
      current_ = -1;
    }
  }

 private:
  static constexpr const char* kJpkUri = "http://jpk.mf.gov.pl/wzor/2016/03/09/03094/";

  void duplicate() {
    const UniqueRule& rule = kUniqueRules[current_];
    std::string shown = value_;
    const size_t b = shown.find_first_not_of(" \t\r\n");
    shown =
        b == std::string::npos ? "" : shown.substr(b, shown.find_last_not_of(" \t\r\n") - b + 1);
    ++result_.error_count;
    if (result_.errors.size() >= kMaxSchemaErrors) return;
    result_.errors.push_back({"Element '" + std::string(rule.element) +
                                  "': Duplicate key-sequence ['" + shown +
                                  "'] in unique identity-constraint '" + rule.name + "'.",
                              line_, rule.element});
  }

  SchemaResult& result_;
  std::vector<int> rows_;  // by depth: which rule's row element is open there, or -1
  int current_ = -1;       // the rule whose numbered element is being read
  std::string value_;
  long line_ = 0;
  UniqueNumbers seen_[2];
};

struct SchemaDeleter {
  void operator()(xmlSchemaPtr p) const { xmlSchemaFree(p); }
};
struct ParserCtxtDeleter {
  void operator()(xmlSchemaParserCtxtPtr p) const { xmlSchemaFreeParserCtxt(p); }
};
struct ValidCtxtDeleter {
  void operator()(xmlSchemaValidCtxtPtr p) const { xmlSchemaFreeValidCtxt(p); }
};
struct ReaderDeleter {
  void operator()(xmlTextReaderPtr p) const { xmlFreeTextReader(p); }
};

#endif

}  // namespace

fs::path find_schema_dir(const platform::Environment& env, const fs::path& executable) {
  if (auto it = env.find(kSchemaDirVariable); it != env.end() && !it->second.empty()) {
    const fs::path dir(it->second);
    return holds_schema(dir) ? dir : fs::path();
  }
  const fs::path exe = executable.empty() ? own_executable() : executable;
  if (!exe.empty()) {
    const fs::path beside =
        (exe.parent_path() / ".." / "share" / "spajak" / "jpk-schema").lexically_normal();
    if (holds_schema(beside)) return beside;
  }
#ifdef SPAJAK_SCHEMA_SOURCE_DIR
  if (holds_schema(SPAJAK_SCHEMA_SOURCE_DIR)) return fs::path(SPAJAK_SCHEMA_SOURCE_DIR);
#endif
  return {};
}

SchemaResult validate_jpk_document(const fs::path& document, const fs::path& schema_dir) {
  SchemaResult result;
  result.schema_dir = schema_dir;
  if (!holds_schema(schema_dir)) {
    result.status = SchemaStatus::kNoSchema;
    result.detail = schema_dir.empty()
                        ? "schema folder not found"
                        : "no " + std::string(kSchemaMainFile) + " in " + schema_dir.string();
    return result;
  }
#ifndef SPAJAK_HAVE_LIBXML2
  (void)document;
  result.status = SchemaStatus::kNoSchema;
  result.detail = "built without libxml2";
  return result;
#else
  const int fd = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.status = SchemaStatus::kUnreadable;
    result.detail = "cannot open " + document.string();
    return result;
  }
  LibxmlScope scope(schema_dir);

  xmlSetStructuredErrorFunc(&result.detail, keep_schema_error);
  std::unique_ptr<xmlDoc, DocDeleter> schema_doc(
      schema_without_unique_rules(schema_dir / kSchemaMainFile));
  std::unique_ptr<xmlSchemaParserCtxt, ParserCtxtDeleter> parser(
      schema_doc ? xmlSchemaNewDocParserCtxt(schema_doc.get()) : nullptr);
  std::unique_ptr<xmlSchema, SchemaDeleter> schema;
  if (parser) {
    xmlSetStructuredErrorFunc(&result.detail, keep_schema_error);
    xmlSchemaSetParserStructuredErrors(parser.get(), keep_schema_error, &result.detail);
    schema.reset(xmlSchemaParse(parser.get()));
  }
  if (!schema) {
    ::close(fd);
    result.status = SchemaStatus::kNoSchema;
    if (result.detail.empty()) result.detail = "schema does not compile";
    return result;
  }
  std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtDeleter> valid(xmlSchemaNewValidCtxt(schema.get()));
  std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
      valid ? xmlReaderForFd(fd, document.c_str(), nullptr, XML_PARSE_NONET) : nullptr);
  if (!reader || xmlTextReaderSchemaValidateCtxt(reader.get(), valid.get(), 0) != 0) {
    ::close(fd);
    result.status = SchemaStatus::kNoSchema;
    result.detail = "validation could not start";
    return result;
  }
  // Errors of the parser reach the process-wide handler: libxml2 2.9 hands a reader's own
  // handler the wrong context once a schema validates the stream, and crashes there.
  xmlSetStructuredErrorFunc(&result, keep_document_error);
  xmlSchemaSetValidStructuredErrors(valid.get(), keep_document_error, &result);
  RowNumberCheck row_numbers(result);
  int ret;
  while ((ret = xmlTextReaderRead(reader.get())) == 1) row_numbers.node(reader.get());
  const bool conforms = ret == 0 && xmlTextReaderIsValid(reader.get()) == 1;
  reader.reset();
  ::close(fd);
  if (!conforms && result.error_count == 0) {
    // Refused without a word from libxml2 (an empty file, for one): still not valid.
    ++result.error_count;
    result.errors.push_back({"document is not well-formed XML", 0, {}});
  }
  result.status =
      conforms && result.error_count == 0 ? SchemaStatus::kValid : SchemaStatus::kInvalid;
  return result;
#endif
}

SchemaResult check_jpk_document(const fs::path& document, const platform::Environment& env) {
  return validate_jpk_document(document, find_schema_dir(env));
}

std::string error_count_text(long n) {
  const long last = n % 10, last_two = n % 100;
  const char* word = "bledow";
  if (n == 1)
    word = "blad";
  else if (last >= 2 && last <= 4 && !(last_two >= 12 && last_two <= 14))
    word = "bledy";
  return std::to_string(n) + " " + word;
}

std::vector<std::string> schema_message_lines(const SchemaResult& result) {
  switch (result.status) {
    case SchemaStatus::kValid:
      return {"Dokument zgodny ze schematem"};
    case SchemaStatus::kNoSchema:
      return {"Brak schematu JPK_VAT - nie sprawdzono"};
    case SchemaStatus::kUnreadable:
      return {"Nie mozna odczytac dokumentu"};
    case SchemaStatus::kInvalid:
      break;
  }
  std::vector<std::string> lines{"Dokument niezgodny ze schematem: " +
                                 error_count_text(result.error_count)};
  if (!result.errors.empty()) {
    const SchemaError& first = result.errors.front();
    std::string where = "Pierwszy: wiersz " + std::to_string(first.line);
    if (!first.element.empty()) where += ", element " + first.element;
    if (where.size() > 43) where.resize(43);
    lines.push_back(where);
  }
  return lines;
}

namespace {

// Words of `text` on lines of at most `width` characters, each after `indent`; a word longer
// than a line is cut.
void wrap_into(std::string& out, std::string_view text, std::string_view indent, size_t width) {
  std::string line(indent);
  size_t i = 0;
  const auto flush = [&] {
    out += line;
    out += "\r\n";
    line = std::string(indent);
  };
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j == i) break;
    std::string_view word = text.substr(i, j - i);
    while (!word.empty()) {
      const size_t room = width - line.size() - (line.size() > indent.size() ? 1 : 0);
      if (word.size() <= room) {
        if (line.size() > indent.size()) line += ' ';
        line += word;
        word = {};
      } else if (line.size() > indent.size()) {
        flush();
      } else {
        line += word.substr(0, room);
        word.remove_prefix(room);
        flush();
      }
    }
    i = j;
  }
  if (line.size() > indent.size()) flush();
}

}  // namespace

std::string schema_report_text(const SchemaResult& result, std::string_view document_name) {
  constexpr size_t kWidth = 78;
  std::string out;
  const auto line = [&](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  line("Sprawdzenie dokumentu JPK_VAT ze schematem");
  wrap_into(out, "Dokument: " + std::string(document_name), "", kWidth);
  if (!result.schema_dir.empty())
    wrap_into(out, "Schemat: " + result.schema_dir.string(), "", kWidth);
  line("");
  for (const std::string& m : schema_message_lines(result)) line(m);
  if (!result.detail.empty()) wrap_into(out, "(" + result.detail + ")", "", kWidth);
  if (!result.errors.empty()) line("");
  for (size_t i = 0; i < result.errors.size(); ++i) {
    const SchemaError& e = result.errors[i];
    std::string head = std::to_string(i + 1) + ". wiersz " + std::to_string(e.line);
    if (!e.element.empty()) head += ", element " + e.element;
    line(head);
    wrap_into(out, e.message, "   ", kWidth);
  }
  if (result.error_count > static_cast<long>(result.errors.size()))
    line("(pokazano " + std::to_string(result.errors.size()) + " z " +
         error_count_text(result.error_count) + ")");
  return platform::cp852::from_utf8(out);
}

bool write_schema_report(const fs::path& file, const SchemaResult& result,
                         std::string_view document_name) {
  const std::string text = schema_report_text(result, document_name);
  std::FILE* f = platform::open_file(file, "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace app
