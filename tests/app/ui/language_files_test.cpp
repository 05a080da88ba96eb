#include <gtest/gtest.h>

#include <json/json.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/format_size.h"
#include "kit/controls/control.h"
#include "kit/language/language_table.h"
#include "kit/paint_manager.h"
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

// The unit a filled size or speed template shows must be the one the program
// writes beside it: "Total 931.5 GB" next to "Free 56.8 GB", "KB/s" in the
// speed dialog as under the progress bar.
TEST(LanguageFiles, SizeAndSpeedTextsUseTheUnitsTheProgramWrites) {
  const std::string gigabytes = "GB";
  const std::string kilobytes = "KB";
  ASSERT_EQ(app::FormatSize(1.5 * 1024 * 1024 * 1024), "1.5 " + gigabytes);
  ASSERT_EQ(app::FormatSize(1.5 * 1024), "1.5 " + kilobytes);
  const struct {
    const char* id;
    std::regex shape;  // what the text must look like around its value
  } kUnits[] = {
      // Gigabytes as a number (the disk panel's figures), then the unit as a word of its own.
      {"TXT_DISK_TOTAL_SIZE", std::regex("(^|.*\\s)%\\.1f " + gigabytes + "($|\\s.*)")},
      {"TXT_DISK_USED_SIZE", std::regex("(^|.*\\s)%\\.1f " + gigabytes + "($|\\s.*)")},
      // The speed limit is typed in kilobytes a second, the unit the progress view writes.
      {"TXT_SPEED_UNIT", std::regex(kilobytes + "/s")},
  };
  for (const char* language : kLanguages) {
    const LoadedLanguage loaded = Load(language);
    for (const auto& unit : kUnits) {
      const std::string& text = loaded.table.Text(unit.id);
      EXPECT_TRUE(std::regex_match(text, unit.shape)) << language << " " << unit.id << ": " << text;
    }
  }
}

// Stop on the download's button, on the confirmation's button and in its
// question is one word, so the player knows the three mean the same act.
TEST(LanguageFiles, TheStopButtonItsConfirmationAndItsQuestionSayTheSameWord) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    const LoadedLanguage loaded = Load(language);
    const std::string& stop = loaded.table.Text("TXT_STOP");
    EXPECT_EQ(loaded.table.Text("TXT_EXIT_STOP"), stop);
    EXPECT_NE(lower(loaded.table.Text("TIPS_CANCEL_DOWNLOAD")).find(lower(stop)), std::string::npos)
        << loaded.table.Text("TIPS_CANCEL_DOWNLOAD");
  }
}

// The value of attribute `name` in the attribute text of one element.
std::string Attribute(const std::string& attributes, const std::string& name) {
  std::smatch match;
  const std::regex pattern("(^|\\s)" + name + "=\"([^\"]*)\"");
  return std::regex_search(attributes, match, pattern) ? match[2].str() : std::string();
}

struct SkinFont {
  double size = 12;
  bool bold = false;
};

// Pixel width of one line of `text` at 100 %, as the windows lay it out.
int TextWidth(const std::string& text, const SkinFont& font) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, "Noto Sans CJK SC");
  pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(description);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return width;
}

const std::regex kTextElement(R"(<(Label|Button|Option)\s([^>]*)>)");

std::map<std::string, SkinFont> SkinFonts(const std::string& skin_text) {
  std::map<std::string, SkinFont> fonts;
  for (const std::string& attributes : Matches(skin_text, std::regex(R"(<Font\s([^>]*)>)"), 1)) {
    SkinFont& font = fonts[Attribute(attributes, "id")];
    font.size = std::atof(Attribute(attributes, "size").c_str());
    font.bold = Attribute(attributes, "bold") == "true";
  }
  return fonts;
}

SkinFont FontOf(const std::map<std::string, SkinFont>& fonts, const std::string& attributes) {
  const std::string font_id = Attribute(attributes, "font");
  const auto found = fonts.find(font_id.empty() ? "0" : font_id);
  return found != fonts.end() ? found->second : SkinFont();
}

int HorizontalTextPadding(const std::string& attributes) {
  const std::string padding = Attribute(attributes, "textpadding");
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!padding.empty()) std::sscanf(padding.c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom);
  return left + right;
}

// Labels and buttons of a fixed width show one line: in every language the
// text must fit that width, or the player sees it cut off.
TEST(LanguageFiles, EveryFixedWidthTextFitsItsControlInEveryLanguage) {
  for (const char* skin : kSkins) {
    const std::string text = ReadFile(kResFolder + "/" + skin);
    const std::map<std::string, SkinFont> fonts = SkinFonts(text);
    for (const std::string& attributes : Matches(text, kTextElement, 2)) {
      const std::string id = Attribute(attributes, "textid");
      const std::string width_text = Attribute(attributes, "width");
      if (id.empty() || width_text.empty()) continue;
      const SkinFont font = FontOf(fonts, attributes);
      const int room = std::atoi(width_text.c_str()) - HorizontalTextPadding(attributes);
      for (const char* language : kLanguages) {
        const LoadedLanguage loaded = Load(language);
        const std::string& value = loaded.table.Text(id);
        EXPECT_LE(TextWidth(value, font), room) << skin << " " << language << " " << id << ": " << value;
      }
    }
  }
}

// A text without a width of its own gets what its row leaves (the last link
// of the agreement row): laid out as the window shows it at first, every
// shown text must fit its control in every language.
TEST(LanguageFiles, EveryTextShownAtFirstFitsItsLaidOutControlInEveryLanguage) {
  kit::Resources resources;
  resources.UseFolder(kResFolder);
  std::vector<LoadedLanguage> languages;
  for (const char* language : kLanguages) languages.push_back(Load(language));
  int checked = 0;
  for (const char* skin : kSkins) {
    kit::CPaintManagerUI manager;
    manager.SetResources(&resources);
    ASSERT_TRUE(manager.LoadSkin(skin)) << skin;
    manager.SetDPI(100);
    manager.Render();
    const std::string text = ReadFile(kResFolder + "/" + skin);
    const std::map<std::string, SkinFont> fonts = SkinFonts(text);
    for (const std::string& attributes : Matches(text, kTextElement, 2)) {
      const std::string id = Attribute(attributes, "textid");
      const std::string name = Attribute(attributes, "name");
      const kit::CControlUI* control = name.empty() ? nullptr : manager.FindControl(name);
      if (id.empty() || control == nullptr || control->GetPos().empty()) continue;
      const int room = control->GetPos().width() - HorizontalTextPadding(attributes);
      ++checked;
      for (size_t i = 0; i < languages.size(); ++i) {
        const std::string& value = languages[i].table.Text(id);
        EXPECT_LE(TextWidth(value, FontOf(fonts, attributes)), room)
            << skin << " " << kLanguages[i] << " " << name << ": " << value;
      }
    }
  }
  EXPECT_GE(checked, 10) << "the skins were laid out";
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
