/*
 * Tests registering a program as a URL scheme handler and as an autostart entry through
 * desktop-entry files under the XDG data and config folders. Each test runs inside a
 * ScopedStateFolder, so XDG_DATA_HOME and XDG_CONFIG_HOME point into a scratch folder and the
 * files read back are those the calls wrote. The cases cover which schemes, names and programs are
 * refused, how mimeapps.list is edited in place, that GLib's launcher runs the written Exec line
 * with the arguments intact, and how autostart names become file names.
 */
#include "platform/desktop_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/state_folder.h"
#include "common/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The XDG folders as ScopedStateFolder redirects them.
std::string DataHome() { return std::getenv("XDG_DATA_HOME"); }
// Call these only while a ScopedStateFolder has set the variables, because a std::string cannot be
// built from the null getenv gives for an unset one.
std::string ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }

TEST(IsUriScheme, ALetterThenLettersDigitsPlusMinusDot) {
  for (const char* scheme : {"gamelauncher", "GameLauncher2", "a", "web+orb", "x-y.z"}) {
    EXPECT_TRUE(platform::IsUriScheme(scheme)) << scheme;
  }
  // The first character must be an ASCII letter and the rest letters, digits, '+', '-' or '.', so
  // underscores, colons, slashes, blanks and non-ASCII letters are refused.
  for (const char* text : {"", "7days", "+x", ".x", "-x", "a b", "a/b", "../x", "a_b", "a:b", "d\xC3\xA9j\xC3\xA0"}) {
    EXPECT_FALSE(platform::IsUriScheme(text)) << text;
  }
}

