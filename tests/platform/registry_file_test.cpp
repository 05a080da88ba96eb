#include "platform/registry_file.h"

#include <gtest/gtest.h>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "platform/registry.h"

namespace {

// UTF-16LE with the byte-order mark, for ASCII and two-byte UTF-8 text.
std::string Utf16(const std::string& text, bool mark = true) {
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) code = ((c & 0x1F) << 6) | (text[++i] & 0x3F);
    bytes.push_back(static_cast<char>(code & 0xFF));
    bytes.push_back(static_cast<char>(code >> 8));
  }
  return bytes;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

const std::vector<std::string> kProtocolLines = {
    "Windows Registry Editor Version 5.00",
    "[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\gamelauncher]",
    "@=\"gameProtocol\"",
    "\"URL Protocol\" = \"\"",
    "[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\gamelauncher\\Shell\\Open\\Command]",
    "@=\"\\\"/opt/My \\\\Game/launcher\\\" \\\"%1\\\"\"",
};

void ExpectProtocolKeys(const std::vector<platform::RegistryFileKey>& keys) {
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].path, "SOFTWARE\\Classes\\gamelauncher");
  ASSERT_EQ(keys[0].values.size(), 2u);
  EXPECT_EQ(keys[0].values[0].name, "");
  EXPECT_EQ(keys[0].values[0].data, "gameProtocol");
  EXPECT_EQ(keys[0].values[1].name, "URL Protocol");
  EXPECT_EQ(keys[0].values[1].data, "");
  EXPECT_EQ(keys[1].path, "SOFTWARE\\Classes\\gamelauncher\\Shell\\Open\\Command");
  ASSERT_EQ(keys[1].values.size(), 1u);
  EXPECT_EQ(keys[1].values[0].data, "\"/opt/My \\Game/launcher\" \"%1\"");
}

}  // namespace

TEST(RegistryFile, EveryLineEndReadsTheSame) {
  for (const std::string end : {"\r", "\n", "\r\n", "\r\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    std::string why;
    const auto keys = platform::ReadRegistryFile(Utf16(Lines(kProtocolLines, end)), &why);
    ASSERT_TRUE(keys) << why;
    ExpectProtocolKeys(*keys);
  }
  // Mixed, without a final line end, and with blank lines between.
  const std::string mixed = kProtocolLines[0] + "\r\r\n" + kProtocolLines[1] + "\r" + kProtocolLines[2] + "\r" +
                            kProtocolLines[3] + "\r\r\n\r\n\n" + kProtocolLines[4] + "\r" + kProtocolLines[5];
  const auto keys = platform::ReadRegistryFile(Utf16(mixed));
  ASSERT_TRUE(keys);
  ExpectProtocolKeys(*keys);
}

TEST(RegistryFile, WhatIsNotATextValueOfTheUsersHiveRefusesTheWholeFile) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  const std::string key = "[HKEY_CURRENT_USER\\SOFTWARE\\x]\r\n";
  const struct {
    std::string bytes;
    const char* why;
  } rows[] = {
      {Utf16(header + key, false), "no byte-order mark"},
      {Utf16(header + key) + "A", "odd byte count"},
      {Utf16(key + "@=\"x\""), "no header"},
      {Utf16("REGEDIT4\r\n" + key), "another header"},
      {Utf16(header + "@=\"x\""), "a value before any key"},
      {Utf16(header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]"), "another hive"},
      {Utf16(header + "[HKEY_CURRENT_USER]"), "the hive itself"},
      {Utf16(header + "[HKEY_CURRENT_USER\\]"), "an empty key path"},
      {Utf16(header + "[HKEY_CURRENT_USER\\a\\\\b]"), "an empty component"},
      {Utf16(header + "[-HKEY_CURRENT_USER\\SOFTWARE\\x]"), "a removal"},
      {Utf16(header + key + "\"n\"=dword:00000001"), "a number value"},
      {Utf16(header + key + "\"n\"=-"), "a value removal"},
      {Utf16(header + key + "\"n\"=\"open"), "an open quote"},
      {Utf16(header + key + "\"n\"=\"a\\x\""), "an unknown escape"},
      {Utf16(header + key + "\"n\"=\"a\" junk"), "text after the value"},
      {Utf16(header + key + "\"\"=\"a\""), "an empty quoted name"},
      {Utf16(header + key + "n=\"a\""), "an unquoted name"},
      {Utf16(""), "nothing"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    std::string why;
    EXPECT_FALSE(platform::ReadRegistryFile(row.bytes, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(RegistryFile, TheImportReachesTheStoreAndARefusedFileChangesNothing) {
  ScopedStateFolder state;
  TempFolder temp;
  temp.WriteFile("good.reg", Utf16(Lines(kProtocolLines, "\r\r\n") + "[HKEY_CURRENT_USER\\SOFTWARE\\Caf\xC3\xA9]\r\n"
                                   "\"Name\"  =  \"d\xC3\xA9j\xC3\xA0\"\r\n"));
  std::string why;
  ASSERT_TRUE(platform::ImportRegistryFile(temp.Path("good.reg"), &why)) << why;
  const auto command = platform::RegistryKey::Open("software\\classes\\GAMELAUNCHER\\shell\\open\\command");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Read("")->text, "\"/opt/My \\Game/launcher\" \"%1\"");
  EXPECT_EQ(platform::RegistryKey::Open("SOFTWARE\\Classes\\gamelauncher")->Read("URL Protocol")->text, "");
  EXPECT_EQ(platform::RegistryKey::Open("SOFTWARE\\Caf\xC3\xA9")->Read("name")->text, "d\xC3\xA9j\xC3\xA0");

  // The second key's line is damaged: the first is not written either.
  temp.WriteFile("bad.reg", Utf16("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\First]\r\n"
                                  "@=\"1\"\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Second]\r\n@=\"2"));
  EXPECT_FALSE(platform::ImportRegistryFile(temp.Path("bad.reg"), &why));
  EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE\\First"));
  EXPECT_FALSE(platform::ImportRegistryFile(temp.Path("missing.reg"), &why));
}
