/*
 * Tests reading `.reg` text and importing it into the per-user registry store. The accepted form
 * is UTF-16LE with the byte-order mark, the version 5.00 header, and `HKEY_CURRENT_USER` keys with
 * quoted text values. `Utf16` and `Lines` build file bytes, and `kProtocolLines` with
 * `ExpectProtocolKeys` give one sample file and the keys it must parse to. `ReadRegistryFile`
 * returns the keys, or nothing plus a reason in `why`. `ImportRegistryFile` must write the store
 * once or not at all. `StoreWriteCount` observes store writes through inotify renames, and
 * `ScopedFileSizeLimit` makes them fail through `RLIMIT_FSIZE`.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "platform/registry.h"
#include "platform/user_store_folder.h"

namespace {

// UTF-16LE with the byte-order mark, for ASCII and two-byte UTF-8 text.
std::string Utf16(const std::string& text, bool mark = true) {
  // Without the mark the bytes start straight with the first character, which the refusal test
  // uses to build a file the reader must reject.
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    // A lead byte 110xxxxx gives five bits and the next byte six: "é" = C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9. Longer sequences are not decoded, so each of their bytes passes as its own
    // code. A lead byte at the very end also passes unchanged.
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) code = ((c & 0x1F) << 6) | (text[++i] & 0x3F);
    // The low byte goes first (little-endian); code is at most 0x7FF, so two bytes always hold it.
    bytes.push_back(static_cast<char>(code & 0xFF));
    bytes.push_back(static_cast<char>(code >> 8));
  }
  return bytes;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  // Every line, the last included, gets `end` appended.
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Covers the default value `@`, spaces around `=`, an empty text value, and escaped quotes and a
// backslash inside a command line.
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

// Lone CR, lone LF, CRLF and CR CR LF must all split lines the same way and give the same keys.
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

// Each row is damaged in exactly one way; the reader must refuse it with a non-empty reason rather
// than return the keys it could parse.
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
  // Only ASCII and two-byte UTF-8 appear, which is all `Utf16` encodes correctly.
  temp.WriteFile("good.reg", Utf16(Lines(kProtocolLines, "\r\r\n") + "[HKEY_CURRENT_USER\\SOFTWARE\\Caf\xC3\xA9]\r\n"
                                   "\"Name\"  =  \"d\xC3\xA9j\xC3\xA0\"\r\n"));
  std::string why;
  ASSERT_TRUE(platform::ImportRegistryFile(temp.Path("good.reg"), &why)) << why;
  // The path is looked up in other case than it was written, so key paths must match regardless of
  // case; value names too ("name" finds "Name").
  const auto command = platform::RegistryKey::Open("software\\classes\\GAMELAUNCHER\\shell\\open\\command");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Read("")->text, "\"/opt/My \\Game/launcher\" \"%1\"");
  EXPECT_EQ(platform::RegistryKey::Open("SOFTWARE\\Classes\\gamelauncher")->Read("URL Protocol")->text, "");
  EXPECT_EQ(platform::RegistryKey::Open("SOFTWARE\\Caf\xC3\xA9")->Read("name")->text, "d\xC3\xA9j\xC3\xA0");

  // The second key's line is damaged: the first is not written either.
  temp.WriteFile("bad.reg", Utf16("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\First]\r\n"
                                  "@=\"1\"\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Second]\r\n@=\"2"));
  // The last line has an open quote; refusing it must also keep "First", read earlier, out of the
  // store.
  EXPECT_FALSE(platform::ImportRegistryFile(temp.Path("bad.reg"), &why));
  EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE\\First"));
  // A file that does not exist fails like a damaged one.
  EXPECT_FALSE(platform::ImportRegistryFile(temp.Path("missing.reg"), &why));
}

namespace {

// Counts the writes of the store: each is a crash-safe replace, a rename of
// a new file onto "registry.json". The renames away from the temporary
// names are watched too: the kernel would otherwise merge each rename onto
// the store with the one before it, unread.
class StoreWriteCount {
 public:
  // Non-blocking, so `Writes` drains what is queued without waiting; if `inotify_init1` fails,
  // `watching_` stays false and the test stops at its assert.
  StoreWriteCount() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) return;
    watching_ = inotify_add_watch(fd_, platform::UserStoreFolder().c_str(), IN_MOVED_FROM | IN_MOVED_TO) >= 0;
  }
  ~StoreWriteCount() {
    if (fd_ >= 0) close(fd_);
  }
  bool watching() const { return watching_; }
  int Writes() {
    int count = 0;
    // Room for 16 events, each with the longest possible name.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    // `read` returns -1 (EAGAIN) once the queue is empty, which ends the loop.
    for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) != 0 && std::strcmp(event->name, "registry.json") == 0) ++count;
        // `len` counts the name with its padding, so this steps to the next event header.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  bool watching_ = false;
};

// Files of this process may not grow past `bytes` (root too) while it lives:
// a disk that fills up in the middle of a write.
class ScopedFileSizeLimit {
 public:
  // Only the soft limit changes. With SIGXFSZ ignored, a write past the limit fails with EFBIG
  // instead of killing the test process.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    previous_ = signal(SIGXFSZ, SIG_IGN);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit before_ = {};
  sighandler_t previous_ = SIG_DFL;
};

// Builds `count` keys under SOFTWARE\Many, each with a default value and a "Name" value.
std::string ManyKeys(int count) {
  std::vector<std::string> lines = {"Windows Registry Editor Version 5.00"};
  for (int i = 0; i < count; ++i) {
    lines.push_back("[HKEY_CURRENT_USER\\SOFTWARE\\Many\\Key " + std::to_string(i) + "]");
    lines.push_back("@=\"default " + std::to_string(i) + "\"");
    lines.push_back("\"Name\"=\"value " + std::to_string(i) + "\"");
  }
  return Utf16(Lines(lines, "\r\n"));
}

// An import is one write of the store, whatever the number of keys; a write
// that fails (the disk full halfway through what the import adds) leaves
// the store as it was, with none of the file's keys.
TEST(RegistryFile, AnImportWritesTheStoreOnceOrNotAtAll) {
  ScopedStateFolder state;
  TempFolder temp;
  // 40 keys give 80 values; the store must still be written only once.
  temp.WriteFile("many.reg", ManyKeys(40));
  ASSERT_TRUE(platform::RegistryKey::Create("SOFTWARE\\Before"));
  ASSERT_TRUE(platform::RegistryKey::Open("SOFTWARE\\Before")->SetText("", "kept"));
  const std::string store = platform::UserStoreFolder() + "/registry.json";
  // `before` holds the store bytes with only SOFTWARE\Before in it, the baseline both later checks
  // compare against.
  const std::string before = ReadFileBytes(store);

  std::string why;
  {
    StoreWriteCount count;
    ASSERT_TRUE(count.watching());
    ASSERT_TRUE(platform::ImportRegistryFile(temp.Path("many.reg"), &why)) << why;
    // Exactly one rename onto registry.json for the whole import.
    EXPECT_EQ(count.Writes(), 1);
  }
  EXPECT_EQ(platform::RegistryKey::Open("software\\many\\KEY 39")->Read("name")->text, "value 39");
  const size_t after_size = ReadFileBytes(store).size();
  ASSERT_GT(after_size, before.size());

  // Deleting the imported tree must restore the store byte for byte, so the failed import below
  // starts from `before` again.
  ASSERT_TRUE(platform::DeleteRegistryTree("SOFTWARE\\Many"));
  ASSERT_EQ(ReadFileBytes(store), before);
  {
    // The limit is halfway through what the import adds: with `before` at 100 bytes and
    // `after_size` at 900, files may reach 500 bytes, so the new store cannot be written in full.
    ScopedFileSizeLimit limit(before.size() + (after_size - before.size()) / 2);
    EXPECT_FALSE(platform::ImportRegistryFile(temp.Path("many.reg"), &why));
  }
  // `why` keeps the message of the failed import.
  EXPECT_EQ(why, "cannot write the registry store");
  EXPECT_EQ(ReadFileBytes(store), before);
  EXPECT_FALSE(platform::RegistryKey::Open("SOFTWARE\\Many\\Key 0"));
}

}  // namespace
