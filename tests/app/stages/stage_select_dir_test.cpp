/*
 * Tests the stage that picks and checks the install folder. It covers the order of the validation
 * rules, free space against the need, how the install folder is derived, the default proposal, and
 * the precedence of command line, remembered record and proposal. It also covers confirmation, the
 * folder chooser, the panel's display and how a refused folder ends a run. A probed subclass
 * supplies disk figures, default candidates and a scripted chooser. A panel window keeps the last
 * values shown, and RepoService answers repository-size requests. Manager() builds the manager
 * lazily, tests reset it for a fresh run, and an ended run is detected by draining a posted quit
 * message.
 */
#include "app/stages/stage_select_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/services/repo_messages.h"
#include "app/stage_messages.h"
#include "app/stages/folder_chooser.h"
#include "app/support/test_stages.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/bus/control_base.h"
#include "kit/language/language_table.h"

using namespace app;

namespace fs = std::filesystem;

namespace {

// 2^30 bytes; the panel shows sizes in units of this.
constexpr uint64_t kGiB = 1073741824;

// Answers the chooser with a scripted folder (or a cancel) and records that
// it was asked.
class ScriptedChooser : public FolderChooser {
 public:
  // The counter and title are references into the probed stage's fields, so that stage must
  // outlive the chooser. A new chooser is made for each BrowseFolder call.
  ScriptedChooser(std::optional<std::string> answer, int& calls, std::string& title, std::function<void()> while_open)
      : answer_(std::move(answer)), calls_(calls), title_(title), while_open_(std::move(while_open)) {}
  std::optional<std::string> Choose(platform::WindowHandle, const std::string& title, const std::string&) override {
    ++calls_;
    title_ = title;
    // The hook runs while the chooser counts as open, letting a test call BrowseFolder again from
    // inside it.
    if (while_open_) while_open_();
    // A nullopt answer acts as a cancel.
    return answer_;
  }

 private:
  std::optional<std::string> answer_;
  int& calls_;
  std::string& title_;
  std::function<void()> while_open_;
};

// The stage with the disk figures, the proposal's candidates and the chooser
// in the test's hands. Figures of paths not named are 10 GiB free of 20 GiB.
class ProbedSelectDir : public StageSelectDir {
 public:
  using StageSelectDir::StageSelectDir;
  std::map<std::string, std::optional<platform::DiskSpace>> figures;
  std::vector<std::string> candidates;
  std::optional<std::string> chooser_answer;
  int chooser_calls = 0;
  std::string chooser_title;
  std::function<void()> while_chooser_open;

 protected:
  // A path in the map gets its entry, and a nullopt entry means no figures could be read. Any
  // other path gets 10 GiB free of 20 GiB. The first figure is the free space, as the 4.0 GB
  // messages show.
  std::optional<platform::DiskSpace> DiskFigures(const std::string& path) override {
    const auto found = figures.find(path);
    if (found != figures.end()) return found->second;
    return platform::DiskSpace{10 * kGiB, 20 * kGiB};
  }
  std::vector<std::string> DefaultDirCandidates() override { return candidates; }
  // The chooser copies the current answer and hook, so a change after this call does not reach an
  // already-open chooser.
  std::unique_ptr<FolderChooser> MakeFolderChooser() override {
    return std::make_unique<ScriptedChooser>(chooser_answer, chooser_calls, chooser_title, while_chooser_open);
  }
};

// A main window that keeps what the stage showed last.
class PanelWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  void SetInstallPath(const std::string& path) override { shown_path = path; }
  // The stage reads the edited text from here, so a test types a path by setting edited_path.
  std::string GetInstallPath() const override { return edited_path; }
  void ShowDiskTips(bool is_error, const std::string& text) override {
    tips_error = is_error;
    tips = text;
  }
  void EnableInstallBtn(bool enable) override { install_enabled = enable; }
  void ShowDiskState(bool show) override { valid_mark = show; }
  // The first figure is not kept; the free space and the need are stored in GiB as the stage
  // passes them.
  void UpdateDiskUsage(double, double free, double need) override {
    free_gib = free;
    need_gib = need;
    usage_shown = true;
  }
  void HideDiskUsage() override { usage_shown = false; }
  std::string shown_path, edited_path, tips;
  bool tips_error = false;
  bool install_enabled = false;
  bool valid_mark = false;
  bool usage_shown = false;
  double free_gib = 0, need_gib = 0;
};

