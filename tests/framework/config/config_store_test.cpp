/*
 * Tests CConfig, an XML store whose backslash-separated keys name a path of elements, with getters
 * that fall back to a default and setters that build the missing path and save the whole file at
 * once, plainly or enciphered. The fixture writes files into a TempFolder and binds a store with
 * SetFile. The cases cover key matching, C-style number reading, creating a missing file on first
 * access, [attribute=value] selectors, and the refusal to write a file that is empty, unreadable
 * or does not parse. The constructor's choice of location and cipher is checked in a child
 * process, since the executable's folder is fixed per process.
 */
#include "framework/config/config_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "framework/crypto/enciphered_file.h"

using namespace framework;

namespace {

namespace fs = std::filesystem;

// The exact bytes of a newly created file, and the start of every saved file.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

class ConfigStoreTest : public ::testing::Test {
 protected:
  // A store on a plain file of the folder holding `xml`.
  std::unique_ptr<CConfig> PlainStore(const std::string& xml,
                                      const std::string& name = "Quilldrop.xml") {
    folder_.WriteFile(name, xml);
    return Bound(name, false);
  }
  // Points the store at the file and says whether it is enciphered; nothing is read or written
  // until the first get or set.
  std::unique_ptr<CConfig> Bound(const std::string& name, bool enciphered) {
    auto store = std::make_unique<CConfig>(folder_.Path(name));
    store->SetFile(folder_.Path(name), enciphered);
    return store;
  }

