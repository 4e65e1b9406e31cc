// The installed program: `cmake --install` into a temporary prefix puts the program, its
// schema and its manual page in place, and a program standing in the installed bin folder
// validates a document with the installed schema alone, with no network at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/schema_check.h"
#include "tests/support/test_runtime.h"

namespace fs = std::filesystem;

using testing_support::fixtures_dir;
using testing_support::run_command;
using testing_support::TempDir;

TEST(Install, InstalledProgramFindsItsSchemaOffline) {
  if (run_command("command -v cmake") != 0) GTEST_SKIP() << "no cmake";
  TempDir prefix;
  std::string out;
  ASSERT_EQ(run_command("cmake --install '" + std::string(SPAJAK_BINARY_DIR) + "' --prefix '" +
                            prefix.path().string() + "'",
                        &out),
            0)
      << out;
  const fs::path bin = prefix.path() / "bin";
  const fs::path schema = prefix.path() / "share" / "spajak" / "jpk-schema";
  for (const fs::path& p :
       {bin / "spajak", schema / app::kSchemaMainFile, schema / "catalog.xml",
        schema / "StrukturyDanych_v4-0E.xsd", schema / "ElementarneTypyDanych_v4-0E.xsd",
        schema / "KodyUrzedowSkarbowych_v4-0E.xsd", schema / "KodyKrajow_v4-1E.xsd",
        schema / "KodyCechKrajow_v3-0E.xsd", prefix.path() / "share" / "man" / "man1" / "spajak.1"})
    EXPECT_TRUE(fs::is_regular_file(p)) << p;
  ASSERT_EQ(run_command("'" + (bin / "spajak").string() + "' --version", &out), 0) << out;
  EXPECT_EQ(out.rfind("spajak ", 0), 0u) << out;

  // The probe stands where the program stands; no network namespace when that can be had.
  fs::copy_file(fs::path(SPAJAK_BINARY_DIR) / "schema_probe", bin / "schema_probe");
  const std::string offline = run_command("unshare -n true") == 0 ? "unshare -n " : "";
  const auto probe = [&](const fs::path& doc, std::string* text) {
    return run_command("env -u SPAJAK_SCHEMA_DIR " + offline + "'" +
                           (bin / "schema_probe").string() + "' '" + doc.string() + "'",
                       text);
  };
  EXPECT_EQ(probe(fixtures_dir() / "merge" / "expected_jpk_vat.xml", &out), 0) << out;
  EXPECT_EQ(out, "schema: " + schema.string() + "\nDokument zgodny ze schematem\n");
  EXPECT_EQ(probe(fixtures_dir() / "merge" / "sprzedaz_07.xml", &out), 1) << out;
  EXPECT_NE(out.find("Dokument niezgodny ze schematem"), std::string::npos) << out;
}
