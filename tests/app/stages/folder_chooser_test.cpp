/*
 * Tests the default folder chooser with shell-script fakes named zenity or kdialog placed on PATH.
 * Each fake writes the arguments it received to a file beside itself and prints whatever its
 * script says, so a test can check both what the chooser was told and how the output becomes the
 * chosen folder. Setting ORBWELD_FOLDER_CHOOSER to "kit" selects the program's own dialog instead
 * of the desktop tools. The PathDialogTest cases run a probe program on a virtual X display
 * through run_under_xvfb.sh and read its answers by key, skipping when the probe reports
 * "skipped".
 */
#include "app/stages/folder_chooser.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/probe_answers.h"
#include "common/temp_folder.h"
#include "kit/language/language_table.h"
#include "kit/resources/resources.h"
#include "kit/window/x11_display.h"

using namespace app;

namespace {

// Puts fake desktop choosers on PATH: each writes its arguments, one a line,
// beside itself and answers as its script says.
class FolderChooserTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    // PATH is replaced, not extended, so only the fakes in the temporary folder can be found; a
    // zenity that was never written is really missing, and the chooser falls back to kdialog.
    setenv("PATH", temp_.path().c_str(), 1);
    // Cleared so that a value inherited from the surrounding environment cannot pick another
    // chooser.
    unsetenv("ORBWELD_FOLDER_CHOOSER");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("ORBWELD_FOLDER_CHOOSER");
    // Undoes the headless switch that the kdialog test turns on, so later tests are not affected
    // by it.
    kit::SetHeadless(false);
  }

  void FakeChooser(const std::string& name, const std::string& answer_lines) {
    // $0 is the script's own path, so the arguments go to "<name>.args" in the temporary folder,
    // one per line; answer_lines then decide the output and the exit status.
    temp_.WriteFile(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" + answer_lines);
    chmod(temp_.Path(name).c_str(), 0755);
  }
  std::string Arguments(const std::string& name) const { return ReadFileBytes(temp_.Path(name + ".args")); }

  TempFolder temp_;
  std::string saved_path_;
};

TEST_F(FolderChooserTest, TheDesktopChooserGetsItsArgumentsWithoutAShellAndItsAnswerIsTheFolder) {
  FakeChooser("zenity", "echo /games/picked\n");
  // A start folder a shell would expand: it must arrive as written.
  const std::string start = "/tmp/$(touch pwned) `x`";
  const std::optional<std::string> chosen = MakeDefaultFolderChooser()->Choose(nullptr, "Please select a path", start);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/games/picked");
  // A trailing slash is added to the start folder, so the start folder shown above arrives as
  // "--filename=/tmp/$(touch pwned) `x`/".
  EXPECT_EQ(Arguments("zenity"),
            "--file-selection\n--directory\n--title\nPlease select a path\n--filename=" + start + "/\n");
  // A shell would have run $(touch pwned) in the current folder, so the file's absence shows that
  // no shell parsed the start folder.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(FolderChooserTest, ACancelledOrSilentChooserGivesNothing) {
  // Each script fails in a different way: a non-zero exit, a path printed with a non-zero exit,
  // success with no output, and a path that is not absolute. Every one of them must give no
  // folder.
  const char* scripts[] = {"exit 1\n", "echo /games/picked; exit 1\n", "exit 0\n", "echo relative\n"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    FakeChooser("zenity", script);
    EXPECT_FALSE(MakeDefaultFolderChooser()->Choose(nullptr, "t", "/games"));
  }
}

TEST_F(FolderChooserTest, KdialogServesWhenZenityIsMissingAndTheSettingTakesTheOwnDialog) {
  FakeChooser("kdialog", "echo /games/from-kdialog\n");
  const std::optional<std::string> chosen = MakeDefaultFolderChooser()->Choose(nullptr, "Please select a path", "");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/games/from-kdialog");
  // An empty start folder still reaches kdialog as "/".
  EXPECT_EQ(Arguments("kdialog"), "--title\nPlease select a path\n--getexistingdirectory\n/\n");

  // The program's own dialog, which cannot be shown without a display.
  setenv("ORBWELD_FOLDER_CHOOSER", "kit", 1);
  kit::SetHeadless(true);
  // The record is removed first, so its absence afterwards proves kdialog was not started at all.
  std::filesystem::remove(temp_.Path("kdialog.args"));
  EXPECT_FALSE(MakeDefaultFolderChooser()->Choose(nullptr, "Please select a path", "/games"));
  EXPECT_FALSE(std::filesystem::exists(temp_.Path("kdialog.args")));
}

}  // namespace

namespace {

// The program's own dialog on a virtual display of its own, answered by
// xdotool as a user would.
TEST(PathDialogTest, OkGivesThePathFieldAndCancelGivesNothing) {
  // Adjacent literals are joined at compile time, so both directory macros have to expand to
  // string literals.
  const std::string command =
      "bash " ORBWELD_SOURCE_DIR "/tests/kit/run_under_xvfb.sh " ORBWELD_TEST_TOOLS_DIR "/path_dialog_probe ";
  auto answers = ProbeAnswers(command + "ok '/games/Orb Game'");
  if (answers.count("skipped") != 0) GTEST_SKIP() << "path dialog test skipped: " << answers["skipped"];
  EXPECT_EQ(answers["answer"], "/games/Orb Game");
  EXPECT_EQ(ProbeAnswers(command + "cancel /games")["answer"], "none");
  // "ok" with no path leaves the field empty, and the dialog answers "none".
  EXPECT_EQ(ProbeAnswers(command + "ok")["answer"], "none") << "an empty field is no folder";
}

TEST(PathDialogTest, ButtonsSpeakThePlayersLanguage) {
  const std::string german = ORBWELD_SOURCE_DIR "/res/language/de_DE.xml";
  auto answers = ProbeAnswers("bash " ORBWELD_SOURCE_DIR "/tests/kit/run_under_xvfb.sh " ORBWELD_TEST_TOOLS_DIR
                              "/path_dialog_probe cancel /games " +
                              german);
  if (answers.count("skipped") != 0) GTEST_SKIP() << "path dialog test skipped: " << answers["skipped"];
  kit::LanguageTable texts;
  kit::Resources resources;
  resources.UseFolder(ORBWELD_SOURCE_DIR "/res");
  ASSERT_TRUE(texts.Load(resources, "language/de_DE.xml"));
  // This guards the checks below: if the German table said "Cancel", an English button label would
  // match it by chance.
  ASSERT_NE(texts.Text("TXT_CANCEL"), "Cancel");
  EXPECT_EQ(answers["ok_text"], texts.Text("TXT_OK"));
  EXPECT_EQ(answers["cancel_text"], texts.Text("TXT_CANCEL"));
  EXPECT_EQ(answers["answer"], "none");
}

// The dialog opens with the keyboard in its folder field: what the player
// types replaces the proposed folder, and Return takes it.
TEST(PathDialogTest, TypingGoesIntoTheFolderFieldAtOnce) {
  // In "type" mode the dialog proposes /games/proposed and the probe types /games/typed; the
  // answer shows that typing replaced the proposal rather than being added to it.
  const std::string command = "bash " ORBWELD_SOURCE_DIR "/tests/kit/run_under_xvfb.sh " ORBWELD_TEST_TOOLS_DIR
                              "/path_dialog_probe type /games/proposed /games/typed";
  auto answers = ProbeAnswers(command);
  if (answers.count("skipped") != 0) GTEST_SKIP() << "path dialog test skipped: " << answers["skipped"];
  EXPECT_EQ(answers["answer"], "/games/typed");
}

}  // namespace