  // A fresh folder per test, so file names such as "Quilldrop.xml" can be reused without clashing.
  TempFolder folder_;
};

TEST_F(ConfigStoreTest, KeysFindElementsWhateverTheirCaseAndEmptyComponents) {
  auto store = PlainStore(
      "<?xml version=\"1.0\" ?>\n<!-- settings -->\n<Quilldrop>\n"
      "  <Skiffet><RetryTimes/><VersionID>-42</VersionID></Skiffet>\n"
      "  <GameParam><MinNeedSize>5000000000</MinNeedSize></GameParam>\n"
      "  <UISetting><Language>en_US</Language><Mixed><!-- c -->text</Mixed></UISetting>\n"
      "</Quilldrop>\n");
  // The same element four ways: other case, a doubled backslash that makes an empty component, and
  // leading and trailing backslashes, which also make empty components.
  for (const char* key :
       {"Quilldrop\\Skiffet\\RetryTimes", "quilldrop\\skiffet\\retrytimes",
        "Quilldrop\\\\Skiffet\\RetryTimes", "\\Quilldrop\\Skiffet\\RetryTimes\\"}) {
    SCOPED_TRACE(key);
    // Present without text: the empty text, and 0 rather than the default.
    EXPECT_EQ(store->GetInt(key, 3), 0);
    EXPECT_EQ(store->GetString(key, "default"), "");
  }
  EXPECT_EQ(store->GetString("QUILLDROP\\UISetting\\LANGUAGE", "zh_CN"), "en_US");
  EXPECT_EQ(store->GetString("Quilldrop\\UISetting\\Mixed", "none"), "")
      << "first child is no text";
  EXPECT_EQ(store->GetInt("Quilldrop\\Skiffet\\Missing", 3), 3);
  EXPECT_EQ(store->GetString("Quilldrop\\Missing\\Language", "zh_CN"), "zh_CN");
  EXPECT_EQ(store->GetString("", "whole"), "whole") << "the document itself is no element";
  // VersionID is read as a signed value, so -42 is kept; MinNeedSize 5000000000 needs more than 32
  // bits.
  EXPECT_EQ(store->GetVersionId(), -42);
  EXPECT_EQ(store->GetMinNeedSize(), 5000000000u);

  std::string text = "stale";
  // A failed read also clears the output string, so "stale" becomes "".
  EXPECT_FALSE(store->ReadValue("Quilldrop\\Nothing", text));
  EXPECT_EQ(text, "");
}

TEST_F(ConfigStoreTest, NumbersReadLikeTheCLibraryConversions) {
  struct Case {
    const char* text;
    int as_int;
    uint64_t as_size;
    int64_t as_version;
  };
  // Each row is read three ways. Leading whitespace and a sign are accepted, and trailing letters
  // end the number ("  +17abc" gives 17); "0x1F" stops at the x and gives 0; out-of-range ints
  // clamp to INT_MAX or INT_MIN; "-5" as an unsigned size wraps to UINT64_MAX - 4; twenty digits
  // clamp to UINT64_MAX and INT64_MAX.
  const Case cases[] = {
      {"  +17abc", 17, 17, 17},
      {"\t-5", -5, UINT64_MAX - 4, -5},
      {"abc", 0, 0, 0},
      {"0x1F", 0, 0, 0},
      {"99999999999", INT_MAX, 99999999999u, 99999999999},
      {"-99999999999", INT_MIN, static_cast<uint64_t>(-99999999999LL), -99999999999},
      {"99999999999999999999", INT_MAX, UINT64_MAX, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto store = PlainStore(std::string("<Quilldrop><Skiffet><VersionID>") + c.text +
                            "</VersionID></Skiffet><GameParam><MinNeedSize>" + c.text +
                            "</MinNeedSize></GameParam></Quilldrop>");
    EXPECT_EQ(store->GetInt("Quilldrop\\Skiffet\\VersionID", 3), c.as_int);
    EXPECT_EQ(store->GetMinNeedSize(), c.as_size);
    EXPECT_EQ(store->GetVersionId(), c.as_version);
  }
  // With both elements missing, the dedicated getters give 0.
  auto empty = PlainStore("<Quilldrop/>");
  EXPECT_EQ(empty->GetMinNeedSize(), 0u);
  EXPECT_EQ(empty->GetVersionId(), 0);
}

TEST_F(ConfigStoreTest, MissingFileIsCreatedOnFirstAccessHoldingOnlyTheDeclaration) {
  auto plain = Bound("Local.xml", false);
  // The first read of a missing file creates it, holding only the declaration, and still returns
  // the default 7.
  EXPECT_EQ(plain->GetInt("Quilldrop\\DLRecord\\HasDownLoad", 7), 7);
  EXPECT_EQ(ReadFileBytes(folder_.Path("Local.xml")), kDeclaration);

  auto enciphered = Bound("LocalEncry.xml", true);
  EXPECT_EQ(enciphered->GetString("Quilldrop\\Anything", "d"), "d");
  std::string text;
  // The enciphered file deciphers to the same declaration, so creation goes through the cipher
  // too.
  ASSERT_TRUE(ReadFileDeciphered(folder_.Path("LocalEncry.xml"), true, text));
  EXPECT_EQ(text, kDeclaration);
}

TEST_F(ConfigStoreTest, SettersCreateTheWholePathAndSaveAtOnce) {
  auto store = Bound("Local.xml", false);
  // The multi-byte UTF-8 text is saved byte for byte; the expected output shows the four-space
  // indentation per level.
  ASSERT_TRUE(store->SetSelectPath("/games/orbweld \xE2\x9C\x93"));
  EXPECT_EQ(ReadFileBytes(folder_.Path("Local.xml")),
            std::string(kDeclaration) +
                "<Quilldrop>\n"
                "    <DLRecord>\n"
                "        <SelectPath>/games/orbweld \xE2\x9C\x93</SelectPath>\n"
                "    </DLRecord>\n"
                "</Quilldrop>\n");
  ASSERT_TRUE(store->SetHasDownLoad());
  // The lowercase key finds the existing SelectPath rather than adding a second one, as the later
  // read of "/other" shows.
  ASSERT_TRUE(store->SetValue("quilldrop\\dlrecord\\selectpath", "/other"));
  ASSERT_TRUE(store->SetValue("Quilldrop\\Cleared", "x"));
  // Setting "" keeps the element but removes its text, so GetInt later returns 0 rather than the
  // default 9.
  ASSERT_TRUE(store->SetValue("Quilldrop\\Cleared", ""));

  // A second store reads the file again, which shows that each setter saved the file.
  auto fresh = Bound("Local.xml", false);
  EXPECT_EQ(fresh->GetInt("Quilldrop\\DLRecord\\HasDownLoad", 0), 1);
  EXPECT_EQ(fresh->GetString("Quilldrop\\DLRecord\\SelectPath", ""), "/other");
  EXPECT_EQ(fresh->GetInt("Quilldrop\\Cleared", 9), 0) << "cleared element stays, without text";
  EXPECT_NE(ReadFileBytes(folder_.Path("Local.xml")).find("<SelectPath>/other</SelectPath>"),
            std::string::npos);

  // Each store keeps its own copy: a store that has loaded the file does not
  // see what another one writes later.
  ASSERT_TRUE(fresh->SetValue("Quilldrop\\DLRecord\\SelectPath", "/third"));
  EXPECT_EQ(store->GetString("Quilldrop\\DLRecord\\SelectPath", ""), "/other");
}

TEST_F(ConfigStoreTest, TextChildIsReplacedWhereverItStands) {
  auto store = PlainStore("<Quilldrop><Mixed><Inner/>old</Mixed></Quilldrop>");
  ASSERT_TRUE(store->SetValue("Quilldrop\\Mixed", "new"));
  const std::string saved = ReadFileBytes(folder_.Path("Quilldrop.xml"));
  // The text child after <Inner/> is replaced where it stands; the save puts it on its own line,
  // indented eight spaces.
  EXPECT_NE(saved.find("<Inner />\n        new\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("old"), std::string::npos) << saved;
}

TEST_F(ConfigStoreTest, SelectorsPickAmongEqualElements) {
  auto store = PlainStore(
      "<Quilldrop><Item id=\"a\">1</Item><Item ID=\"B\">2</Item>"
      "</Quilldrop>");
  // Both the attribute name and its value are matched without regard to case, so "id=b" finds
  // ID="B".
  EXPECT_EQ(store->GetString("Quilldrop\\Item[id=b]", ""), "2");
  // Without a selector the first matching element is taken.
  EXPECT_EQ(store->GetString("Quilldrop\\Item", ""), "1");
  EXPECT_EQ(store->GetString("Quilldrop\\Item[=b]", ""), "1")
      << "empty attribute name selects nothing";
  EXPECT_EQ(store->GetString("Quilldrop\\Item[id=missing]", "none"), "none");

  // No Item has id c, so a new Item is appended last, with the attribute spelled as in the key.
  ASSERT_TRUE(store->SetValue("Quilldrop\\Item[id=c]", "4"));
  auto fresh = Bound("Quilldrop.xml", false);
  EXPECT_EQ(fresh->GetString("Quilldrop\\Item[ID=C]", ""), "4");
  const std::string saved = ReadFileBytes(folder_.Path("Quilldrop.xml"));
  EXPECT_NE(saved.find("<Item id=\"c\">4</Item>\n</Quilldrop>"), std::string::npos) << saved;
}

TEST_F(ConfigStoreTest, SelectorSplitsAtTheLastBracketAndEqualsSign) {
  auto built = Bound("Built.xml", false);
  // The selector splits at its last '=', so the attribute name is "id=a" and the value "b"; that
  // name is written as it stands, as the saved text shows.
  ASSERT_TRUE(built->SetValue("Quilldrop\\Item[id=a=b]", "3"));
  EXPECT_NE(ReadFileBytes(folder_.Path("Built.xml")).find("<Item id=a=\"b\">3</Item>"), std::string::npos)
      << ReadFileBytes(folder_.Path("Built.xml"));
  EXPECT_EQ(built->GetString("Quilldrop\\Item[id=a=b]", ""), "3");

  const std::string before = ReadFileBytes(folder_.Path("Built.xml"));
  // Each form is refused by ReadValue and SetValue alike: a selector without '=', or a ']' with no
  // '['.
  for (const char* rejected : {"Quilldrop\\x=y[z]", "Quilldrop\\Item]", "Quilldrop\\Item[id]"}) {
    SCOPED_TRACE(rejected);
    std::string text;
    EXPECT_FALSE(built->ReadValue(rejected, text));
    EXPECT_FALSE(built->SetValue(rejected, "v"));
  }
  // The refused setters leave the file byte for byte as before.
  EXPECT_EQ(ReadFileBytes(folder_.Path("Built.xml")), before);
}

TEST_F(ConfigStoreTest, UnreadableOrEmptyFileGivesDefaultsAndIsNeverWritten) {
  folder_.WriteFile("empty.xml", "");
  folder_.WriteFile("plain.xml", "<Quilldrop><A>1</A></Quilldrop>");
  struct Case {
    const char* name;
    bool enciphered;
  };
  for (const Case& c :
       {Case{"empty.xml", false}, Case{"empty.xml", true}, Case{"plain.xml", true}}) {
    SCOPED_TRACE(c.name);
    const std::string before = ReadFileBytes(folder_.Path(c.name));
    auto store = Bound(c.name, c.enciphered);
    EXPECT_EQ(store->GetInt("Quilldrop\\A", 5), 5);
    EXPECT_FALSE(store->SetValue("Quilldrop\\A", "2"));
    EXPECT_EQ(ReadFileBytes(folder_.Path(c.name)), before);
  }
}

std::string Repeat(const std::string& piece, int times) {
  // Joins times copies of piece; used to build 200000 levels of nesting.
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// TinyXML keeps whatever it built before it stopped. Saving that partial
// document would throw away the rest of the user's configuration.
TEST_F(ConfigStoreTest, FileThatDoesNotParseIsNeverOverwritten) {
  const std::string cases[] = {
      "<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet><Broken></Quilldrop>",
      "<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet></Quilldrop>trailing<More/>",
      std::string("<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet></Quilldrop>") + '\0' +
          "<More/>",
      "<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet>",
      "not xml at all",
      // Ends inside a UTF-8 sequence: the parser stops at the end of the text.
      std::string(kDeclaration) + "<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet><A>\xE4",
      // Nested beyond any real configuration: read up to the level too deep.
      "<Quilldrop><Skiffet><RetryTimes>5</RetryTimes></Skiffet>" + Repeat("<Deep>", 200000) +
          Repeat("</Deep>", 200000) + "<More>4</More></Quilldrop>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    auto store = PlainStore(xml);
    // Any text that starts with '<' has built RetryTimes before the parser stopped, so the partial
    // tree gives 5; "not xml at all" gives the default 3.
    const int expected = xml.front() == '<' ? 5 : 3;
    EXPECT_EQ(store->GetInt("Quilldrop\\Skiffet\\RetryTimes", 3), expected);
    // More lies after the point where parsing fails, so it is never read.
    EXPECT_EQ(store->GetInt("Quilldrop\\More", 3), 3);
    EXPECT_FALSE(store->SetValue("Quilldrop\\Skiffet\\RetryTimes", "7"));
    EXPECT_FALSE(store->SetHasDownLoad());
    // The refused setters do not change the loaded copy either; the read still gives the same
    // number.
    EXPECT_EQ(store->GetInt("Quilldrop\\Skiffet\\RetryTimes", 3), expected)
        << "memory unchanged too";
    // The file is left byte for byte as it was, embedded NUL included.
    EXPECT_EQ(ReadFileBytes(folder_.Path("Quilldrop.xml")), xml);
  }

  // An enciphered file opened as plain (debug mode) does not parse either.
  ASSERT_TRUE(
      WriteFileEnciphered(folder_.Path("Quilldrop.xml"), "<Quilldrop><A>1</A></Quilldrop>", true));
  const std::string cipher = ReadFileBytes(folder_.Path("Quilldrop.xml"));
  auto debug_store = Bound("Quilldrop.xml", false);
  EXPECT_EQ(debug_store->GetInt("Quilldrop\\A", 9), 9);
  EXPECT_FALSE(debug_store->SetValue("Quilldrop\\A", "2"));
  EXPECT_EQ(ReadFileBytes(folder_.Path("Quilldrop.xml")), cipher);
}

TEST_F(ConfigStoreTest, FailedSavesReportFalseAndAreRetried) {
  // The folder is missing: nothing is created and nothing kept, so the next
  // access tries again and succeeds once the folder exists.
  auto store = Bound("later/Local.xml", false);
  EXPECT_EQ(store->GetInt("Quilldrop\\A", 4), 4);
  EXPECT_FALSE(store->SetValue("Quilldrop\\A", "1"));
  // The failed save creates no folder.
  EXPECT_FALSE(fs::exists(folder_.Path("later")));
  fs::create_directory(folder_.Path("later"));
  // The same store tries the save again once the folder exists, and this time it succeeds.
  EXPECT_TRUE(store->SetValue("Quilldrop\\A", "1"));
  EXPECT_EQ(Bound("later/Local.xml", false)->GetInt("Quilldrop\\A", 4), 1);

  // The file turns into a folder after loading: the save fails, and the value
  // stays in this store's copy.
  fs::remove(folder_.Path("later/Local.xml"));
  // A folder now stands where the file was, so the next save fails; the new value 2 stays in this
  // store's copy only.
  fs::create_directory(folder_.Path("later/Local.xml"));
  EXPECT_FALSE(store->SetValue("Quilldrop\\A", "2"));
  EXPECT_EQ(store->GetInt("Quilldrop\\A", 4), 2);
  EXPECT_TRUE(fs::is_directory(folder_.Path("later/Local.xml")));
}

// The constructor's choices depend on the executable's folder and on
// "debug.ini" beside it, both fixed once per process: ask a fresh process.
TEST_F(ConfigStoreTest, ConstructorBindsBesideTheExecutableAndEnciphersOutsideDebugMode) {
  fs::create_directories(folder_.Path("normal"));
  fs::create_directories(folder_.Path("debug"));
  folder_.WriteFile("debug/debug.ini", "");
  for (const char* mode : {"normal", "debug"}) {
    SCOPED_TRACE(mode);
    const std::string exe = folder_.Path(std::string(mode) + "/prog");
    // The probe takes a path to treat as the executable, a file name relative to it and a value;
    // the quotes keep the paths whole for the shell.
    const std::string command = std::string(ORBWELD_TEST_TOOLS_DIR) + "/config_store_probe '" +
                                exe + "' sub/Quilldrop.xml 11";
    fs::create_directories(folder_.Path(std::string(mode) + "/sub"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string path = folder_.Path(std::string(mode) + "/sub/Quilldrop.xml");
    const std::string stored = ReadFileBytes(path);
    std::string text;
    // With debug.ini beside the executable the file is plain; otherwise the raw bytes do not hold
    // "Probe" and only the deciphered text does.
    if (std::string(mode) == "debug") {
      EXPECT_NE(stored.find("<Probe>11</Probe>"), std::string::npos) << stored;
    } else {
      EXPECT_EQ(stored.find("Probe"), std::string::npos);
      ASSERT_TRUE(ReadFileDeciphered(path, true, text));
      EXPECT_NE(text.find("<Probe>11</Probe>"), std::string::npos) << text;
    }
  }
  // An absolute file name is used as given and ignores the executable's folder.
  const std::string absolute = folder_.Path("absolute.xml");
  const std::string command = std::string(ORBWELD_TEST_TOOLS_DIR) + "/config_store_probe '" +
                              folder_.Path("normal/prog") + "' '" + absolute + "' 12";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(absolute));
}

}  // namespace
