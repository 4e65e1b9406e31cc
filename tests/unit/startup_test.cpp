// Start-up: session settings and the initial session variables.
#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/jpk_dbf.h"
#include "tests/support/test_runtime.h"

using testing_support::TestRuntime;

// The fields run year, month, day, hour, minute, second. Single-digit parts are written with a
// leading zero.
TEST(Startup, GenerationTimeAlwaysUsesTwoDigits) {
  EXPECT_EQ(app::generation_time({2027, 3, 1, 8, 5, 9, 0}), "2027-03-01T08:05:09");
  EXPECT_EQ(app::generation_time({2026, 12, 9, 23, 43, 41, 0}), "2026-12-09T23:43:41");
}

TEST(Startup, SessionVariablesStartWithTheirValues) {
  // The runtime clock is fixed, so DATA_WYT can be compared with a known text.
  TestRuntime t({2027, 3, 1, 8, 5, 9, 0});
  app::JpkSession doc;
  // Set to "2" beforehand to show that create_session_variables overwrites it with "1".
  doc.J_USUN_PL = "2";
  app::apply_session_settings(t.rt);
  app::create_session_variables(t.rt, doc);
  app::create_row_buffer(doc);
  EXPECT_EQ(t.rt.vars.STACJA, 1);
  EXPECT_EQ(doc.J_USUN_PL, "1");
  EXPECT_EQ(doc.M_CEL, "1");
  EXPECT_EQ(doc.DATA_WYT, "2027-03-01T08:05:09");
  EXPECT_EQ(doc.POLE, "");
  EXPECT_FALSE(t.rt.screen.cursor_on());
  EXPECT_EQ(t.rt.screen.color(), "");
  // The row buffer holds 57 fields, each as a string of its width. M_K49 is not one of them, so
  // find gives nullptr.
  EXPECT_EQ(*doc.row.find("M_S_Z"), " ");
  EXPECT_EQ(*doc.row.find("M_LP_NEW"), "      ");
  EXPECT_EQ(doc.row.find("M_NODB")->size(), 120u);
  EXPECT_EQ(*doc.row.find("M_DATA"), "");
  EXPECT_EQ(doc.row.find("M_K49"), nullptr);
  EXPECT_EQ(doc.row.size(), 57u);
}