TEST(RegisterUrlSchemeHandler, WritesAHiddenEntryAndMakesItTheDefault) {
  ScopedStateFolder state;
  ASSERT_TRUE(platform::RegisterUrlSchemeHandler("GameLauncher", "game-launcher", {"/games/orb/launcher"}));
  // The file name and the MimeType use the scheme in lower case, while Name keeps the given name.
  const std::string entry = DataHome() + "/applications/orbweld-gamelauncher.desktop";
  EXPECT_EQ(platform::UrlSchemeHandlerEntryPath("GameLauncher"), entry);
  EXPECT_EQ(ReadFileBytes(entry),
            "[Desktop Entry]\nType=Application\nName=game-launcher\nExec=/games/orb/launcher %u\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/gamelauncher;\n");
  EXPECT_EQ(ReadFileBytes(ConfigHome() + "/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/gamelauncher=orbweld-gamelauncher.desktop;\n");
  struct stat info {};
  ASSERT_EQ(stat((DataHome() + "/applications").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "folders the base-directory rules make are private";
}

TEST(RegisterUrlSchemeHandler, RefusedSchemesAndProgramsWriteNothing) {
  ScopedStateFolder state;
  const struct {
    const char* scheme;
    std::vector<std::string> program;
  } rows[] = {
      {"7days", {"/games/7days"}},
      {"", {"/games/l"}},
      {"a/../../x", {"/games/l"}},
      {"orb", {"launcher"}},  // not absolute
      {"orb", {}},
      {"orb", {"/games/a\nMimeType=text/html;"}},
      {"orb", {"/games/\xFF"}},
  };
  // Refused here: a scheme that could climb out of the folder, a relative program, no program at
  // all, a line break that would add a key of its own, and invalid UTF-8.
  for (const auto& row : rows) {
    EXPECT_FALSE(platform::RegisterUrlSchemeHandler(row.scheme, "n", row.program)) << row.scheme;
  }
  EXPECT_FALSE(platform::RegisterUrlSchemeHandler("orb", "", {"/games/l"})) << "an entry needs a name";
  // Refusal comes before any folder is made, so neither XDG folder exists afterwards.
  EXPECT_FALSE(fs::exists(DataHome()));
  EXPECT_FALSE(fs::exists(ConfigHome()));
}

TEST(RegisterUrlSchemeHandler, EditsOnlyItsOwnLineOfTheDefaults) {
  // The line this program owns in the defaults group, expected either added or merged into the
  // user's own line.
  const std::string own = "x-scheme-handler/orb=orbweld-orb.desktop;";
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } rows[] = {
      {"other groups and lines kept, earlier handlers follow",
       "# the user's\n[Added Associations]\nx-scheme-handler/orb=a.desktop;\n\n[Default Applications]\n"
       "text/html=firefox.desktop;\nx-scheme-handler/orb=other.desktop;orbweld-orb.desktop;b.desktop\n"
       "x-scheme-handler/orbx=c.desktop;\n[Removed Associations]\nimage/png=d.desktop;\n",
       "# the user's\n[Added Associations]\nx-scheme-handler/orb=a.desktop;\n\n[Default Applications]\n"
       "text/html=firefox.desktop;\nx-scheme-handler/orb=orbweld-orb.desktop;other.desktop;b.desktop;\n"
       "x-scheme-handler/orbx=c.desktop;\n[Removed Associations]\nimage/png=d.desktop;\n"},
      {"group added after the others", "[Added Associations]\nx-scheme-handler/orb=a.desktop;\n",
       "[Added Associations]\nx-scheme-handler/orb=a.desktop;\n[Default Applications]\n" + own + "\n"},
      {"line added at the end of the group", "[Default Applications]\ntext/html=f.desktop;\n\n[Other]\n",
       "[Default Applications]\ntext/html=f.desktop;\n" + own + "\n\n[Other]\n"},
      {"a type in capitals is the same type", "[Default Applications]\nX-Scheme-Handler/ORB=o.desktop;\n",
       "[Default Applications]\n" + own + "o.desktop;\n"},
      {"a last line without its line end", "[Default Applications]\ntext/html=f.desktop;",
       "[Default Applications]\ntext/html=f.desktop;\n" + own + "\n"},
  };
  // Worked first case: other.desktop;orbweld-orb.desktop;b.desktop becomes
  // orbweld-orb.desktop;other.desktop;b.desktop; with the own entry moved to the front, the rest
  // kept in order and a closing ';' added, while the orbx line and the other groups stay as they
  // were.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh state folder per row, so each row starts from its own file.
    ScopedStateFolder state;
    fs::create_directories(ConfigHome());
    std::FILE* file = std::fopen((ConfigHome() + "/mimeapps.list").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(row.before.data(), 1, row.before.size(), file);
    std::fclose(file);
    // The scheme is given in capitals yet must match the file's orb line, so the types compare
    // without case.
    ASSERT_TRUE(platform::RegisterUrlSchemeHandler("ORB", "orb", {"/games/l"}));
    EXPECT_EQ(ReadFileBytes(ConfigHome() + "/mimeapps.list"), row.after);
  }
}

// GLib's reader (the desktops' and browsers' own) starts the entry with a link:
// the program in a folder full of characters the quoting must carry, and
// arguments that hold a '%', come back as they were written.
TEST(RegisterUrlSchemeHandler, GlibStartsTheEntryWithTheArgumentsAsWritten) {
  ScopedStateFolder state;
  TempFolder temp;
  // The folder name holds double quotes, a backslash, '$', backticks and a single quote, each of
  // which the Exec quoting must carry.
  const std::string folder = temp.Path("My \"Games\" \\ $HOME `id` it's");
  const std::string record = temp.Path("arguments");
  fs::create_directories(folder);
  const std::string program = folder + "/launcher";
  std::FILE* script = std::fopen(program.c_str(), "w");
  ASSERT_NE(script, nullptr);
  // The script writes $0 and each argument in brackets to a .tmp file and then renames it, so the
  // record only appears once complete; %% in the format becomes a single % in the script.
  std::fprintf(
      script,
      "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%%s]\\n' \"$a\"; done > \"%s.tmp\"\nmv \"%s.tmp\" \"%s\"\n",
      record.c_str(), record.c_str(), record.c_str());
  std::fclose(script);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);

  // The empty last argument must survive as an empty word, and "50% off" checks that a '%' is not
  // read as a field code.
  ASSERT_TRUE(platform::RegisterUrlSchemeHandler("orb", "orb", {program, "50% off", "$HOME", "a\"b\\c", ""}));
  // env -i leaves gio only PATH and HOME; the URL with a blank must arrive as one argument, last,
  // where %u puts it.
  const std::string command = "env -i PATH=/usr/bin:/bin HOME='" + temp.path() + "' gio launch '" +
                              platform::UrlSchemeHandlerEntryPath("orb") + "' 'orb://x y' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The launched program may still be running when system returns, so the test polls up to 500
  // times at 10 ms for the record.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileBytes(record), "[" + program + "]\n[50% off]\n[$HOME]\n[a\"b\\c]\n[]\n[orb://x y]\n");
}

TEST(AutostartEntry, WrittenAndRemovedUnderItsName) {
  ScopedStateFolder state;
  ASSERT_TRUE(platform::WriteAutostartEntry("Orb Game/1", {"/games/My Games/launcher", "-silent"}));
  // The file name lowercases the name and percent-encodes it, the blank as %20 and the slash as
  // %2F, so the name stays one file inside the autostart folder.
  const std::string entry = ConfigHome() + "/autostart/orbweld-orb%20game%2F1.desktop";
  EXPECT_EQ(platform::AutostartEntryPath("Orb Game/1"), entry);
  EXPECT_EQ(ReadFileBytes(entry),
            "[Desktop Entry]\nType=Application\nName=Orb Game/1\nExec=\"/games/My Games/launcher\" -silent\n");
  // The values' names compare without case.
  EXPECT_TRUE(platform::RemoveAutostartEntry("ORB GAME/1"));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(platform::RemoveAutostartEntry("Orb Game/1")) << "none is there afterwards";

  EXPECT_FALSE(platform::WriteAutostartEntry("Orb", {"launcher", "-silent"})) << "not absolute";
  EXPECT_FALSE(platform::WriteAutostartEntry("", {"/games/l"}));
  // The refused writes leave the autostart folder, made by the first write, empty.
  EXPECT_TRUE(fs::is_empty(ConfigHome() + "/autostart"));
}

}  // namespace
