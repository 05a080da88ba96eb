// The bus's log line, in a process of its own (the default logger reads its
// configuration once per process).
#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"
#include "framework/log/log_tool_runner.h"


namespace {

namespace fs = log_test::fs;

TEST(BroadcastLogTest, EveryBroadcastWritesOneTraceLineThroughTheDefaultLogger) {
  const TempFolder temp;
  const fs::path program = temp.Path("probe");
  fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "bus_broadcast_probe", program);
  log_test::WriteTextFile(temp.Path("LogConfig.ini"), "[Default]\nOutputDebugString=T\n");

  const log_test::ToolRun run = log_test::RunTool(program, {"i_broadcast_nobody_listens", "50%s"});

  ASSERT_EQ(run.exit_code, 0);
  const std::string thread = "[T" + std::to_string(run.process_id) + "]";
  EXPECT_EQ(run.debug_output, thread + "[comm_center][T]send_broadcast:i_broadcast_nobody_listens, from cpp\n" +
                                  thread + "[comm_center][T]send_broadcast:50%s, from cpp\n");
}

}  // namespace
