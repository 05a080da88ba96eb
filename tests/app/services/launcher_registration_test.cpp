/*
 * Tests the launcher's URL-protocol registration. It covers the Windows registry text built from a
 * template and encoded as UTF-16LE, and the app and protocol names derived from the launcher's
 * path. It covers the refusal of paths that cannot be registered, and the rewrite of DistributeID
 * inside the enciphered launcher configuration. It also covers the desktop entry and mimeapps.list
 * that answer for the scheme, and OnDownloadSuccess, which runs these after a download. The
 * fixture points a WrenlyManager built from test factories at a game folder in a temporary
 * directory.
 */
#include "app/services/launcher_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <json/json.h>
#include <gtest/gtest.h>

#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/crypto/enciphered_file.h"
#include "framework/path/path_helpers.h"
#include "platform/registry.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// The file's lines as the format gives them, each with the bytes that follow it.
std::string ExampleFileText() {
  // Key headers keep single backslashes, while the path inside quoted values has every backslash
  // doubled.
  const std::string classes = "[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\gamelauncher";
  const std::string path = "D:\\\\Games\\\\Orbweld\\\\launcher\\\\game-launcher.exe";
  // Inside a section each line ends in a lone \r, and sections are separated by \r\r\n. The last
  // value has no line break after it.
  return "Windows Registry Editor Version 5.00\r\r\n" + classes + "]\r" + "@=\"game-launcherProtocol\"\r" +
         "\"URL Protocol\" = \"\"\r\r\n" + classes + "\\DefaultIcon]\r" + "@=\"" + path + "\"\r\r\n" + classes +
         "\\Shell]\r\r\n" + classes + "\\Shell\\Open]\r\r\n" + classes + "\\Shell\\Open\\Command]\r" + "@=\"\\\"" +
         path + "\\\" \\\"%1\\\"\"";
}

std::string Utf16Le(const std::string& ascii) {
  // The two-byte byte order mark comes first, then each character followed by a zero byte. This is
  // only right for 7-bit input, which is all the example holds.
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

class ScopedConfigHome {
 public:
  // Sets XDG_CONFIG_HOME for the object's lifetime and leaves it unset afterwards.
  explicit ScopedConfigHome(const std::string& folder) { setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }
  ~ScopedConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

}  // namespace

TEST(LauncherRegistration, TheRegistryFileOfTheExamplePathByteForByte) {
  // The template alone is 433 characters.
  EXPECT_EQ(UrlProtocolRegistryText("{app_name}", "{url_protocol}", "{app_path}").size(), 433u);
  const std::string bytes = EncodeRegistryFile(
      UrlProtocolRegistryText("game-launcher", "gamelauncher", "D:\\Games\\Orbweld\\launcher\\game-launcher.exe"));
  // Worked: 1012 bytes are the 2-byte mark plus 505 characters at 2 bytes each.
  EXPECT_EQ(bytes.size(), 1012u);
  // Input is read as UTF-8. In the next check a two-byte character becomes 2 bytes and a four-byte
  // one becomes a surrogate pair of 4, making 8 with the mark.
  EXPECT_EQ(bytes, Utf16Le(ExampleFileText()));
  // Non-ASCII text is UTF-16LE.
  EXPECT_EQ(EncodeRegistryFile("\xC3\xA9\xF0\x9F\x8E\xAE"), std::string("\xFF\xFE\xE9\x00\x3C\xD8\xAE\xDF", 8));
}

TEST(LauncherRegistration, NamesAndEscapes) {
  const struct {
    std::string path;
    std::string app_name;
    std::string url_protocol;
  } rows[] = {
      {"/games/orb/launcher/game-launcher.exe", "game-launcher", "gamelauncher"},
      {"/games/My Game v1.2.launcher", "My Game v1.2", "MyGamev12"},
      {"/games/.hidden", "", ""},
      {"/games/noext", "noext", "noext"},
      {"/games/d\xC3\xA9j\xC3\xA0.exe", "d\xC3\xA9j\xC3\xA0", "dj"},
      {"/games/--.exe", "--", ""},
  };
  for (const auto& row : rows) {
    // By the rows, app_name is the file name without its last extension, and a leading dot counts
    // as one, so ".hidden" gives nothing. url_protocol keeps only its ASCII letters and digits:
    // "My Game v1.2" gives "MyGamev12", "déjà" gives "dj" and "--" gives an empty protocol.
    const UrlProtocolNames names = DeriveUrlProtocolNames(row.path);
    EXPECT_EQ(names.app_name, row.app_name) << row.path;
    EXPECT_EQ(names.url_protocol, row.url_protocol) << row.path;
  }
  // A name ending in a backslash or holding quotes cannot end the quoting;
  // a dollar sign stays.
  const std::string text = UrlProtocolRegistryText("a\"b\\", "ab", "/g/$x\"y\\z");
  // Quotes and backslashes in the app name are escaped before "Protocol" is appended, so a
  // trailing backslash cannot swallow the closing quote.
  EXPECT_NE(text.find("@=\"a\\\"b\\\\Protocol\"\r"), std::string::npos);
  EXPECT_NE(text.find("@=\"/g/$x\\\"y\\\\z\"\r\n"), std::string::npos);
  // A value holding a placeholder's text is not substituted again.
  EXPECT_NE(UrlProtocolRegistryText("{app_path}", "x", "/p").find("@=\"{app_path}Protocol\""), std::string::npos);
}

TEST(LauncherRegistration, RefusedLaunchersWriteNoFile) {
  TempFolder temp;
  ScopedConfigHome config(temp.path());
  // Each path is refused. "--.exe" derives an empty protocol, and the others hold a newline, a
  // carriage return or a DEL byte.
  for (const std::string& path : {std::string("/games/--.exe"), std::string("/games/a\nb/launcher"),
                                  std::string("/games/launcher\r"), std::string("/games/x\x7F/launcher")}) {
    EXPECT_FALSE(WriteUrlProtocol(path)) << path;
  }
  // The temporary folder is also XDG_CONFIG_HOME, so finding it still empty shows a refusal wrote
  // nothing there.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

class LauncherRegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
    manager_->install_path_ = temp_.Path("game");
    // The relative path uses a backslash. CfgPath expects the code to resolve it under
    // install_path_ to game/launcher/cfg.ini.
    manager_->launcher_cfg_path_ = "launcher\\cfg.ini";
    manager_->distribute_id_ = "dist-42";
    // The launcher folder must exist before WriteCfg writes into it.
    fs::create_directories(temp_.Path("game/launcher"));
  }
  std::string CfgPath() const { return temp_.Path("game/launcher/cfg.ini"); }
  void WriteCfg(const std::string& text) { ASSERT_TRUE(framework::WriteFileEnciphered(CfgPath(), text, true)); }

  ScopedStateFolder state_;
  TempFolder temp_;
  CallLog log_;
  TestScript script_;
  std::shared_ptr<WrenlyManager> manager_;
};