// Serves the repository record's uncompressed size.
class RepoService : public framework::control_base {
 public:
  // The handler fills in the uncompressed size on any repository-info request. The space test
  // creates one instance at a time so that a single size answers.
  explicit RepoService(uint64_t size) {
    register_typed_service<i_service_get_repo_info>(
        [size](std::shared_ptr<i_service_get_repo_info> msg) { msg->repo_info.total_uncompress_size = size; });
  }
};

// Every queued message is discarded, and the function reports whether a quit message was among
// them.
bool DrainQuit() {
  bool quit = false;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.message == platform::kQuitMessage) quit = true;
  }
  return quit;
}

// Matching messages are counted, and all others, for any window, are discarded as well.
int CountPosted(platform::WindowHandle window, platform::MessageId id) {
  int count = 0;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.window == window && message.message == id) ++count;
  }
  return count;
}

class StageSelectDirTest : public testing::Test {
 protected:
  void SetUp() override {
    DrainQuit();
    // The "%s" placeholders receive formatted sizes such as "2.0 GB", the need shown when the
    // configuration gives no MinNeedSize.
    kit::LanguageTexts().LoadFromText(
        "<Language>"
        "<Text id=\"TIPS_RECYCLE_PATH\" value=\"recycle\"/>"
        "<Text id=\"TIPS_INVALID_PATH_TOO_LONG\" value=\"too long\"/>"
        "<Text id=\"TIPS_INVALID_PATH_ILLEGAL\" value=\"root\"/>"
        "<Text id=\"TIPS_INVALID_PATH_NO_PERMISSION\" value=\"no permission\"/>"
        "<Text id=\"TIPS_NO_SPACE\" value=\"need %s, free %s\"/>"
        "<Text id=\"TXT_GAME_INSTALL_SIZE\" value=\"need %s\"/>"
        "<Text id=\"TXT_PATH_DIALOG_TITLE\" value=\"pick a folder\"/>"
        "</Language>");
    SetCommandLineArguments(std::vector<std::string>{"prog"});
    // The default configuration names only the product "Orb", which is the folder NormalizePath
    // appends.
    temp_.WriteFile(
        "Quilldrop.xml",
        "<?xml version=\"1.0\"?>\n<Quilldrop><Product><ProductName>Orb</ProductName></Product></Quilldrop>\n");
  }
  void TearDown() override {
    stage_.reset();
    manager_.reset();
    DrainQuit();
    SetCommandLineArguments(std::vector<std::string>{});
  }

  WrenlyManager& Manager() {
    // The local configuration is pointed at the temp folder's Local.xml, so remembered records are
    // read from and written to it.
    if (!manager_) {
      manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
      EXPECT_TRUE(manager_->Initialize(false));
      manager_->local_config_.SetFile(temp_.Path("Local.xml"), false);
    }
    return *manager_;
  }

  // A stage of the manager, initialised with the test's configuration and
  // talking to the panel window.
  ProbedSelectDir& Stage(const std::string& config_body = "") {
    stage_ = std::make_unique<ProbedSelectDir>(&Manager());
    // With no body the configuration file written last is kept, including one written by an
    // earlier Stage call in the same test.
    if (!config_body.empty()) {
      temp_.WriteFile("Quilldrop.xml", "<?xml version=\"1.0\"?>\n<Quilldrop>" + config_body + "</Quilldrop>\n");
    }
    stage_->SetFile(temp_.Path("Quilldrop.xml"), false);
    stage_->Init();
    stage_->main_window = &window_;
    return *stage_;
  }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  PanelWindow window_{nullptr};
  std::shared_ptr<WrenlyManager> manager_;
  std::unique_ptr<ProbedSelectDir> stage_;
};

