/*
 * Points the kit's process-wide skin resources at a folder or an archive, then loads the language
 * table through them. SetUpSkinLocation must therefore run before LoadLanguageFile.
 */
#include "app/language_file.h"

#include "app/ui_language.h"
#include "framework/path/path_helpers.h"
#include "kit/language/language_table.h"
#include "kit/resources/resources.h"

namespace app {

void SetUpSkinLocation(const std::string& debug_res_folder) {
  if (!debug_res_folder.empty()) {
    kit::SkinResources().UseFolder(debug_res_folder);
  } else {
    kit::SkinResources().UseArchive(framework::JoinPath(framework::GetExeDir(), "res.zip"));
  }
}

void LoadLanguageFileInto(kit::LanguageTable& table, const kit::Resources& resources, const std::string& folder,
                          const std::string& resolved, const std::string& configured) {
  // With resolved "de_DE" and configured "de", language/de_DE.xml is tried first and then
  // language/de.xml. When both names match, the same file is tried twice.
  if (!table.Load(resources, folder + "language/" + resolved + ".xml")) {
    table.Load(resources, folder + "language/" + configured + ".xml");
  }
}

void LoadLanguageFile(const std::string& folder, const std::string& configured) {
  LoadLanguageFileInto(kit::LanguageTexts(), kit::SkinResources(), folder, ResolveUiLanguage(configured), configured);
}

std::string GetLangText(const std::string& id) { return kit::LanguageTexts().Text(id); }

}  // namespace app
