#include "app/language_file.h"

#include "app/ui_language.h"
#include "framework/path/path_helpers.h"
#include "kit/language/language_table.h"
#include "kit/resources/resources.h"

void SetUpSkinLocation(const std::string& debug_res_folder) {
  if (!debug_res_folder.empty()) {
    kit::SkinResources().UseFolder(debug_res_folder);
  } else {
    kit::SkinResources().UseArchive(JoinPath(GetExeDir(), "res.zip"));
  }
}

void LoadLanguageFile(const std::string& folder, const std::string& configured) {
  const std::string resolved = ResolveUiLanguage(configured);
  if (!kit::LanguageTexts().Load(kit::SkinResources(), folder + "language/" + resolved + ".xml")) {
    kit::LanguageTexts().Load(kit::SkinResources(), folder + "language/" + configured + ".xml");
  }
}

std::string GetLangText(const std::string& id) { return kit::LanguageTexts().Text(id); }