TEST_F(StageSelectDirTest, ValidationAppliesTheRulesInOrder) {
  fs::create_directories(temp_.Path("dir?x"));
  temp_.WriteFile("file", "x");
  fs::create_directories(temp_.Path("data/Trash/files"));
  fs::create_directories(temp_.Path("remote"));
  const std::string long_name(199, 'a');
  // XDG_DATA_HOME points at "data", so "data/Trash/files" counts as a recycle folder while
  // "data/Trashy" does not.
  setenv("XDG_DATA_HOME", temp_.Path("data").c_str(), 1);
  // The rows show the order in which rules decide. Recycle folders are checked before length, and
  // length before form; "/" + 199 characters = 200 passes, while 201 fails. A relative or empty
  // path comes next, then the root, then a path that is not a folder. An existing folder skips the
  // character test, and a folder whose figures are missing is refused one way itself and another
  // way for a subfolder.
  const struct {
    std::string path;
    bool valid;
    std::string message;
  } rows[] = {
      {temp_.Path("$Recycle.Bin/game"), false, "recycle"},
      {temp_.Path("data/Trash/files/game"), false, "recycle"},
      {temp_.Path("data/Trashy/game"), true, "need 2.0 GB"},
      {"$RECYCLE.BIN/" + std::string(200, 'b'), false, "recycle"},  // recycle before length
      {"/" + long_name, true, "need 2.0 GB"},                       // 200 units
      {"/" + long_name + "a", false, "too long"},                   // 201 units
      {std::string(201, 'r'), false, "too long"},                   // length before form
      {"relative/game", false, "invalid path:illegal path"},
      {"", false, "invalid path:illegal path"},
      {"/", false, "root"},
      {"///", false, "root"},
      {temp_.Path("file"), false, "no permission"},
      {temp_.Path("dir?x"), true, "need 2.0 GB"},  // an existing folder is not tested for characters
      {temp_.Path("new?x"), false, "invalid path:Contains illegal characters(:<>\"|?*)"},
      {temp_.Path("new:x"), false, "invalid path:Contains illegal characters(:<>\"|?*)"},
      {temp_.Path("caf\xEF\xBF\xBD"), false, "invalid path:Contains illegal characters(:<>\"|?*)"},
      {temp_.Path("remote/game"), false, "invalid path:Non-local valid disk partition"},
      {temp_.Path("remote"), false, "wrong path input"},
  };
  ProbedSelectDir& stage = Stage();
  stage.figures[temp_.Path("remote")] = std::nullopt;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // The "unset" value shows that every call writes the message, valid paths included.
    std::string message = "unset";
    EXPECT_EQ(stage.ValidatePath(row.path, message), row.valid);
    EXPECT_EQ(message, row.message);
  }
  unsetenv("XDG_DATA_HOME");
}

TEST_F(StageSelectDirTest, FreeSpaceMustExceedTheNeedWhichTheRepositorySizeReplaces) {
  ProbedSelectDir& stage = Stage("<GameParam><MinNeedSize>4194304</MinNeedSize></GameParam>");
  // 4194304 × 1024 = 4294967296 = 4 GiB, which is beyond 32 bits.
  EXPECT_EQ(stage.needed_bytes, 4 * kGiB) << "computed in 64 bits";
  const std::string folder = temp_.path();
  std::string message;
  // Free space must exceed the need: exactly 4 GiB free is refused, while 4 GiB + 1 byte passes.
  stage.figures[folder] = platform::DiskSpace{4 * kGiB, 8 * kGiB};
  EXPECT_FALSE(stage.ValidatePath(folder, message));
  EXPECT_EQ(message, "need 4.0 GB, free 4.0 GB");
  stage.figures[folder] = platform::DiskSpace{4 * kGiB + 1, 8 * kGiB};
  EXPECT_TRUE(stage.ValidatePath(folder, message));
  EXPECT_DOUBLE_EQ(window_.need_gib, 4.0);

  {
    // A non-zero repository size replaces the configured need, so 5 GiB is needed and 4 GiB free
    // is refused.
    RepoService repo(5 * kGiB);
    EXPECT_FALSE(stage.ValidatePath(folder, message));
    EXPECT_EQ(message, "need 5.0 GB, free 4.0 GB");
  }
  RepoService empty_repo(0);  // a size of 0 keeps the last one
  EXPECT_FALSE(stage.ValidatePath(folder, message));
  EXPECT_EQ(stage.needed_bytes, 5 * kGiB);
}

