#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace framework {

// An XML configuration file read and written through backslash path keys
// such as "Quilldrop\\Skiffet\\RetryTimes", whose first component is the root
// element. A component may pick one of several equal elements by an
// attribute: "Item[id=3]". Element and attribute names and attribute values
// compare without regard to ASCII case. Values are the texts of elements.
//
// Each store keeps its own parsed copy of its file, loaded on first use and
// kept until the store is destroyed; two stores on one file do not see each
// other's later changes. Every successful set rewrites the whole file at once.
// Outside debug mode the file is enciphered (framework/crypto/enciphered_file.h).
// A file that does not parse completely is only ever read: setters on it fail
// and leave it as it is, so that a damaged configuration is not made worse.
//
// Used on one thread; nothing here logs.
class CConfig {
 public:
  // Binds the store to `file_name` (see SetFile), enciphered unless the
  // program runs in debug mode. Nothing is read yet.
  explicit CConfig(const std::string& file_name);
  ~CConfig();
  CConfig(const CConfig&) = delete;
  CConfig& operator=(const CConfig&) = delete;

  // Binds the store to a file. A relative name is taken from the
  // executable's folder.
  void SetFile(const std::string& file_name, bool enciphered);

  // The key's text read like atoi (leading blanks and a sign, up to the first
  // non-digit, 0 without digits, clamped to the int range); `default_value`
  // when the key does not exist. A key whose element has no text reads as 0.
  int GetInt(std::string_view key, int default_value);

  // The key's text; `default_value` when the key does not exist.
  std::string GetString(std::string_view key, std::string_view default_value);

  // "Quilldrop\\GameParam\\MinNeedSize" read like strtoull in base 10; 0 when absent.
  uint64_t GetMinNeedSize();

  // "Quilldrop\\Skiffet\\VersionID" read like strtoll in base 10; 0 when absent.
  int64_t GetVersionId();

  // Writes "1" to "Quilldrop\\DLRecord\\HasDownLoad".
  bool SetHasDownLoad();

  // Writes `path` to "Quilldrop\\DLRecord\\SelectPath".
  bool SetSelectPath(const std::string& path);

  // True when the key's element exists; `text` is then its text (empty when
  // it has none), and empty otherwise.
  bool ReadValue(std::string_view key, std::string& text);

  // Sets the key's text, creating missing elements, and saves the file.
  // An empty text leaves the element without text.
  bool SetValue(std::string_view key, const std::string& text);

 private:
  struct LoadedDocument;

  LoadedDocument* GetDocument();
  std::unique_ptr<LoadedDocument> LoadDocument() const;
  std::unique_ptr<LoadedDocument> CreateDocument() const;
  bool SaveDocument(const TiXmlDocument& document) const;

  static TiXmlElement* FindNode(TiXmlDocument& document, std::string_view key, bool create);
  static bool ParseKeyPart(std::string_view part, std::string& name, std::string& attribute_name,
                           std::string& attribute_value);
  static TiXmlElement* FindChild(TiXmlNode& parent, const std::string& name,
                                 const std::string& attribute_name,
                                 const std::string& attribute_value);
  static TiXmlElement* FindElementByName(TiXmlElement* first, const std::string& name);
  static bool GetAttributeValue(const TiXmlElement& element, const std::string& attribute_name,
                                std::string& value);
  static TiXmlElement* CreateChild(TiXmlNode& parent, const std::string& name,
                                   const std::string& attribute_name,
                                   const std::string& attribute_value);

  std::string path_;
  bool enciphered_ = true;
  std::map<std::string, std::unique_ptr<LoadedDocument>> documents_;
};

// Whether anything exists at `path`.
bool ConfigFileExists(const std::string& path);

}  // namespace framework
