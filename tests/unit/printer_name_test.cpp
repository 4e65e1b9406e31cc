// What a printer name the user gives stands for, the same on every system: the ports, the
// default printer and queues.
#include <gtest/gtest.h>

#include "platform/printing.h"

namespace {

using platform::printing::PrinterName;

TEST(PrinterName, PortsTheDefaultPrinterAndQueues) {
  struct Case {
    const char* given;
    PrinterName::Kind kind;
    const char* name;
  };
  const Case cases[] = {
      {"LPT1", PrinterName::Kind::kPort, "LPT1"},
      {"lpt2:", PrinterName::Kind::kPort, "LPT2"},
      {"  Lpt1  ", PrinterName::Kind::kPort, "LPT1"},
      {"LPT3", PrinterName::Kind::kQueue, "LPT3"},
      {"LPT1X", PrinterName::Kind::kQueue, "LPT1X"},
      {"", PrinterName::Kind::kDefault, ""},
      {"   ", PrinterName::Kind::kDefault, ""},
      {"DEFAULT", PrinterName::Kind::kDefault, ""},
      {"defaultprinter", PrinterName::Kind::kDefault, ""},
      {"DEFAUL", PrinterName::Kind::kQueue, "DEFAUL"},
      {" HP LaserJet ", PrinterName::Kind::kQueue, "HP LaserJet"},
      {"\\\\serwer\\drukarka", PrinterName::Kind::kQueue, "\\\\serwer\\drukarka"},
      {"Drukarka w ksi\xa9gowo\x98"
       "ci",
       PrinterName::Kind::kQueue,
       "Drukarka w ksi\xa9gowo\x98"
       "ci"},  // code page 852 letters stay as they are
  };
  for (const Case& c : cases) {
    const PrinterName p = platform::printing::printer_name(c.given);
    EXPECT_EQ(p.kind, c.kind) << '"' << c.given << '"';
    EXPECT_EQ(p.name, c.name) << '"' << c.given << '"';
  }
}

}  // namespace
