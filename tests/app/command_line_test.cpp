/*
 * Tests the command-line queries in two ways. Most cases set an argument list directly through
 * SetCommandLineArguments. The last test runs a separate probe program and reads its answers back
 * by key. Each fixture case puts a placeholder program name in front of its arguments, and
 * TearDown empties the list again. The fixture holds a LocaleScope for C.UTF-8, and one case
 * narrows it to the plain C locale.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/locale_scope.h"
#include "common/probe_answers.h"

using namespace app;

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  void Given(std::vector<std::string> arguments) {
    // The inserted "/S" itself never counts. That is why the empty case and the "/s" case below
    // expect HasCmdArg("/S") to be false.
    arguments.insert(arguments.begin(), "/S");  // the program itself is never looked at
    SetCommandLineArguments(std::move(arguments));
  }
  // Emptying the list after each case keeps one test's arguments from reaching the next test in
  // the same process.
  void TearDown() override { SetCommandLineArguments(std::vector<std::string>{}); }

  LocaleScope locale_{"C.UTF-8"};
};

TEST_F(CommandLineTest, FlagsMatchWholeArgumentsInTheirExactCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool silent_short, silent_long, skip;
  };
  // Flags match whole arguments in their exact case. "/s", "/SILENT", "-S", "/Silently" and "x/S"
  // all miss, and "/SkipSelDir=1" is not the bare flag.
  const Case cases[] = {
      {{"/S"}, true, false, false},
      {{"x", "/Silent"}, false, true, false},
      {{"/s", "/SILENT", "-S", "/Silently", "x/S"}, false, false, false},
      {{"/SkipSelDir"}, false, false, true},
      {{"/SkipSelDir=1", "/skipseldir"}, false, false, false},
      {{}, false, false, false},
  };
  for (const Case& c : cases) {
    Given(c.arguments);
    EXPECT_EQ(HasCmdArg("/S"), c.silent_short) << testing::PrintToString(c.arguments);
    EXPECT_EQ(HasCmdArg("/Silent"), c.silent_long) << testing::PrintToString(c.arguments);
    EXPECT_EQ(IsSkipSelDir(), c.skip) << testing::PrintToString(c.arguments);
  }
  // An empty key finds nothing, even when an empty argument is present.
  Given({"", "/S"});
  EXPECT_FALSE(HasCmdArg(""));
}

TEST_F(CommandLineTest, ValueOptionsTakeTheFirstArgumentContainingTheKey) {
  Given({"a", "x/D=/games/one", "/D=/games/two"});
  std::string argument, value = "old";
  // FindCmdArg gives back the whole argument that contains the key, while GetCmdArgValue gives
  // only what follows the key.
  ASSERT_TRUE(FindCmdArg("/D=", argument));
  EXPECT_EQ(argument, "x/D=/games/one");
  ASSERT_TRUE(GetCmdArgValue("/D=", value));
  EXPECT_EQ(value, "/games/one");  // the key may stand anywhere

  Given({"/D=", "/D=/games/two"});  // the first one is empty, and later ones are never tried
  value = "old";
  // A failed lookup leaves the output string as it was, so a caller's preset default survives.
  EXPECT_FALSE(GetCmdArgValue("/D=", value));
  EXPECT_EQ(value, "old");
  EXPECT_FALSE(GetCmdArgValue("", value));
  EXPECT_FALSE(FindCmdArg("/X=", argument));

  Given({"/D=/Program Files/Game /D=x"});  // only the first occurrence of the key counts
  // GetCmdArgValueW takes everything after the first "/D=", spaces and later copies of the key
  // included.
  ASSERT_TRUE(GetCmdArgValueW("/D=", value));
  EXPECT_EQ(value, "/Program Files/Game /D=x");
}

TEST_F(CommandLineTest, InstallDirPrefersD_AndFallsBackToDst) {
  struct Case {
    std::vector<std::string> arguments;
    std::string folder;
  };
  // "/D=" wins in either order. "/Dst=" is used only when the first "/D=" argument has no value,
  // and a UTF-8 folder comes back unchanged.
  const Case cases[] = {
      {{"/Dst=/b", "/D=/a"}, "/a"},
      {{"/D=/a", "/Dst=/b"}, "/a"},
      {{"/Dst=/b"}, "/b"},
      {{"/D=", "/Dst=/b", "/D=/a"}, "/b"},  // an empty "/D=" falls back even with a later one
      {{"/D=", "/Dst="}, ""},
      {{"/S"}, ""},
      {{"/D=/spiele/caf\xC3\xA9"}, "/spiele/caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    Given(c.arguments);
    EXPECT_EQ(GetCmdInstallDir(), c.folder) << testing::PrintToString(c.arguments);
  }
}

TEST_F(CommandLineTest, OnlyTheExactValueFalseStopsTheLauncherStart) {
  struct Case {
    std::vector<std::string> arguments;
    bool start;
  };
  // Only the exact value "false" stops the start. The first matching argument decides, so an empty
  // one hides a later "false".
  const Case cases[] = {
      {{"/StartAfterInstall=false"}, false},
      {{"/StartAfterInstall=true"}, true},
      {{"/StartAfterInstall=False"}, true},
      {{"/StartAfterInstall=0"}, true},
      {{"/StartAfterInstall="}, true},
      {{"/StartAfterInstall=", "/StartAfterInstall=false"}, true},
      {{}, true},
  };
  for (const Case& c : cases) {
    Given(c.arguments);
    EXPECT_EQ(IsStartAfterInstall(), c.start) << testing::PrintToString(c.arguments);
  }
  Given({"/StartAfterInstall=yes"});
  EXPECT_TRUE(CmdArgValueEquals("yes"));
  // The value must match whole: "ye" is only a prefix of "yes".
  EXPECT_FALSE(CmdArgValueEquals("ye"));
}

TEST_F(CommandLineTest, UTF8ArgumentsStayAsTheyAreInEveryLocaleAndOthersAreReadInTheLocaleCharacterSet) {
  LocaleScope ascii("C");
  ASSERT_TRUE(ascii.ok());
  Given({"/D=/tmp/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD", "/T=\xC3\xA9"});
  EXPECT_EQ(GetCmdInstallDir(), "/tmp/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
  EXPECT_TRUE(HasCmdArg("/T=\xC3\xA9"));
  Given({"/D=/spiele/caf\xE9"});  // not UTF-8, and not in the C locale's character set
  // The lone 0xE9 byte turns into EF BF BD, the UTF-8 form of the replacement character U+FFFD.
  EXPECT_EQ(GetCmdInstallDir(), "/spiele/caf\xEF\xBF\xBD");
}

// The string is run as a shell command line, so single quotes in `arguments` keep a spaced
// argument such as '/D=/games/Orbweld Game' whole.
std::map<std::string, std::string> RunProbe(const std::string& arguments) {
  return ProbeAnswers("LC_ALL=C.UTF-8 " + std::string(ORBWELD_TEST_TOOLS_DIR) + "/command_line_probe " +
                      arguments);
}

TEST(CommandLineProcessTest, TheProgramsOwnArgumentsDriveTheAnswersAndSilentModeIsKept) {
  // The probe answers every query twice, once as "first" and once as "second".
  auto answers = RunProbe("/Silent /SkipSelDir '/D=/games/Orbweld Game' /StartAfterInstall=false");
  EXPECT_EQ(answers["first silent"], "1");
  EXPECT_EQ(answers["first skip"], "1");
  EXPECT_EQ(answers["first dir"], "/games/Orbweld Game");
  EXPECT_EQ(answers["first start"], "0");
  // Only the silent answer is kept for the process's life.
  EXPECT_EQ(answers["second silent"], "1");
  // On the second ask, skip, folder and start are back at their defaults.
  EXPECT_EQ(answers["second skip"], "0");
  EXPECT_EQ(answers["second dir"], "");
  EXPECT_EQ(answers["second start"], "1");

  // Lowercase "/s" is not the silent flag in a real process either.
  answers = RunProbe("/s");
  EXPECT_EQ(answers["first silent"], "0");

  // A new user without a locale: the folder must arrive byte for byte.
  answers = ProbeAnswers("LC_ALL=C " + std::string(ORBWELD_TEST_TOOLS_DIR) +
                         "/command_line_probe /S '/D=/tmp/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD'");
  EXPECT_EQ(answers["first dir"], "/tmp/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD");
}

}  // namespace
