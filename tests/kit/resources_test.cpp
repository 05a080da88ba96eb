#include "kit/resources/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"
#include "kit/support/zip_maker.h"

namespace {

using kit::Resources;

// The same lookups must succeed from the folder and from the archive.
class ResourceLookup : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    skin_.WriteFile("UISkin.xml", "<Window/>");
    skin_.WriteFile("language/en_US.xml", "english");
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
  for (const char* name : {"missing.xml", "language", "language/", "", "../UISkin.xml",
                           "language/../../UISkin.xml", "language/en_US.xml/x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(resources_.Read(name).has_value());
    EXPECT_FALSE(resources_.Exists(name));
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndArchive, ResourceLookup, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

TEST(ResourceArchive, UnreadableArchiveKeepsThePreviousLocation) {
  TempFolder folder;
  folder.WriteFile("a.txt", "from folder");
  folder.WriteFile("broken.zip", "PK\3\4 this is not an archive");
  std::string truncated;
  {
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
  for (size_t i = data; i < data + 8; ++i) {
    bytes[i] = static_cast<char>(~bytes[i]);
  }
  auto archive = kit::ZipArchive::FromBytes(bytes);
  ASSERT_TRUE(archive.has_value());
  EXPECT_FALSE(archive->Read("text.txt").has_value());
}

TEST(ResourceKeyTest, NormalisesNames) {
  EXPECT_EQ(kit::ResourceKey("A\\B//c.PNG").value(), "a/b/c.png");
  EXPECT_EQ(kit::ResourceKey("./x/./y").value(), "x/y");
  EXPECT_FALSE(kit::ResourceKey("a/../b").has_value());
  EXPECT_FALSE(kit::ResourceKey("/").has_value());
}

}  // namespace
