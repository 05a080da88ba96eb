#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/resources/resources.h"

namespace kit {

// Texts by identifier, read from one language file: an XML document whose
// root element holds "Text" elements with "id" and "value" attributes
// (element and attribute names in any case; a later id replaces an earlier
// one). Identifiers themselves are matched exactly.
class LanguageTable {
 public:
  // Replaces the table with the file's texts. False, with the table unchanged,
  // when the file cannot be read from `resources` or is not well-formed XML.
  bool Load(const Resources& resources, std::string_view file_name);
  bool LoadFromText(std::string_view xml);

  // The text under `id`; the empty text when there is none.
  const std::string& Text(std::string_view id) const;
  // The text under `id`, or `fallback` when the table has none (or an empty one).
  std::string TextOr(std::string_view id, std::string_view fallback) const;
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string, std::string> texts_;
};

// The process-wide table that windows and the program read texts from.
LanguageTable& LanguageTexts();

}  // namespace kit
