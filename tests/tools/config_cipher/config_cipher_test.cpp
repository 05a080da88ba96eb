// The configuration cipher tool, started as the demo and a deployment start
// it, checked against the program's own configuration store.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_folder.h"
#include "framework/config/config_store.h"
#include "framework/crypto/enciphered_file.h"
#include "framework/crypto/tea.h"

namespace {

namespace fs = std::filesystem;

// status is -1 when the child was stopped by a signal rather than exiting.
struct ToolRun {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string errors;
};

// Runs the tool in a child whose standard error goes into tool.stderr in the folder. That file is
// read back once the child has ended.
ToolRun RunTool(const TempFolder& folder, const std::vector<std::string>& arguments) {
  const std::string errors_path = folder.Path("tool.stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    const int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If the file cannot be opened, the child keeps the test's standard error and errors reads as
    // empty.
    if (errors >= 0) dup2(errors, 2);
    std::vector<char*> argv{const_cast<char*>(ORBWELD_CONFIG_CIPHER_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so the macro must name the program by its full path. If exec
    // fails, _exit(127) ends the child without running the test's own code.
    execv(ORBWELD_CONFIG_CIPHER_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(errors_path)};
}

// A configuration as a deployment writes it: a selector, a non-ASCII text,
// an address with a query.
const std::string kConfiguration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<Quilldrop>\n"
    "    <Product><GameID>55555</GameID><ProductName>Orbweld \xE5\xA5\xA5</ProductName></Product>\n"
    "    <Skiffet><RepoUri>http://127.0.0.1:8080/repository?x=1&amp;y=2</RepoUri><BranchID>1</BranchID></Skiffet>\n"
    "    <Item id=\"a\">1</Item><Item id=\"B\">2</Item>\n"
    "</Quilldrop>\n";

class ConfigCipherTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ConfigCipherTest, AnEncipheredFileReadsInTheProgramsStoreAndDeciphersToTheSameBytes) {
  folder_.WriteFile("plain.xml", kConfiguration);
  const std::string enciphered = folder_.Path("Quilldrop.xml");
  ASSERT_EQ(RunTool(folder_, {"encipher", folder_.Path("plain.xml"), enciphered}).status, 0);

  const std::string stored = ReadFileBytes(enciphered);
  // The enciphered size follows from the plain size alone, and the root name must not appear in
  // the stored bytes.
  EXPECT_EQ(stored.size(), framework::TeaEncipheredLength(kConfiguration.size()));
  EXPECT_EQ(stored.find("Quilldrop"), std::string::npos) << "the text is stored in the clear";

  framework::CConfig store(enciphered);
  store.SetFile(enciphered, true);
  // The store reads the value with &amp; turned back into a single &.
  EXPECT_EQ(store.GetString("Quilldrop\\Skiffet\\RepoUri", ""), "http://127.0.0.1:8080/repository?x=1&y=2");
  EXPECT_EQ(store.GetString("Quilldrop\\Product\\ProductName", ""), "Orbweld \xE5\xA5\xA5");
  EXPECT_EQ(store.GetInt("Quilldrop\\Product\\GameID", 0), 55555);
  // The test expects the selector to ignore case: id=b finds the item whose id is B, which holds
  // 2.
  EXPECT_EQ(store.GetInt("Quilldrop\\Item[id=b]", 0), 2);

  ASSERT_EQ(RunTool(folder_, {"decipher", enciphered, folder_.Path("back.xml")}).status, 0);
  // Deciphering must return the exact bytes, including the declaration and the line breaks.
  EXPECT_EQ(ReadFileBytes(folder_.Path("back.xml")), kConfiguration);
}

TEST_F(ConfigCipherTest, AFileTheProgramWroteDeciphersAndTheToolMayReplaceItsInput) {
  const std::string path = folder_.Path("Quilldrop.xml");
  {
    framework::CConfig store(path);
    store.SetFile(path, true);
    ASSERT_TRUE(store.SetValue("Quilldrop\\Skiffet\\RetryTimes", "7"));
  }
  // Input and output are the same path, so the tool must read all of the input before it writes.
  ASSERT_EQ(RunTool(folder_, {"decipher", path, path}).status, 0);
  EXPECT_NE(ReadFileBytes(path).find("<RetryTimes>7</RetryTimes>"), std::string::npos) << ReadFileBytes(path);

  ASSERT_EQ(RunTool(folder_, {"encipher", path, path}).status, 0);
  framework::CConfig store(path);
  store.SetFile(path, true);
  EXPECT_EQ(store.GetInt("Quilldrop\\Skiffet\\RetryTimes", 0), 7);
}

TEST_F(ConfigCipherTest, RefusalsLeaveNoOutput) {
  folder_.WriteFile("plain.xml", kConfiguration);
  // A key other than the tool's, so other.xml is a properly enciphered file that the tool still
  // must refuse.
  const framework::TeaKey other_key = {'a', 'n', 'o', 't', 'h', 'e', 'r', ' ', 'd', 'e', 'p', 'l', 'o', 'y', '!', '!'};
  ASSERT_TRUE(framework::WriteFileEnciphered(folder_.Path("other.xml"), kConfiguration, true, other_key));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    // 1 for an input or output the tool refuses, 2 for a command line it cannot use.
    int status;
    const char* says;
  } cases[] = {
      {"a plain file", {"decipher", folder_.Path("plain.xml"), folder_.Path("out.xml")}, 1, "does not decipher"},
      {"another key", {"decipher", folder_.Path("other.xml"), folder_.Path("out.xml")}, 1, "does not decipher"},
      {"no input", {"encipher", folder_.Path("missing.xml"), folder_.Path("out.xml")}, 1, "cannot read"},
      {"no output folder", {"encipher", folder_.Path("plain.xml"), folder_.Path("none/out.xml")}, 1, "cannot write"},
      {"unknown command", {"scramble", folder_.Path("plain.xml"), folder_.Path("out.xml")}, 2, "usage:"},
      {"no output named", {"encipher", folder_.Path("plain.xml")}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool(folder_, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    // Every case names out.xml as its output, so it must never exist. No folder named none may be
    // created for it either.
    EXPECT_FALSE(fs::exists(folder_.Path("out.xml")));
    EXPECT_FALSE(fs::exists(folder_.Path("none")));
  }
}

}  // namespace
