// Windows: a drive letter is that drive, names keep their Polish letters through the wide
// file interface, and the environment and host name arrive as UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "platform/cp852.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "platform/os.h"
#include "tests/support/test_runtime.h"

namespace {

namespace fs = std::filesystem;
using platform::Files;
using platform::path_from_utf8;
using testing_support::TestRuntime;

TEST(WindowsDrives, ADriveLetterIsThatDriveWhateverTheEnvironment) {
  TestRuntime t;
  Files f(t.dir.path(), {{"HOME", "C:\\users\\x"}, {"SPAJAK_DRIVE_C", "D:\\elsewhere"}});
  EXPECT_EQ(f.resolve("C:\\JPK_VAT\\JPK_VAT.XML"), fs::path(L"C:\\jpk_vat\\jpk_vat.xml"));
  EXPECT_EQ(f.resolve("q:\\x"), fs::path(L"Q:\\x"));
  EXPECT_EQ(f.resolve("D:"), fs::path(L"D:\\"));
  EXPECT_EQ(platform::drive_root('c', {}), fs::path(L"C:\\"));
}

TEST(WindowsDrives, AFullPathOnADriveReachesTheFile) {
  TestRuntime t;
  testing_support::write_file(t.file("Plik.TXT"), "tresc");
  // The temporary folder written as a DOS path in upper case, as a user would type it.
  std::string dos = (t.dir.path() / "PLIK.TXT").string();
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(dos[1], ':');
  EXPECT_TRUE(t.rt.files.exists(dos));
  EXPECT_TRUE(fs::equivalent(t.rt.files.resolve(dos), t.file("Plik.TXT")));
  EXPECT_TRUE(t.rt.files.make_dir(dos.substr(0, dos.size() - 8) + "NOWY"));
  EXPECT_TRUE(fs::is_directory(t.file("nowy")));
}

TEST(WindowsNames, PolishNamesRoundTripThroughTheListing) {
  TestRuntime t;
  const std::string name = "Zażółć gęślą.XML";  // UTF-8, as the program holds names
  {
    std::FILE* f = platform::open_file(t.dir.path() / path_from_utf8(name), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<a/>", f);
    std::fclose(f);
  }
  ASSERT_TRUE(fs::exists(t.dir.path() / L"Zażółć gęślą.XML"));  // the wide name on disk
  const auto listed = t.rt.files.list("*.xml");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, name);
  EXPECT_EQ(listed[0].size, 4u);
  const fs::path entry = t.rt.files.entry(listed[0].name);
  EXPECT_EQ(entry, t.dir.path() / L"Zażółć gęślą.XML");
  std::FILE* f = platform::open_file(entry, "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer), "<a/>");
  // Typed names are lower-cased in A-Z only and still find the file.
  EXPECT_TRUE(t.rt.files.exists("ZAżółć GĘŚLĄ.xml"));
  EXPECT_EQ(platform::display_name(name), "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5.XML");
}

TEST(WindowsNames, PolishFoldersAreMadeAndWrittenInto) {
  TestRuntime t;
  ASSERT_TRUE(t.rt.files.make_dir("Łódź"));
  EXPECT_TRUE(fs::is_directory(t.dir.path() / L"Łódź"));
  // Only A-Z are lower-cased; Windows finds the folder whatever the case of the rest.
  const fs::path file = t.rt.files.resolve("ŁÓDŹ\\RAPORT.TXT");
  std::FILE* f = platform::open_file(file, "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(t.dir.path() / L"Łódź" / L"raport.txt"));
  EXPECT_TRUE(t.rt.files.exists("łódź\\raport.txt"));
  EXPECT_TRUE(t.rt.files.remove("ŁÓDŹ\\RAPORT.TXT"));
  EXPECT_FALSE(fs::exists(file));
}

// A name typed on the console arrives in code page 852, not UTF-8; it names the same file.
TEST(WindowsNames, NamesTypedInCodePage852ReachTheirFiles) {
  TestRuntime t;
  const std::string typed = platform::cp852::from_utf8("Łódź");
  ASSERT_NE(typed, "Łódź");
  ASSERT_TRUE(t.rt.files.make_dir(typed));
  EXPECT_TRUE(fs::is_directory(t.dir.path() / L"Łódź"));
  EXPECT_EQ(platform::path_from_utf8(typed), fs::path(L"Łódź"));
  EXPECT_EQ(platform::utf8_name(fs::path(L"Łódź")), "Łódź");
}

// Files past 4 GB: seek_file takes 64-bit offsets (a sparse file, nothing is written).
TEST(WindowsFiles, SeeksPastFourGigabytes) {
  TestRuntime t;
  constexpr int64_t kFar = 5'000'000'000;
  std::FILE* f = platform::open_file(t.file("duzy.bin"), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(platform::seek_file(f, kFar));
  std::fputc('x', f);
  std::fclose(f);
  EXPECT_EQ(fs::file_size(t.file("duzy.bin")), static_cast<uintmax_t>(kFar + 1));
  f = platform::open_file(t.file("duzy.bin"), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(platform::seek_file(f, kFar));
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

TEST(WindowsEnvironment, ValuesAndNamesArriveAsUtf8InUpperCase) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"Spajak_Test_Miasto", L"Łódź"));
  const platform::Environment env = platform::process_environment();
  SetEnvironmentVariableW(L"Spajak_Test_Miasto", nullptr);
  ASSERT_EQ(env.count("SPAJAK_TEST_MIASTO"), 1u);
  EXPECT_EQ(env.at("SPAJAK_TEST_MIASTO"), "Łódź");
  for (const auto& [name, value] : env) EXPECT_FALSE(name.empty() || name[0] == '=') << name;
  EXPECT_FALSE(platform::host_name().empty());
}

}  // namespace
