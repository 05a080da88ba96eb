#include <gtest/gtest.h>

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/language/language_table.h"
#include "kit/resources/resources.h"

namespace {

const std::string kResFolder = ORBWELD_SOURCE_DIR "/res";
const std::string kErrorCodeFile = ORBWELD_SOURCE_DIR "/engine/shipped/error_code.json";
const char* const kSkins[] = {"UISkinQuilldrop.xml", "UITips.xml", "UISkinCloseInfo.xml"};
const char* const kLanguages[] = {"de_DE", "en_US", "es_ES", "fr_FR", "id_ID", "ja_JP",
                                  "ko_KR", "pt_PT", "th_TH", "zh_CN", "zh_TW"};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern, int group) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.push_back((*it)[group].str());
  }
  return found;
}

std::set<std::string> TextIds(const std::string& xml) {
  const std::vector<std::string> ids = Matches(xml, std::regex(R"(<Text\s+id="([^"]+)\")"), 1);
  return {ids.begin(), ids.end()};
}

// The printf conversions of a template, in order; "%%" is no conversion.
std::vector<std::string> Conversions(const std::string& text) {
  std::vector<std::string> found = Matches(
      text, std::regex(R"(%[-+ #0]*[0-9*]*(\.[0-9*]+)?(hh|h|ll|l|L|z|j|t)?[diouxXcsfFeEgGaAp%])"), 0);
  std::erase(found, "%%");
  return found;
}

struct LoadedLanguage {
  std::set<std::string> ids;
  kit::LanguageTable table;
};

LoadedLanguage Load(const std::string& language) {
  LoadedLanguage loaded;
  kit::Resources resources;
  resources.UseFolder(kResFolder);
  const std::string name = "language/" + language + ".xml";
  EXPECT_TRUE(loaded.table.Load(resources, name)) << name;
  loaded.ids = TextIds(ReadFile(kResFolder + "/" + name));
  // Every id the table read is one this test sees, and none is repeated.
  EXPECT_EQ(loaded.table.size(), loaded.ids.size()) << name;
  return loaded;
}

TEST(LanguageFiles, EveryLanguageHoldsEnglishIdsWithTheirConversionsAndNoEmptyText) {
  const LoadedLanguage english = Load("en_US");
  ASSERT_FALSE(english.ids.empty());
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const LoadedLanguage loaded = Load(language);
    EXPECT_EQ(loaded.ids, english.ids);
    for (const std::string& id : english.ids) {
      const std::string& text = loaded.table.Text(id);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_EQ(Conversions(text), Conversions(english.table.Text(id))) << id << ": " << text;
    }
  }
}

TEST(LanguageFiles, EnglishHoldsEverySkinTextAndEveryTemplateTakesItsArguments) {
  const LoadedLanguage english = Load("en_US");
  const std::regex text_id(R"((textid|tooltipid)="([^"]+)\")");
  for (const char* skin : kSkins) {
    for (const std::string& id : Matches(ReadFile(kResFolder + "/" + skin), text_id, 2)) {
      EXPECT_TRUE(english.ids.count(id)) << skin << ": " << id;
    }
  }
  // The program fills these templates with exactly these kinds of value.
  const struct {
    const char* id;
    std::vector<std::string> conversions;
  } kTemplates[] = {
      {"TIPS_NO_SPACE", {"%s", "%s"}},  {"TXT_GAME_INSTALL_SIZE", {"%s"}},
      {"TXT_DISK_FREE_SIZE", {"%s"}},   {"TXT_DISK_TOTAL_SIZE", {"%.1f"}},
      {"TXT_DISK_USED_SIZE", {"%.1f"}}, {"TIPS_DOWNLOADING", {}},
      {"TIPS_INSTALLING", {}},          {"TIPS_CLOSE_DOWNLOAD", {}},
  };
  for (const auto& entry : kTemplates) {
    EXPECT_EQ(Conversions(english.table.Text(entry.id)), entry.conversions) << entry.id;
  }
}

TEST(LanguageFiles, ErrorCodesHaveATextInEveryLanguage) {
  Json::Value root;
  std::istringstream stream(ReadFile(kErrorCodeFile));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &root, nullptr));
  const Json::Value& english = root["en_US"];
  ASSERT_TRUE(english.isObject());
  ASSERT_FALSE(english.empty());
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const Json::Value& texts = root[language];
    ASSERT_TRUE(texts.isObject());
    EXPECT_EQ(texts.getMemberNames(), english.getMemberNames());
    for (const std::string& code : english.getMemberNames()) {
      EXPECT_TRUE(texts[code].isString() && !texts[code].asString().empty()) << code;
    }
  }
}

}  // namespace
