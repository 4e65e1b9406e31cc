// Checks a written JPK_VAT (1) document against the official schema, which ships with the
// program, without any network. The document is validated as a stream, so memory stays flat
// whatever its size. Also the texts that tell the user the outcome and the error report file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace app {

// The environment variable that names the schema folder, ahead of every other place.
inline constexpr const char* kSchemaDirVariable = "SPAJAK_SCHEMA_DIR";
// The main schema file and the catalog inside the schema folder.
inline constexpr const char* kSchemaMainFile = "Schemat_JPK_VAT(1)_v1-0.xsd";
// Errors kept in a result; the count goes on past it.
inline constexpr size_t kMaxSchemaErrors = 100;

enum class SchemaStatus {
  kValid,       // the document conforms to the schema
  kInvalid,     // not well-formed or not conforming: see the errors
  kNoSchema,    // the schema folder was not found or the schema does not compile
  kUnreadable,  // the document cannot be opened
};

struct SchemaError {
  std::string message;  // libxml2's text, namespaces in braces left out, one line
  long line = 0;        // line of the document, from 1; 0 when not known
  std::string element;  // local name of the element concerned, empty when not known
};

struct SchemaResult {
  SchemaStatus status = SchemaStatus::kNoSchema;
  long error_count = 0;              // every error, also those beyond kMaxSchemaErrors
  std::vector<SchemaError> errors;   // the first kMaxSchemaErrors of them, in document order
  std::filesystem::path schema_dir;  // the folder used (or the one found lacking)
  std::string detail;                // why the schema or the document could not be used

  bool valid() const { return status == SchemaStatus::kValid; }
};

// The schema folder: the environment variable SPAJAK_SCHEMA_DIR when set (used alone, found
// or not), else ../share/spajak/jpk-schema beside the folder of `executable`, else the copy in
// the source tree the program was built from. Empty when none holds the main schema file.
// `executable` empty means this process's own executable.
std::filesystem::path find_schema_dir(const platform::Environment& env,
                                      const std::filesystem::path& executable = {});

// Validates `document` against the schema in `schema_dir` (empty: status kNoSchema). Never
// touches the network: schema locations given as URLs are served from the folder, any other
// remote address is refused.
SchemaResult validate_jpk_document(const std::filesystem::path& document,
                                   const std::filesystem::path& schema_dir);

// find_schema_dir, then validate_jpk_document.
SchemaResult check_jpk_document(const std::filesystem::path& document,
                                const platform::Environment& env);

// Message texts (ASCII) for the message window, at most 43 characters each:
//   "Dokument zgodny ze schematem"
//   "Dokument niezgodny ze schematem: 3 bledy" + "Pierwszy: wiersz 17, element REGON"
//   "Brak schematu JPK_VAT - nie sprawdzono"
//   "Nie mozna odczytac dokumentu"
std::vector<std::string> schema_message_lines(const SchemaResult& result);

// "1 blad", "2 bledy", "5 bledow", "22 bledy", "112 bledow".
std::string error_count_text(long n);

// The error report (ROB\BLEDY_01.TXT): lines in code page 852, each ending in CR LF. Names
// the document, states the outcome and lists each kept error with its line and element.
std::string schema_report_text(const SchemaResult& result, std::string_view document_name);

// Writes schema_report_text into `file` (replaced); false when it cannot be written.
bool write_schema_report(const std::filesystem::path& file, const SchemaResult& result,
                         std::string_view document_name);

}  // namespace app
