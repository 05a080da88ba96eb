/*
 * Checks that Resources finds skin files by normalised name from a plain folder and from a zip
 * archive. It also checks that names which leave the skin or point at a folder are refused, and
 * that a failed switch to an archive keeps the previous location. WriteZip builds a one-member
 * archive field by field, so each header field can be damaged alone. Every damaged archive must
 * then be refused either by ZipArchive::FromBytes or by Read. A child process checks that refusing
 * a huge claimed size allocates nothing near that size.
 */
#include "kit/resources/resources.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "common/temp_folder.h"
#include "kit/support/zip_maker.h"

namespace {

using kit::Resources;

// The same lookups must succeed from the folder and from the archive.
class ResourceLookup : public ::testing::TestWithParam<bool> {
 protected:
  // The same tree is written each time. When the parameter is true, the tree is zipped into a
  // second temp folder and read as an archive; otherwise the folder itself is used.
  void SetUp() override {
    skin_.WriteFile("UISkin.xml", "<Window/>");
    skin_.WriteFile("language/en_US.xml", "english");
    // The content holds a NUL byte, so its length is passed explicitly. Built from a plain char
    // pointer, the string would stop at that byte.
    skin_.WriteFile("Images/Btn/Close.PNG", std::string("\x89PNG\0\1\2", 7));
    skin_.WriteFile("empty.txt", "");
    skin_.WriteFile("big.txt", std::string(200000, 'x'));
    if (GetParam()) {
      ASSERT_TRUE(kit_test::MakeZip(skin_.path(), archive_.path() + "/res.zip"));
      ASSERT_TRUE(resources_.UseArchive(archive_.path() + "/res.zip"));
    } else {
      resources_.UseFolder(skin_.path());
    }
  }

