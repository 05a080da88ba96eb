/*
 * Tests that LoadLanguageFileInto takes a skin's file for the resolved language first and then the
 * one for the configured language. When neither exists it loads nothing, and this holds for a
 * plain folder and for a zip archive alike.
 */
#include "app/language_file.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

using namespace app;

namespace {

// Builds a minimal language file holding one Text entry, whose value attribute is `text`.
std::string LanguageXml(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Language><Text id=\"TIPS_DOWNLOADING\" value=\"" + text +
         "\"/></Language>\n";
}

// Runs CMake's tar inside `folder`, so the archive holds the folder's contents with paths starting
// at "language/". It returns false when the command fails.
bool MakeZip(const std::string& folder, const std::string& zip_path) {
  const std::string command =
      "cd '" + folder + "' && '" ORBWELD_CMAKE_COMMAND "' -E tar cf '" + zip_path + "' --format=zip . >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Skins as a folder and as an archive: a file for the resolved language or
// only for the configured one.
TEST(LoadLanguageFile, FallsBackToTheConfiguredLanguagesFile) {
  TempFolder temp;
  temp.WriteFile("skin/language/fr_FR.xml", LanguageXml("Telechargement"));
  temp.WriteFile("skin/language/en_US.xml", LanguageXml("Downloading"));
  ASSERT_TRUE(MakeZip(temp.Path("skin"), temp.Path("res.zip")));

  kit::Resources folder;
  folder.UseFolder(temp.Path("skin"));
  kit::Resources archive;
  ASSERT_TRUE(archive.UseArchive(temp.Path("res.zip")));

  for (const kit::Resources* resources : {&folder, &archive}) {
    SCOPED_TRACE(resources->from_archive() ? "archive" : "folder");
    kit::LanguageTable resolved_found;
    // The fourth argument is the resolved language and the fifth the configured one. Here the file
    // for the resolved language exists, so it is the one used.
    LoadLanguageFileInto(resolved_found, *resources, "", "fr_FR", "en_US");
    EXPECT_EQ(resolved_found.Text("TIPS_DOWNLOADING"), "Telechargement");

    kit::LanguageTable fallback;
    LoadLanguageFileInto(fallback, *resources, "", "de_DE", "en_US");
    EXPECT_EQ(fallback.Text("TIPS_DOWNLOADING"), "Downloading");

    kit::LanguageTable neither;
    // No file exists for either language, so the table stays empty and a lookup gives an empty
    // text.
    LoadLanguageFileInto(neither, *resources, "", "de_DE", "ja_JP");
    EXPECT_EQ(neither.size(), 0u);
    EXPECT_EQ(neither.Text("TIPS_DOWNLOADING"), "");
  }
}

}  // namespace
