// The line a failed configuration write logs, in a process of its own (the
// default logger reads its configuration once per process).
#include <gtest/gtest.h>

#include <string>

#include "framework/log/log_tool_runner.h"

namespace {

namespace fs = log_test::fs;

TEST(EncipheredFileLogTest, AFailedWriteLogsTheStepAndTheSystemsReason) {
  const log_test::TempFolder temp;
  const fs::path program = temp.path() / "probe";
  fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "enciphered_write_probe", program);
  log_test::WriteTextFile(temp.path() / "LogConfig.ini", "[Default]\nOutputDebugString=E\n");

  const std::string missing = (temp.path() / "no-such-folder" / "Quilldrop.xml").string();
  const log_test::ToolRun failed = log_test::RunTool(program, {missing});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.debug_output, "[T" + std::to_string(failed.process_id) + "][config][E][WriteFileEnciphered]" +
                                     missing + " not written, creating the temporary file: No such file or directory\n");

  const log_test::ToolRun written = log_test::RunTool(program, {(temp.path() / "Quilldrop.xml").string()});
  EXPECT_EQ(written.exit_code, 0);
  EXPECT_EQ(written.debug_output, "");
}

}  // namespace
