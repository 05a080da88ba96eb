/*
 * Reads and writes settings in an XML document kept in a file that may be enciphered. A value is
 * addressed by a backslash-separated path of element names, and each name may be narrowed by an
 * [attribute=value] test. Documents are loaded once per path and cached, and every write saves the
 * whole document. Names and attribute values match ignoring ASCII case after conversion to UTF-16,
 * and text enters and leaves as valid UTF-8. A document that did not parse completely can be read
 * but is never written.
 */
#include "framework/config/config_store.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework/crypto/enciphered_file.h"
#include "framework/path/path_helpers.h"
#include "framework/system/debug_settings.h"
#include "framework/text/code_page.h"
#include "framework/text/format.h"
#include "platform/ascii_case.h"
#include "platform/xml_text.h"

namespace framework {

namespace {

constexpr char kHasDownLoadKey[] = "Quilldrop\\DLRecord\\HasDownLoad";
constexpr char kSelectPathKey[] = "Quilldrop\\DLRecord\\SelectPath";
constexpr char kMinNeedSizeKey[] = "Quilldrop\\GameParam\\MinNeedSize";
constexpr char kVersionIdKey[] = "Quilldrop\\Skiffet\\VersionID";

// Empty parts are skipped, so a doubled, leading or trailing backslash adds no part. start runs up
// to key.size() so that the last part is taken, and an empty key gives no parts.
std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Text crosses into and out of the documents as valid UTF-8: anything that is
// not becomes U+FFFD, as the conversion to UTF-16 does.
std::string AsValidUtf8(const std::string& text) {
  std::u16string wide;
  std::string utf8;
  Utf8ToWide(text, wide);
  WideToUtf8(wide, utf8);
  return utf8;
}

bool NamesMatch(const std::string& a, const std::string& b) {
  std::u16string wide_a;
  std::u16string wide_b;
  Utf8ToWide(a, wide_a);
  Utf8ToWide(b, wide_b);
  return platform::EqualsIgnoringAsciiCase(wide_a, wide_b);
}

// Space and tab through carriage return, the same set as isspace in the C locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the parser read all of `text`; a text nested too deep was read only
// up to the level beyond the limit. TinyXML stops quietly at a NUL byte
// or at text outside any element, so its error flag alone does not tell. It
// reports having reached the end of the text with a null position.
bool ParsedCompletely(const TiXmlDocument& document, const platform::XmlParseOutcome& outcome,
                      const std::string& text) {
  if (outcome.too_deep || document.Error() || text.find('\0') != std::string::npos) return false;
  if (!outcome.stopped_at) return true;
  // A stop position beyond the text cannot be checked, so it counts as incomplete. Otherwise only
  // blank characters may follow the point where parsing stopped.
  if (*outcome.stopped_at > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(*outcome.stopped_at), text.end(),
                     IsBlank);
}

}  // namespace

struct CConfig::LoadedDocument {
  std::unique_ptr<TiXmlDocument> document;
  bool writable = true;  // false when the file did not parse completely
};

CConfig::CConfig(const std::string& file_name) { SetFile(file_name, !IsDebugMode()); }

CConfig::~CConfig() = default;

void CConfig::SetFile(const std::string& file_name, bool enciphered) {
  enciphered_ = enciphered;
  std::string folder;
  // A leading slash makes the name absolute. Any other name is placed in the module's folder, or
  // used as given when that folder is unknown.
  if (!file_name.empty() && file_name.front() == '/') {
    path_ = file_name;
  } else if (GetModuleDir(folder)) {
    path_ = JoinPath(folder, file_name);
  } else {
    path_ = file_name;
  }
}

int CConfig::GetInt(std::string_view key, int default_value) {
  std::string text;
  if (!ReadValue(key, text)) return default_value;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // Text without a number reads as 0, and values out of range are clamped: "99999999999" gives
  // INT_MAX.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string CConfig::GetString(std::string_view key, std::string_view default_value) {
  std::string text;
  if (!ReadValue(key, text)) return std::string(default_value);
  return text;
}

uint64_t CConfig::GetMinNeedSize() {
  std::string text;
  if (!ReadValue(kMinNeedSizeKey, text)) return 0;
  // Text without digits gives 0, the same result as a missing key.
  return std::strtoull(text.c_str(), nullptr, 10);
}

int64_t CConfig::GetVersionId() {
  std::string text;
  if (!ReadValue(kVersionIdKey, text)) return 0;
  return std::strtoll(text.c_str(), nullptr, 10);
}

bool CConfig::SetHasDownLoad() { return SetValue(kHasDownLoadKey, FormatText("%d", 1)); }

bool CConfig::SetSelectPath(const std::string& path) { return SetValue(kSelectPathKey, path); }

bool CConfig::ReadValue(std::string_view key, std::string& text) {
  text.clear();
  LoadedDocument* loaded = GetDocument();
  if (loaded == nullptr) return false;
  // Reading never creates elements, so a missing key leaves the document unchanged.
  const TiXmlElement* element = FindNode(*loaded->document, key, false);
  if (element == nullptr) return false;
  const TiXmlNode* first = element->FirstChild();
  // An element without a text first child still counts as found with empty text, so GetInt returns
  // 0 for it rather than the default.
  if (first != nullptr && first->ToText() != nullptr) text = AsValidUtf8(first->ValueStr());
  return true;
}

bool CConfig::SetValue(std::string_view key, const std::string& text) {
  LoadedDocument* loaded = GetDocument();
  // A document that parsed only in part refuses writes, so saving cannot drop the part the parser
  // missed.
  if (loaded == nullptr || !loaded->writable) return false;
  TiXmlElement* element = FindNode(*loaded->document, key, true);
  if (element == nullptr) return false;
  // Only the first text child is replaced; child elements and any further text nodes stay.
  for (TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (child->ToText() != nullptr) {
      element->RemoveChild(child);
      break;
    }
  }
  // Empty text leaves the element with no text, and ReadValue still reports it as present.
  if (!text.empty()) element->LinkEndChild(new TiXmlText(AsValidUtf8(text)));
  // Every write saves the whole document. The in-memory change stays even if saving fails.
  return SaveDocument(*loaded->document);
}

CConfig::LoadedDocument* CConfig::GetDocument() {
  // The cache is keyed by path, so after SetFile names another file, the earlier document stays
  // cached for a later switch back.
  auto found = documents_.find(path_);
  if (found != documents_.end()) return found->second.get();
  std::unique_ptr<LoadedDocument> loaded =
      ConfigFileExists(path_) ? LoadDocument() : CreateDocument();
  if (!loaded) return nullptr;
  return documents_.emplace(path_, std::move(loaded)).first->second.get();
}

std::unique_ptr<CConfig::LoadedDocument> CConfig::LoadDocument() const {
  std::string text;
  // An unreadable or empty file gives no document and nothing is cached, so each access retries
  // the read.
  if (!ReadFileDeciphered(path_, enciphered_, text) || text.empty()) return nullptr;
  auto loaded = std::make_unique<LoadedDocument>();
  loaded->document = std::make_unique<TiXmlDocument>();
  const platform::XmlParseOutcome outcome =
      platform::ParseXmlText(text, TIXML_ENCODING_UNKNOWN, *loaded->document);
  loaded->writable = ParsedCompletely(*loaded->document, outcome, text);
  return loaded;
}

std::unique_ptr<CConfig::LoadedDocument> CConfig::CreateDocument() const {
  auto loaded = std::make_unique<LoadedDocument>();
  loaded->document = std::make_unique<TiXmlDocument>();
  loaded->document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  if (!SaveDocument(*loaded->document)) return nullptr;
  return loaded;
}

bool CConfig::SaveDocument(const TiXmlDocument& document) const {
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  if (!document.Accept(&printer) || printer.Size() == 0) return false;
  return WriteFileEnciphered(path_, printer.Str(), enciphered_);
}

TiXmlElement* CConfig::FindNode(TiXmlDocument& document, std::string_view key, bool create) {
  TiXmlNode* node = &document;
  for (std::string_view part : SplitKey(key)) {
    std::string name;
    std::string attribute_name;
    std::string attribute_value;
    // A malformed part fails the whole lookup, even when create is set.
    if (!ParseKeyPart(part, name, attribute_name, attribute_value)) return nullptr;
    TiXmlElement* child = FindChild(*node, name, attribute_name, attribute_value);
    // A created element goes at the end of its parent and carries the part's attribute test as its
    // attribute, so the next FindChild finds it.
    if (child == nullptr && create)
      child = CreateChild(*node, name, attribute_name, attribute_value);
    if (child == nullptr) return nullptr;
    node = child;
  }
  // An empty key leaves node at the document itself, which is not an element, so the result is
  // null.
  return node->ToElement();
}

bool CConfig::ParseKeyPart(std::string_view part, std::string& name, std::string& attribute_name,
                           std::string& attribute_value) {
  if (part.empty() || part.back() != ']') {
    name = std::string(part);
    attribute_name.clear();
    attribute_value.clear();
    return true;
  }
  const size_t open = part.rfind('[');
  const size_t equals = part.rfind('=');
  // Uses the last [ and the last =, so in item[id=a=b] the attribute name is id=a and the value is
  // b.
  if (open == std::string_view::npos || equals == std::string_view::npos || equals < open) {
    return false;
  }
  name = std::string(part.substr(0, open));
  attribute_name = std::string(part.substr(open + 1, equals - open - 1));
  // Takes everything between = and the closing ]: row[id=7] gives name row, attribute id and value
  // 7.
  attribute_value = std::string(part.substr(equals + 1, part.size() - 1 - equals - 1));
  return true;
}

TiXmlElement* CConfig::FindChild(TiXmlNode& parent, const std::string& name,
                                 const std::string& attribute_name,
                                 const std::string& attribute_value) {
  for (TiXmlElement* element = FindElementByName(parent.FirstChildElement(), name);
       element != nullptr; element = FindElementByName(element->NextSiblingElement(), name)) {
    if (attribute_name.empty()) return element;
    std::string value;
    if (GetAttributeValue(*element, attribute_name, value) && NamesMatch(value, attribute_value)) {
      return element;
    }
  }
  return nullptr;
}

TiXmlElement* CConfig::FindElementByName(TiXmlElement* first, const std::string& name) {
  for (TiXmlElement* element = first; element != nullptr; element = element->NextSiblingElement()) {
    if (NamesMatch(element->ValueStr(), name)) return element;
  }
  return nullptr;
}

bool CConfig::GetAttributeValue(const TiXmlElement& element, const std::string& attribute_name,
                                std::string& value) {
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (NamesMatch(attribute->NameTStr(), attribute_name)) {
      value = attribute->ValueStr();
      return true;
    }
  }
  return false;
}

TiXmlElement* CConfig::CreateChild(TiXmlNode& parent, const std::string& name,
                                   const std::string& attribute_name,
                                   const std::string& attribute_value) {
  auto element = std::make_unique<TiXmlElement>(AsValidUtf8(name));
  if (!attribute_name.empty()) {
    element->SetAttribute(AsValidUtf8(attribute_name), AsValidUtf8(attribute_value));
  }
  // LinkEndChild gives the parent ownership, which is why the element is released to it.
  return parent.LinkEndChild(element.release())->ToElement();
}

bool ConfigFileExists(const std::string& path) {
  std::error_code error;
  // An error while checking reads as false, and GetDocument then creates the document.
  return std::filesystem::exists(path, error);
}

}  // namespace framework
