// The Windows printing layer's rules: printer names between code page 852, UTF-8 and wide
// text; what a name stands for (ports, the default printer, queues); and refusals with a
// reason. Raw jobs through the spooler into a real scheduler are proved end to end by
// tests/e2e/windows_printing_test.cpp.
#include <gtest/gtest.h>

#include "platform/page_device.h"
#include "platform/printing.h"
#include "platform/win32/printer_names.h"
#include "tests/support/test_runtime.h"

namespace {

namespace printing = platform::printing;
using platform::win32::PrinterTarget;

TEST(PrinterNames, NarrowNamesAreCodePage852OrUtf8AndRoundTrip) {
  struct Case {
    const char* narrow;
    const wchar_t* wide;
  };
  const Case cases[] = {
      {"HP LaserJet 4", L"HP LaserJet 4"},
      {"Drukarka w ksi\xa9gowo\x98"
       "ci",
       L"Drukarka w ksi\u0119gowo\u015bci"},  // code page 852
      {"\x9f\xa2"
       "d\xab",
       L"\u010d\u00f3d\u017a"},
      {"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::win32::printer_name_to_wide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(platform::win32::printer_name_to_narrow(c.wide), c.narrow) << c.narrow;
  }
  // UTF-8 is read as UTF-8; a name with a character code page 852 lacks goes out as UTF-8
  // and comes back the same.
  EXPECT_EQ(platform::win32::printer_name_to_wide("Drukarka \xc4\x85"), L"Drukarka \u0105");
  for (const wchar_t* wide : {L"Imprimante \u20ac", L"\u30d7\u30ea\u30f3\u30bf", L"\u0105\u20ac"}) {
    const std::string narrow = platform::win32::printer_name_to_narrow(wide);
    EXPECT_EQ(platform::win32::printer_name_to_wide(narrow), wide) << narrow;
  }
}

// Which kind a name is, is printing::printer_name's (tests/unit/printer_name_test.cpp);
// here the name each kind carries in the wide form the printing interface takes.
TEST(PrinterNames, ATargetCarriesItsNameWide) {
  struct Case {
    const char* name;
    PrinterTarget::Kind kind;
    const wchar_t* target;
  };
  const Case cases[] = {
      {"lpt2:", PrinterTarget::Kind::kPort, L"LPT2"},
      {"defaultprinter", PrinterTarget::Kind::kDefault, L""},
      {" HP LaserJet ", PrinterTarget::Kind::kQueue, L"HP LaserJet"},
      {"Drukarka w ksi\xa9gowo\x98"
       "ci",
       PrinterTarget::Kind::kQueue, L"Drukarka w ksi\u0119gowo\u015bci"},
  };
  for (const Case& c : cases) {
    const PrinterTarget t = platform::win32::printer_target(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.name, c.target) << c.name;
  }
}

TEST(SpoolerPrinting, AnUnknownQueueIsRefusedWithItsName) {
  std::string error;
  EXPECT_EQ(printing::open_raw({}, "spajak no such queue", &error), nullptr);
  EXPECT_NE(error.find("spajak no such queue"), std::string::npos) << error;
  EXPECT_FALSE(printing::printer_exists({}, "spajak no such queue"));

  error.clear();
  EXPECT_EQ(platform::create_page_device({}, "spajak no such queue", {}, &error), nullptr);
  EXPECT_NE(error.find("spajak no such queue"), std::string::npos) << error;
}

TEST(SpoolerPrinting, APdfIsNotSentThroughTheSpooler) {
  testing_support::TempDir dir;
  const auto pdf = testing_support::write_file(dir.path() / "a.pdf", "%PDF-1.4\n%%EOF\n");
  std::string error;
  EXPECT_FALSE(printing::submit_pdf({}, "HP", pdf, &error));
  EXPECT_NE(error.find("WIN32"), std::string::npos) << error;
}

TEST(SpoolerPrinting, TheDefaultPrinterAgreesWithItsReadiness) {
  // Whatever printers this machine has: no default printer is never ready, and the
  // default printer's own name reaches the same printer.
  const std::string name = printing::default_printer({});
  if (name.empty()) {
    EXPECT_FALSE(printing::default_printer_ready({}));
    EXPECT_FALSE(printing::printer_exists({}, "DEFAULT"));
    std::string error;
    EXPECT_EQ(printing::open_raw({}, "DEFAULTPRINTER", &error), nullptr);
    EXPECT_EQ(error, "brak drukarki domyslnej");
    EXPECT_EQ(platform::create_page_device({}, "", {}, &error), nullptr);
    EXPECT_EQ(error, "no default printer");
  } else {
    EXPECT_TRUE(printing::printer_exists({}, name));
    EXPECT_TRUE(printing::printer_exists({}, "DEFAULT"));
  }
}

TEST(SpoolerPrinting, APortWithoutDeviceOrPrinterIsRefused) {
  // Neither a printer of this machine nor a device is connected to LPT2 in the test's
  // wine prefix; on a machine with one this test says so and stops.
  if (printing::printer_exists({}, "LPT2")) GTEST_SKIP() << "this machine has an LPT2";
  std::string error;
  EXPECT_EQ(printing::open_raw({}, "lpt2:", &error), nullptr);
  EXPECT_NE(error.find("LPT2"), std::string::npos) << error;
  EXPECT_EQ(platform::create_page_device({}, "LPT2", {}, &error), nullptr);
  EXPECT_EQ(error, "no printer on port LPT2");
}

TEST(SpoolerPrinting, APortRedirectedToAFileOrQueueByTheEnvironment) {
  testing_support::TempDir dir;
  const auto target = dir.path() / "port1.prn";
  const platform::Environment env{{"SPAJAK_LPT1", target.string()},
                                  {"SPAJAK_LPT2", "spajak no such queue"}};
  EXPECT_TRUE(printing::printer_exists(env, "LPT1"));
  std::string error;
  auto sink = printing::open_raw(env, "lpt1:", &error);
  ASSERT_NE(sink, nullptr) << error;
  const std::string bytes = std::string("\x1b(s3B\xa5\r\n\x0c", 8) + std::string(1, '\0');
  EXPECT_TRUE(sink->write(bytes));
  EXPECT_TRUE(sink->close()) << sink->error();
  EXPECT_EQ(testing_support::read_file(target), bytes);

  EXPECT_FALSE(printing::printer_exists(env, "LPT2"));
  EXPECT_EQ(printing::open_raw(env, "LPT2", &error), nullptr);
  EXPECT_NE(error.find("spajak no such queue"), std::string::npos) << error;
}

}  // namespace