  TempFolder skin_;
  TempFolder archive_;
  Resources resources_;
};

TEST_P(ResourceLookup, FindsNamesIgnoringCaseAndSeparator) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Case, backslashes, a leading "./", a doubled slash and a leading backslash all reach the same
  // file. An empty file still yields a value, which is how it differs from a missing name.
  const Case cases[] = {
      {"UISkin.xml", "<Window/>"},
      {"uiskin.XML", "<Window/>"},
      {"language\\en_US.xml", "english"},
      {"LANGUAGE/EN_us.xml", "english"},
      {"./language//en_US.xml", "english"},
      {"\\language\\en_US.xml", "english"},
      {"empty.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = resources_.Read(c.name);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.expected);
    EXPECT_TRUE(resources_.Exists(c.name));
  }
  EXPECT_EQ(resources_.Read("images\\btn\\close.png").value(), std::string("\x89PNG\0\1\2", 7));
  EXPECT_EQ(resources_.Read("BIG.txt").value().size(), 200000u);
}

TEST_P(ResourceLookup, RefusesMissingNamesFoldersAndEscapes) {
  // These are refused: folders with or without a trailing slash, the empty name, parent escapes,
  // and a path that treats a file as a folder.
  for (const char* name : {"missing.xml", "language", "language/", "", "../UISkin.xml",
                           "language/../../UISkin.xml", "language/en_US.xml/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(resources_.Read(name).has_value());
    EXPECT_FALSE(resources_.Exists(name));
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndArchive, ResourceLookup, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

// A missing archive and one that only begins like an archive both fail, and reads still come from
// the folder.
TEST(ResourceArchive, UnreadableArchiveKeepsThePreviousLocation) {
  TempFolder folder;
  folder.WriteFile("a.txt", "from folder");
  folder.WriteFile("broken.zip", "PK\3\4 this is not an archive");
  std::string truncated;
  {
    // The scope deletes the source tree once the archive is written, so later reads can only come
    // from the archive.
    TempFolder content;
    content.WriteFile("a.txt", "zipped");
    ASSERT_TRUE(kit_test::MakeZip(content.path(), folder.path() + "/good.zip"));
  }
  Resources resources;
  resources.UseFolder(folder.path());
  EXPECT_FALSE(resources.UseArchive(folder.path() + "/missing.zip"));
  EXPECT_FALSE(resources.UseArchive(folder.path() + "/broken.zip"));
  EXPECT_FALSE(resources.from_archive());
  EXPECT_EQ(resources.Read("A.TXT").value(), "from folder");
  ASSERT_TRUE(resources.UseArchive(folder.path() + "/good.zip"));
  EXPECT_TRUE(resources.from_archive());
  EXPECT_EQ(resources.Read("a.txt").value(), "zipped");
}

TEST(ResourceArchive, DamagedMemberIsNotRead) {
  TempFolder content;
  content.WriteFile("text.txt", std::string(5000, 'a') + std::string(5000, 'b'));
  TempFolder out;
  ASSERT_TRUE(kit_test::MakeZip(content.path(), out.path() + "/res.zip"));
  std::string bytes = ReadFileBytes(out.path() + "/res.zip");
  // Corrupt the compressed data right after the first local header's name.
  const size_t name_length = static_cast<unsigned char>(bytes[26]) | (static_cast<unsigned char>(bytes[27]) << 8);
  const size_t extra_length = static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
  const size_t data = 30 + name_length + extra_length;
  // Only the member's data is inverted and the directory is left alone, so the archive still opens
  // while reading the member fails.
  for (size_t i = data; i < data + 8; ++i) {
    bytes[i] = static_cast<char>(~bytes[i]);
  }
  auto archive = kit::ZipArchive::FromBytes(bytes);
  ASSERT_TRUE(archive.has_value());
  EXPECT_FALSE(archive->Read("text.txt").has_value());
}

// A one-member archive written field by field, so that a test can damage
// any header field: the local header, the central directory entry (with an
// optional zip64 extra block) and the end record.
struct ZipFields {
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint16_t flags = 0;
  std::string name = "skin.xml";
  std::string contents = "<Window size=\"10,10\"/>";
  std::string packed;  // the member's data as stored; made from contents when empty
  // Zero means "derive", so these fields cannot be set to zero. 0xFFFFFFFF in both marks sizes
  // held in a zip64 block.
  uint32_t size = 0, compressed_size = 0;  // taken from contents and packed when 0
  uint16_t local_name_length = 0;          // the name's length when 0
  uint16_t local_extra_length = 0;
  uint16_t central_name_length = 0;        // the name's length when 0
  std::string central_extra;
  uint16_t central_extra_length = 0;       // central_extra's length when 0
  uint32_t local_header_offset = 0;
  uint16_t entry_count = 1;
  // Zero means the offset where WriteZip actually put the central entry.
  uint32_t directory_offset = 0;           // where the entry really is when 0
};

// Writes width bytes with the lowest first: Put(out, 0x0102, 2) appends 0x02, then 0x01.
void Put(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give raw deflate data, with no zlib header or trailer.
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The output is sized by deflateBound, so a single Z_FINISH call fits the whole stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Writes, in order, the local header, name and data, one central directory entry, then the end
// record. The crc is written as zero, yet the undamaged cases below still read back.
std::string WriteZip(ZipFields f) {
  // A test that sets packed stores those bytes as they are, even if they are not valid for the
  // method.
  if (f.packed.empty()) f.packed = f.method == 8 ? RawDeflate(f.contents) : f.contents;
  const uint32_t size = f.size != 0 ? f.size : static_cast<uint32_t>(f.contents.size());
  const uint32_t compressed = f.compressed_size != 0 ? f.compressed_size : static_cast<uint32_t>(f.packed.size());
  const uint16_t name_length = static_cast<uint16_t>(f.name.size());
  std::string zip;
  Put(zip, 0x04034b50, 4);
  Put(zip, 20, 2);
  Put(zip, f.flags, 2);
  Put(zip, f.method, 2);
  Put(zip, 0, 8);  // time, date, crc
  Put(zip, compressed, 4);
  Put(zip, size, 4);
  Put(zip, f.local_name_length != 0 ? f.local_name_length : name_length, 2);
  Put(zip, f.local_extra_length, 2);
  zip += f.name + f.packed;
  // The central entry's offset, used when directory_offset is left at zero.
  const size_t directory = zip.size();
  Put(zip, 0x02014b50, 4);
  Put(zip, 20, 2);
  Put(zip, 20, 2);
  Put(zip, f.flags, 2);
  Put(zip, f.method, 2);
  Put(zip, 0, 8);
  Put(zip, compressed, 4);
  Put(zip, size, 4);
  Put(zip, f.central_name_length != 0 ? f.central_name_length : name_length, 2);
  // An explicit length can claim more extra bytes than central_extra holds.
  Put(zip, f.central_extra_length != 0 ? f.central_extra_length : f.central_extra.size(), 2);
  // Ten zero bytes: comment length, disk number, internal attributes and the four-byte external
  // attributes.
  Put(zip, 0, 8);  // comment length, disk, internal and external attributes
  Put(zip, 0, 2);
  Put(zip, f.local_header_offset, 4);
  zip += f.name + f.central_extra;
  const size_t directory_size = zip.size() - directory;
  // The end record: two disk numbers, the entry count on this disk and in total, the directory's
  // size and offset, then an empty comment.
  Put(zip, 0x06054b50, 4);
  Put(zip, 0, 4);
  Put(zip, f.entry_count, 2);
  Put(zip, f.entry_count, 2);
  Put(zip, directory_size, 4);
  Put(zip, f.directory_offset != 0 ? f.directory_offset : directory, 4);
  Put(zip, 0, 2);
  return zip;
}

// The member's contents, or nothing when the archive or the member is refused.
std::optional<std::string> ReadMember(const std::string& zip) {
  auto archive = kit::ZipArchive::FromBytes(zip);
  if (!archive) return std::nullopt;
  return archive->Read("skin.xml");
}

TEST(ResourceArchive, EveryHeaderFieldIsCheckedBeforeItIsUsed) {
  const std::string contents = ZipFields().contents;
  ASSERT_EQ(ReadMember(WriteZip({})), contents) << "the undamaged archive, stored";
  ZipFields deflated;
  deflated.method = 8;
  ASSERT_EQ(ReadMember(WriteZip(deflated)), contents) << "the undamaged archive, deflated";

  // A zip64 block: id 1, a data size of 16, then the uncompressed and compressed sizes, each eight
  // bytes. It is read instead of the 32-bit fields when those hold 0xFFFFFFFF.
  std::string zip64_extra;  // both sizes moved into a zip64 block
  Put(zip64_extra, 0x0001, 2);
  Put(zip64_extra, 16, 2);
  Put(zip64_extra, contents.size(), 8);
  Put(zip64_extra, contents.size(), 8);
  ZipFields zip64;
  zip64.size = zip64.compressed_size = 0xFFFFFFFF;
  zip64.central_extra = zip64_extra;
  ASSERT_EQ(ReadMember(WriteZip(zip64)), contents) << "sizes in a zip64 block";

  struct Damage {
    const char* what;
    std::function<void(ZipFields&)> apply;
  };
  // Each entry changes one thing in an otherwise valid archive. The declared size 200u << 20 is
  // 200 MiB over a few bytes of data.
  const Damage damages[] = {
      {"more entries than the directory holds", [](ZipFields& f) { f.entry_count = 0xFFFF; }},
      {"directory beyond the end", [](ZipFields& f) { f.directory_offset = 0xFFFFFF00; }},
      {"directory offset inside the end record", [](ZipFields& f) { f.directory_offset = 1; }},
      {"central name beyond the end", [](ZipFields& f) { f.central_name_length = 0xFFFF; }},
      {"central extra beyond the end", [](ZipFields& f) { f.central_extra_length = 0xFFFF; }},
      {"local header beyond the end", [](ZipFields& f) { f.local_header_offset = 0x7FFFFFFF; }},
      {"local header offset in the directory", [](ZipFields& f) { f.local_header_offset = 40; }},
      {"local name beyond the end", [](ZipFields& f) { f.local_name_length = 0xFFFF; }},
      {"local extra beyond the end", [](ZipFields& f) { f.local_extra_length = 0xFFFF; }},
      {"compressed size beyond the end", [](ZipFields& f) { f.compressed_size = 0x7FFFFFFF; }},
      {"stored sizes that differ", [](ZipFields& f) { f.size = 5; }},
      {"deflated size larger than declared", [](ZipFields& f) { f.method = 8; f.size = 3; }},
      {"deflated size beyond any deflate stream of this length",
       [](ZipFields& f) { f.method = 8; f.size = 200u << 20; }},
      {"declared size beyond every skin member", [](ZipFields& f) { f.method = 8; f.size = 0xFFFFFFFE; }},
      {"zip64 sizes whose block is too short",
       [&](ZipFields& f) {
         f.size = f.compressed_size = 0xFFFFFFFF;
         f.central_extra = zip64_extra;
         // Byte 2 is the low byte of the block's data size, so the block claims 4 bytes while 16
         // follow.
         f.central_extra[2] = 4;  // the block claims 4 bytes, the fields follow it anyway
       }},
      {"zip64 block longer than the extra field",
       [&](ZipFields& f) {
         f.size = f.compressed_size = 0xFFFFFFFF;
         // Twelve bytes keep the four-byte block header and one size, while the block still claims
         // 16.
         f.central_extra = zip64_extra.substr(0, 12);
       }},
      {"encrypted", [](ZipFields& f) { f.flags = 1; }},
      {"unknown method", [](ZipFields& f) { f.method = 99; }},
      {"deflated data that is not deflate", [](ZipFields& f) { f.method = 8; f.packed = std::string(40, '\xff'); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Fresh fields for each damage, so no damage carries over to the next.
    ZipFields fields;
    damage.apply(fields);
    EXPECT_FALSE(ReadMember(WriteZip(fields)).has_value());
  }
}

// A member that claims a huge size over a few bytes of data is refused
// before anything of that size is allocated (measured in a child process,
// whose peak memory tells).
TEST(ResourceArchiveDeathTest, AClaimedHugeSizeTakesNoMemory) {
  ZipFields bomb;
  bomb.method = 8;
  bomb.size = 200u << 20;
  const std::string zip = WriteZip(bomb);
  // The child process measures its own peak resident memory, which getrusage reports in KiB on
  // Linux. It exits with 0 only if the member was refused and the peak grew by less than 64 MiB,
  // far below the 200 MiB claimed.
  EXPECT_EXIT(
      {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const bool refused = !ReadMember(zip).has_value();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long grown_kib = after.ru_maxrss - before.ru_maxrss;
        std::exit(refused && grown_kib < 64 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Backslashes become slashes, letters are lowercased, doubled slashes and "." segments are
// dropped, and a ".." segment or a name with nothing left is refused.
TEST(ResourceKeyTest, NormalisesNames) {
  EXPECT_EQ(kit::ResourceKey("A\\B//c.PNG").value(), "a/b/c.png");
  EXPECT_EQ(kit::ResourceKey("./x/./y").value(), "x/y");
  EXPECT_FALSE(kit::ResourceKey("a/../b").has_value());
  EXPECT_FALSE(kit::ResourceKey("/").has_value());
}

}  // namespace
