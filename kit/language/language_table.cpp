/*
 * Loads a language file into a map from identifier to text and answers lookups from it.
 * LoadFromText parses the XML, rejects deep or malformed documents, and collects the root's Text
 * children into a new map. That map replaces the table only on success. LanguageTexts hands out a
 * single function-local table.
 */
#include "kit/language/language_table.h"

#include <tinyxml.h>

#include "platform/ascii_case.h"
#include "platform/xml_text.h"

namespace kit {
namespace {

const char* AttributeIgnoringCase(const TiXmlElement& element, const char* name) {
  for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
    // Attribute names match in any ASCII case; the first matching attribute wins.
    if (platform::EqualsIgnoringAsciiCase(a->Name(), name)) {
      return a->Value();
    }
  }
  return nullptr;
}

}  // namespace

bool LanguageTable::Load(const Resources& resources, std::string_view file_name) {
  const auto text = resources.Read(file_name);
  return text && LoadFromText(*text);
}

bool LanguageTable::LoadFromText(std::string_view xml) {
  TiXmlDocument document;
  if (platform::ParseXmlText(xml, TIXML_ENCODING_UTF8, document).too_deep) return false;
  const TiXmlElement* root = document.RootElement();
  if (document.Error() || root == nullptr) {
    return false;
  }
  // Built aside and moved in only at the end, so a failed parse leaves the current table as it
  // was.
  std::unordered_map<std::string, std::string> texts;
  for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    if (!platform::EqualsIgnoringAsciiCase(e->Value(), "Text")) {
      continue;
    }
    const char* id = AttributeIgnoringCase(*e, "id");
    if (id == nullptr) {
      continue;
    }
    const char* value = AttributeIgnoringCase(*e, "value");
    // A later duplicate id overwrites the earlier text; a missing value is stored as an empty
    // text.
    texts[id] = value != nullptr ? value : "";
  }
  texts_ = std::move(texts);
  return true;
}

const std::string& LanguageTable::Text(std::string_view id) const {
  // Static so the returned reference stays valid after the call for any unknown id.
  static const std::string kEmpty;
  const auto found = texts_.find(std::string(id));
  return found == texts_.end() ? kEmpty : found->second;
}

std::string LanguageTable::TextOr(std::string_view id, std::string_view fallback) const {
  const std::string& text = Text(id);
  // A stored empty text also gives the fallback.
  return text.empty() ? std::string(fallback) : text;
}

LanguageTable& LanguageTexts() {
  static LanguageTable table;
  return table;
}

}  // namespace kit
