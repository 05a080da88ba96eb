/*
 * Checks that ProcessExitStatus keeps a code's low eight bits, so -1 gives 255, and that any
 * nonzero code whose low byte is zero, such as 256, gives 1.
 */
#include "app/exit_status.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

TEST(ProcessExitStatus, KeepsLowBitsAndNeverTurnsAFailureIntoSuccess) {
  const struct {
    int code;
    int status;
  } cases[] = {
      {0, 0},         {1, 1},         {255, 255},     {-1, 255},
      {7200001, 1},   {7200101, 101}, {7200102, 102}, {7200103, 103},
      {256, 1},       {7200000, 1},   {-256, 1},      {0x7FFFFF00, 1},
      {static_cast<int>(0x80000000u), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessExitStatus(c.code), c.status) << "code " << c.code;
  }
}

}  // namespace
