#pragma once

#include <string>

#include "kit/language/language_table.h"
#include "kit/resources/resources.h"

namespace app {

// Where skins and language files come from: the folder `debug_res_folder`
// when it is not empty, else the archive "res.zip" beside the executable.
void SetUpSkinLocation(const std::string& debug_res_folder);

// Fills the process-wide text table from "<folder>language/<resolved>.xml" in
// the skin location, or, when that cannot be loaded, from the configured
// language's file. Without either the table stays empty.
void LoadLanguageFile(const std::string& folder, const std::string& configured);

// The same for a given table, location and resolved language.
void LoadLanguageFileInto(kit::LanguageTable& table, const kit::Resources& resources, const std::string& folder,
                          const std::string& resolved, const std::string& configured);

// The text under `id` in the process-wide table; "" when it has none.
std::string GetLangText(const std::string& id);

}  // namespace app
