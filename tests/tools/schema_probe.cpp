// Checks a document with the schema this program finds from where it stands, as the installed
// program does: prints the schema folder used, then the message lines. Exit status 0 valid,
// 1 not valid, 3 no schema, 4 document unreadable, 2 wrong use.
#include <cstdio>
#include <cstdlib>

#include "app/schema_check.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: schema_probe DOCUMENT\n");
    return 2;
  }
  platform::Environment env;
  for (char** e = environ; e && *e; ++e) {
    std::string item = *e;
    const size_t eq = item.find('=');
    if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
  }
  const app::SchemaResult r = app::check_jpk_document(argv[1], env);
  std::printf("schema: %s\n", r.schema_dir.string().c_str());
  for (const std::string& line : app::schema_message_lines(r)) std::printf("%s\n", line.c_str());
  switch (r.status) {
    case app::SchemaStatus::kValid:
      return 0;
    case app::SchemaStatus::kInvalid:
      return 1;
    case app::SchemaStatus::kNoSchema:
      return 3;
    case app::SchemaStatus::kUnreadable:
      return 4;
  }
  return 2;
}