TEST_F(StageSelectDirTest, AnInaccessibleFolderIsRefusedForAnUnprivilegedUser) {
  // Tests run as root, who may write anywhere: the check runs in a child that
  // gives up root first.
  fs::create_directories(temp_.Path("owned"));
  // 0755 lets the unprivileged child reach the folder but not write in it.
  chmod(temp_.path().c_str(), 0755);
  chmod(temp_.Path("owned").c_str(), 0755);
  ProbedSelectDir& stage = Stage();
  // The threadsafe style runs the child from a fresh start of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The group is dropped before the user, since a process that has given up root can no longer
  // change its group. Exit code 2 marks a failed drop, 1 a wrong verdict, and 0 the expected
  // refusal.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(2);
        std::string message;
        const bool valid = stage.ValidatePath(temp_.Path("owned"), message);
        std::_Exit(!valid && message == "no permission" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(StageSelectDirTest, NormalizePathDerivesTheInstallFolder) {
  // Each row yields the install path, which is also shown in the panel. A trailing slash gets no
  // second slash. A selection containing "Orb" anywhere, case-sensitively, stays as is. The
  // Chinese-name option uses CnName, and launcher rows get the launcher folder added as listed.
  const std::string long_folder = "/" + std::string(255, 'l');  // + "/Orb" = 260 units
  const struct {
    std::string selected;
    bool use_cn, is_launcher;
    std::string install_path;
  } rows[] = {
      {"/games/", false, false, "/games/Orb"},
      {"/games/Orb", false, false, "/games/Orb"},
      {"/games/orb", false, false, "/games/orb/Orb"},  // the name test is case-sensitive
      {"/Orbit", false, false, "/Orbit"},              // and takes the name anywhere
      {"/games", true, false, "/games/\xE5\x9C\xB0"},
      {"/games/Orb", false, true, "/games/Orb/launcher"},
      {"/games/Orb/Launcher", false, true, "/games/Orb/Launcher"},
      {"/games/Orb/launcher/Launcher", false, true, "/games/Orb/launcher/Launcher/launcher"},
      {"/LAUNCHERS/Orb", false, true, "/LAUNCHERS/Orb/launcher"},
      {long_folder, false, false, long_folder + "/Orb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selected);
    ProbedSelectDir& stage =
        Stage("<Product><ProductName>Orb</ProductName></Product><GameParam><CnName>\xE5\x9C\xB0</CnName></GameParam>");
    stage.use_cn_install_dir = row.use_cn;
    stage.is_launcher = row.is_launcher;
    stage.selected_path = row.selected;
    EXPECT_TRUE(stage.NormalizePath());
    EXPECT_EQ(stage.install_path, row.install_path);
    EXPECT_EQ(window_.shown_path, row.install_path);
  }
  ProbedSelectDir& stage = Stage();
  // 256 + "/Orb" = 260 units passes above, so 261 selected is refused.
  stage.selected_path = long_folder + "x";  // 261 units
  // Cleared so that the assertion sees the text NormalizePath itself writes.
  stage.message.clear();
  EXPECT_FALSE(stage.NormalizePath());
  EXPECT_EQ(stage.message, "Invalid path: The download path is too long");
}

// Free figures pair with candidates by index. {5, 9, 9} picks "/data", the earlier of the tied
// maximum, and {5, 5} picks "/home/u". No free space anywhere gives the bare name. A given folder
// is placed below the winner ("/data/old/Games"), while "/" counts as none.
TEST(ChooseDefaultDirTest, TheCandidateWithTheMostFreeSpaceWinsAndTheEarlierATie) {
  const struct {
    std::string given;
    std::vector<std::string> candidates;
    std::vector<uint64_t> free;
    std::string proposal;
  } rows[] = {
      {"", {"/home/u", "/data", "/big"}, {5, 9, 9}, "/data/Orb"},
      {"", {"/home/u", "/data"}, {5, 5}, "/home/u/Orb"},
      {"", {"/home/u", "/data"}, {0, 0}, "Orb"},  // no candidate with free space
      {"", {}, {}, "Orb"},
      {"/old/Games", {"/home/u", "/data"}, {1, 2}, "/data/old/Games"},
      {"/", {"/home/u"}, {1}, "/home/u/Orb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given + " -> " + row.proposal);
    EXPECT_EQ(ChooseDefaultDir(row.given, row.candidates, row.free, "Orb"), row.proposal);
  }
}

// A "/D=" or "/Dst=" folder wins over a remembered SelectPath. That in turn wins over the
// proposal, here "best" with 5 free against 1, plus "/Orb".
TEST_F(StageSelectDirTest, TheCommandLineFolderComesBeforeTheRememberedOneWhichComesBeforeTheProposal) {
  const std::string remembered = temp_.Path("remembered");
  const std::string given = temp_.Path("given");
  const struct {
    bool record;
    std::vector<std::string> arguments;
    std::string selected;
  } rows[] = {
      {false, {"prog"}, temp_.Path("best/Orb")},
      {true, {"prog"}, remembered},
      {true, {"prog", "/D=" + given}, given},
      {false, {"prog", "/Dst=" + given}, given},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selected);
    // Manager and record are reset on each row so that the record and command line are read
    // afresh.
    manager_.reset();
    fs::remove(temp_.Path("Local.xml"));
    if (row.record) {
      temp_.WriteFile("Local.xml",
                      "<?xml version=\"1.0\"?>\n<Quilldrop><DLRecord><HasDownLoad>1</HasDownLoad>"
                      "<SelectPath>" +
                          remembered + "</SelectPath></DLRecord></Quilldrop>\n");
    }
    SetCommandLineArguments(row.arguments);
    ProbedSelectDir& stage = Stage();
    stage.candidates = {temp_.Path("small"), temp_.Path("best")};
    stage.figures[temp_.Path("small")] = platform::DiskSpace{1, 10};
    stage.figures[temp_.Path("best")] = platform::DiskSpace{5, 10};
    stage.run();
    EXPECT_EQ(stage.selected_path, row.selected);
  }
}

// The stage's own questions to the system.
class SystemSelectDir : public StageSelectDir {
 public:
  using StageSelectDir::DefaultDirCandidates;
  using StageSelectDir::StageSelectDir;
};

TEST_F(StageSelectDirTest, TheHomeFolderIsTheFirstCandidateAndGamesInItTheRememberedDefault) {
  const char* saved_home = std::getenv("HOME");
  const std::string home_before = saved_home != nullptr ? saved_home : "";
  // HOME is redirected so the home candidate and the remembered default land in the temp folder.
  setenv("HOME", temp_.Path("home").c_str(), 1);
  SystemSelectDir stage(&Manager());
  const std::vector<std::string> candidates = stage.DefaultDirCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.front(), temp_.Path("home"));
  for (const std::string& candidate : candidates) {
    EXPECT_NE(candidate, "/proc");
    EXPECT_NE(candidate, "/sys");
  }

  // A record without its folder: the "Games" folder in the home folder.
  temp_.WriteFile(
      "Local.xml",
      "<?xml version=\"1.0\"?>\n<Quilldrop><DLRecord><HasDownLoad>1</HasDownLoad></DLRecord></Quilldrop>\n");
  std::string last_path;
  bool known = false;
  // A record that has a download but no SelectPath is still known and falls back to "Games" in the
  // home folder.
  stage.LoadLastPath(last_path, known);
  EXPECT_TRUE(known);
  EXPECT_EQ(last_path, temp_.Path("home/Games"));
  setenv("HOME", home_before.c_str(), 1);
}

TEST_F(StageSelectDirTest, ConfirmationCreatesRecordsAndReportsOnce) {
  ProbedSelectDir& stage = Stage();
  stage.selected_path = temp_.Path("games");
  ASSERT_TRUE(stage.NormalizePath());
  // Confirmation creates "games/Orb", posts one success and marks the folder as created for later
  // removal. It records the selected folder, not the install folder, as SelectPath.
  stage.DoSureDir();
  EXPECT_TRUE(fs::is_directory(temp_.Path("games/Orb")));
  EXPECT_EQ(CountPosted(Manager().HiddenWindow(), WM_STAGE_SUCCESS), 1);
  EXPECT_TRUE(Manager().remove_install_dir_);
  EXPECT_EQ(Manager().created_install_dir_, temp_.Path("games/Orb"));
  framework::CConfig local("Local.xml");
  local.SetFile(temp_.Path("Local.xml"), false);
  EXPECT_EQ(local.GetString("Quilldrop\\DLRecord\\HasDownLoad", ""), "1");
  EXPECT_EQ(local.GetString("Quilldrop\\DLRecord\\SelectPath", ""), temp_.Path("games"));

  // A folder the user already had: this confirmation did not make it, so a
  // later cancel must not remove it.
  fs::create_directories(temp_.Path("own/Orb"));
  // Cleared by hand because the first confirmation set it; the assertions then show this
  // confirmation leaves it clear.
  Manager().remove_install_dir_ = false;
  stage.selected_path = temp_.Path("own");
  ASSERT_TRUE(stage.NormalizePath());
  stage.DoSureDir();
  EXPECT_EQ(CountPosted(Manager().HiddenWindow(), WM_STAGE_SUCCESS), 1);
  EXPECT_FALSE(Manager().remove_install_dir_);
  EXPECT_TRUE(Manager().created_install_dir_.empty());
  EXPECT_EQ(Manager().exit_code_, 0);
}

TEST_F(StageSelectDirTest, AFolderThatCannotBeMadeEndsTheRunWith7200202) {
  fs::create_directories(temp_.Path("dir?x"));
  // "taken/Orb" is a file, so the install folder cannot be made there. "dir?x" passes validation
  // as an existing folder, yet making its "Orb" folder also fails.
  temp_.WriteFile("taken/Orb", "a file, not a folder");
  for (const std::string& selected : {temp_.Path("dir?x"), temp_.Path("taken")}) {
    SCOPED_TRACE(selected);
    manager_.reset();
    DrainQuit();
    ProbedSelectDir& stage = Stage();
    stage.selected_path = selected;
    std::string message;
    ASSERT_TRUE(stage.ValidatePath(selected, message)) << message;
    ASSERT_TRUE(stage.NormalizePath());
    stage.DoSureDir();
    EXPECT_EQ(Manager().exit_code_, kErrorFolderNotCreated);
    EXPECT_TRUE(DrainQuit());
  }
}

// A cancel keeps the current selection, a picked folder replaces it, and the root gets "/Orb". The
// install button ends enabled with no error in each case.
TEST_F(StageSelectDirTest, TheFolderChooserKeepsTheSelectionOnCancelAndPutsTheGameBelowTheRoot) {
  fs::create_directories(temp_.Path("picked"));
  const struct {
    std::optional<std::string> answer;
    std::string selected;
  } rows[] = {
      {std::nullopt, temp_.Path("current")},
      {temp_.Path("picked"), temp_.Path("picked")},
      {std::string("/"), "/Orb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selected);
    ProbedSelectDir& stage = Stage();
    stage.selected_path = temp_.Path("current");
    stage.chooser_answer = row.answer;
    stage.BrowseFolder(nullptr);
    EXPECT_EQ(stage.chooser_calls, 1);
    EXPECT_EQ(stage.chooser_title, "pick a folder") << "the title in the player's language";
    EXPECT_EQ(stage.selected_path, row.selected);
    EXPECT_TRUE(window_.install_enabled);
    EXPECT_FALSE(window_.tips_error);
  }
}

TEST_F(StageSelectDirTest, EditsAndChecksShowTheOutcomeInThePanel) {
  ProbedSelectDir& stage = Stage();
  window_.edited_path = "";
  // An empty edit shows the empty-path error and disables installing.
  stage.OnPathEdited();
  EXPECT_EQ(window_.tips, "Error, the current path selection is empty!");
  EXPECT_TRUE(window_.tips_error);
  EXPECT_FALSE(window_.install_enabled);

  window_.edited_path = temp_.Path("games/");  // taken as typed, not trimmed
  stage.OnPathEdited();
  EXPECT_EQ(stage.selected_path, temp_.Path("games/"));
  EXPECT_EQ(window_.tips, "need 2.0 GB");
  EXPECT_FALSE(window_.tips_error);
  EXPECT_TRUE(window_.install_enabled);

  // Revalidate reports availability and derives the install folder from the typed path with its
  // trailing slash.
  EXPECT_TRUE(stage.Revalidate());
  EXPECT_EQ(stage.message, "current path available!");
  EXPECT_EQ(stage.install_path, temp_.Path("games/Orb"));

  stage.ShowValidity(false);  // without the check: shown as refused
  EXPECT_FALSE(window_.install_enabled);
  EXPECT_TRUE(window_.tips_error);
  stage.ShowValidity(true);
  EXPECT_TRUE(window_.install_enabled);

  window_.edited_path = "relative";
  stage.OnPathEdited();
  EXPECT_FALSE(stage.Revalidate());
  EXPECT_EQ(window_.tips, "invalid path:illegal path");
  EXPECT_TRUE(window_.tips_error);
}

// Each outcome shows one verdict: a refused folder takes the validity mark
// away, and the usage panel stays only with the figures of the folder that
// was measured, the one refused for its space among them.
TEST_F(StageSelectDirTest, AFolderShowsOneVerdict) {
  ProbedSelectDir& stage = Stage();
  fs::create_directories(temp_.Path("full"));
  stage.figures[temp_.Path("full")] = platform::DiskSpace{0, 20 * kGiB};
  const struct {
    std::string typed;
    bool valid;
    bool usage;
  } rows[] = {
      {temp_.Path("games"), true, true},       {"relative/games", false, false},
      {temp_.Path("games"), true, true},       {"", false, false},
      {temp_.Path("games"), true, true},       {"/", false, false},
      {temp_.Path("full/games"), false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    window_.edited_path = row.typed;
    stage.OnPathEdited();
    EXPECT_EQ(window_.tips_error, !row.valid);
    EXPECT_EQ(window_.valid_mark, row.valid);
    EXPECT_EQ(window_.install_enabled, row.valid);
    EXPECT_EQ(window_.usage_shown, row.usage);
  }
}

TEST_F(StageSelectDirTest, AnInteractiveRunWithoutAWindowEndsWith7200201InsteadOfWaiting) {
  // With a folder given but no window to change it in, run ends with kErrorFolderRejected and
  // posts a quit.
  SetCommandLineArguments(std::vector<std::string>{"prog", "/D=" + temp_.Path("games")});
  ProbedSelectDir& stage = Stage();
  stage.run();
  EXPECT_EQ(Manager().exit_code_, kErrorFolderRejected);
  EXPECT_TRUE(DrainQuit());

  // With "/SkipSelDir" the manager confirms the folder at once: no quit here.
  manager_.reset();
  SetCommandLineArguments(std::vector<std::string>{"prog", "/SkipSelDir", "/D=" + temp_.Path("games")});
  Stage().run();
  EXPECT_EQ(Manager().exit_code_, 0);
  EXPECT_FALSE(DrainQuit());
}

TEST_F(StageSelectDirTest, ASecondChooserIsNotOpenedWhileOneIsOpen) {
  ProbedSelectDir& stage = Stage();
  stage.selected_path = temp_.Path("current");
  stage.chooser_answer = temp_.Path("picked");
  // The hook re-enters BrowseFolder while the chooser is open; that call must open nothing.
  stage.while_chooser_open = [&stage] { stage.BrowseFolder(nullptr); };
  stage.BrowseFolder(nullptr);
  EXPECT_EQ(stage.chooser_calls, 1);
  EXPECT_EQ(stage.selected_path, temp_.Path("picked"));
  stage.while_chooser_open = nullptr;
  stage.BrowseFolder(nullptr);  // the flag is clear again once the chooser closed
  EXPECT_EQ(stage.chooser_calls, 2);
}

TEST_F(StageSelectDirTest, ARejectedFolderThatNobodyCanChangeEndsTheRunWith7200201) {
  // No window to choose another folder in (as in a silent run): the run ends.
  script_.folder_valid = false;
  Manager().StartSelectDir();
  Manager().ConfirmSelectDir();
  EXPECT_EQ(Manager().exit_code_, kErrorFolderRejected);
  EXPECT_TRUE(DrainQuit());

  // With a window the user can choose again.
  manager_.reset();
  script_.window_exists = true;
  Manager().StartSelectDir();
  Manager().ConfirmSelectDir();
  EXPECT_EQ(Manager().exit_code_, 0);
  EXPECT_FALSE(DrainQuit());

  // A window that no display shows ("/SkipSelDir" without a display) serves nobody either.
  manager_.reset();
  script_.display_found = false;
  Manager().StartSelectDir();
  Manager().ConfirmSelectDir();
  EXPECT_EQ(Manager().exit_code_, kErrorFolderRejected);
  EXPECT_TRUE(DrainQuit());
}

}  // namespace