TEST_F(LauncherRegistrationTest, TheDistributionIdIsTheOnlyMemberChanged) {
  const std::string original =
      "{\"LauncherInfo\":{\"Channel\":7,\"DistributeID\":\"old\",\"Big\":9007199254740993},\"Other\":[1,\"two\"]}";
  WriteCfg(original);
  WriteDistributeId(*manager_);
  std::string text;
  ASSERT_TRUE(framework::ReadFileDeciphered(CfgPath(), true, text));
  Json::Value expected;
  // The values are compared after parsing, so member order and spacing do not matter, and only
  // DistributeID may differ.
  ASSERT_TRUE(Json::Reader().parse(original, expected));
  expected["LauncherInfo"]["DistributeID"] = "dist-42";
  Json::Value written;
  ASSERT_TRUE(Json::Reader().parse(text, written));
  EXPECT_EQ(written, expected);
  // Three blanks before a member is the indentation of jsoncpp's styled writer.
  EXPECT_NE(text.find("   \"LauncherInfo\" : {"), std::string::npos);  // styled, three blanks
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Finding its digits shows the
  // number was not rounded through floating point.
  EXPECT_NE(text.find("9007199254740993"), std::string::npos);
}

TEST_F(LauncherRegistrationTest, ConfigurationsThatCannotTakeTheIdAreLeftUntouched) {
  const struct {
    std::string text;
    std::string distribute_id;
    const char* why;
  } rows[] = {
      {"{\"LauncherInfo\":{\"DistributeID\":\"old\"}}", "", "empty id"},
      {"{\"Other\":{}}", "dist-42", "no LauncherInfo"},
      {"{\"LauncherInfo\":\"text\"}", "dist-42", "LauncherInfo not an object"},
      {"[\"LauncherInfo\"]", "dist-42", "root not an object"},
      {"{\"LauncherInfo\":{", "dist-42", "not JSON"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    WriteCfg(row.text);
    // The raw bytes are compared, so a rewrite that restyled the JSON would be caught even if it
    // read back the same.
    const std::string before = ReadFileBytes(CfgPath());
    // In every row but the first the id is usable, and it is the configuration that cannot take
    // it.
    manager_->distribute_id_ = row.distribute_id;
    WriteDistributeId(*manager_);
    EXPECT_EQ(ReadFileBytes(CfgPath()), before);
  }
  // Plain text that does not decipher, and a missing file.
  temp_.WriteFile("game/launcher/cfg.ini", "plain");
  manager_->distribute_id_ = "dist-42";
  WriteDistributeId(*manager_);
  EXPECT_EQ(ReadFileBytes(CfgPath()), "plain");
  fs::remove(CfgPath());
  WriteDistributeId(*manager_);
  // A missing configuration is not created.
  EXPECT_FALSE(fs::exists(CfgPath()));
}

// The desktop's tools answer the protocol with the launcher's entry. The
// query runs without the desktop's own session, and without the system's
// lists, which may name another handler first.
TEST_F(LauncherRegistrationTest, TheDesktopsQueryAnswersTheProtocolWithTheLaunchersEntry) {
  temp_.WriteFile("game/launcher/Game-Launcher.exe", "#!/bin/sh\n");
  const std::string launcher = temp_.Path("game/launcher/Game-Launcher.exe");
  // The shell script stands in for the launcher, and chmod makes it executable.
  ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
  ASSERT_TRUE(WriteDesktopUrlProtocol(launcher));
  fs::create_directories(temp_.Path("system"));
  // Every path is wrapped in single quotes for the shell. Both system variables name the same
  // empty folder, so only the user folders the test set can answer.
  const std::string query = "env -i PATH=/usr/bin:/bin HOME='" + temp_.path() + "' XDG_CONFIG_HOME='" +
                            std::getenv("XDG_CONFIG_HOME") + "' XDG_DATA_HOME='" + std::getenv("XDG_DATA_HOME") +
                            "' XDG_CONFIG_DIRS='" + temp_.Path("system") + "' XDG_DATA_DIRS='" + temp_.Path("system") +
                            "' xdg-mime query default x-scheme-handler/gamelauncher";
  std::string answer;
  std::FILE* pipe = popen(query.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) answer += line;
  EXPECT_EQ(pclose(pipe), 0);
  // Worked: Game-Launcher.exe derives Game-Launcher, whose letters lowercased give gamelauncher
  // and so orbweld-gamelauncher.desktop.
  EXPECT_EQ(answer, "orbweld-gamelauncher.desktop\n");

  // A protocol that is no URI scheme reaches neither a file name nor a type.
  temp_.WriteFile("game/launcher/7Days.exe", "#!/bin/sh\n");
  // "7Days" begins with a digit, and a URI scheme must begin with a letter, so nothing is
  // registered.
  EXPECT_FALSE(WriteDesktopUrlProtocol(temp_.Path("game/launcher/7Days.exe")));
  const fs::path applications = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
  // The applications folder still holds only the first entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 1);
  // No '7' anywhere in mimeapps.list shows nothing of the refused name was added.
  EXPECT_EQ(ReadFileBytes(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list").find("7"), std::string::npos);
}

TEST_F(LauncherRegistrationTest, AfterTheDownloadTheProtocolIsImportedAndBothDatabasesDeleted) {
  ScopedConfigHome config(temp_.Path("config"));
  temp_.WriteFile("config/vantle_launcher/test_launcher.db", "t");
  temp_.WriteFile("config/vantle_launcher/production_launcher.db", "p");
  temp_.WriteFile("game/launcher/game launcher.exe", "x");
  // The space in the file name carries into the app name, the .reg file name and the registry's
  // default value checked below.
  manager_->launcher_path_ = temp_.Path("game/launcher/game launcher.exe");
  // Our registry editor lies beside the program.
  const std::string editor = framework::JoinPath(framework::GetExeDir(), "orbweld-reg-import");
  std::error_code ignored;
  // create_symlink fails when a link is left over from an earlier run, so any old one is removed
  // first, and a missing one is ignored.
  fs::remove(editor, ignored);
  fs::create_symlink(ORBWELD_REG_IMPORT_PATH, editor);
  OnDownloadSuccess(*manager_);
  EXPECT_FALSE(fs::exists(temp_.Path("config/vantle_launcher/test_launcher.db")));
  EXPECT_FALSE(fs::exists(temp_.Path("config/vantle_launcher/production_launcher.db")));
  // The .reg file is written into the configuration home and named after the app name.
  EXPECT_TRUE(fs::exists(temp_.Path("config/game launcher.reg")));
  // The editor runs on its own and may store the key before its value.
  std::optional<platform::RegistryKey> key;
  // Polls up to 500 times at 10 ms, about five seconds, until the command key's default value
  // holds text.
  for (int i = 0; i < 500; ++i) {
    key = platform::RegistryKey::Open("SOFTWARE\\Classes\\gamelauncher\\Shell\\Open\\Command");
    if (key && key->Read("") && !key->Read("")->text.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(key);
  // The command is the quoted launcher path followed by the quoted %1.
  EXPECT_EQ(key->Read("")->text, "\"" + manager_->launcher_path_ + "\" \"%1\"");
  EXPECT_EQ(platform::RegistryKey::Open("SOFTWARE\\Classes\\gamelauncher")->Read("")->text,
            "game launcherProtocol");
  // The desktop's own registration, where links are looked up on Linux.
  const std::string entry = std::string(std::getenv("XDG_DATA_HOME")) + "/applications/orbweld-gamelauncher.desktop";
  // The desktop entry's Exec line quotes the path and passes the link as %u.
  EXPECT_NE(ReadFileBytes(entry).find("\nExec=\"" + manager_->launcher_path_ + "\" %u\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(temp_.Path("config/mimeapps.list")),
            "[Default Applications]\nx-scheme-handler/gamelauncher=orbweld-gamelauncher.desktop;\n");
  // A missing database is no error (and without the editor nothing is imported).
  fs::remove(editor, ignored);
  OnDownloadSuccess(*manager_);
  EXPECT_FALSE(fs::exists(temp_.Path("config/vantle_launcher/test_launcher.db")));
}
