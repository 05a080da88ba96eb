#include "kit/skin/skin_builder.h"

#include <tinyxml.h>

#include <string>

#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/list.h"
#include "kit/controls/progress.h"
#include "kit/controls/web_browser.h"
#include "kit/graphics/attribute_values.h"
#include "kit/language/language_table.h"
#include "kit/paint_manager.h"
#include "platform/xml_text.h"

namespace kit {
namespace {

bool Parse(std::string_view xml, TiXmlDocument& document) {
  if (platform::ParseXmlText(xml, TIXML_ENCODING_UTF8, document).too_deep) return false;
  return !document.Error() && document.RootElement() != nullptr;
}

std::string_view Attribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value != nullptr ? value : "";
}

WindowSkin::Font ReadFont(const TiXmlElement& element) {
  WindowSkin::Font font;
  font.id = ParseInt(Attribute(element, "id")).value_or(0);
  if (const char* name = element.Attribute("name")) font.spec.family = name;
  font.spec.size = ParseInt(Attribute(element, "size")).value_or(font.spec.size);
  font.spec.bold = ParseBool(Attribute(element, "bold")).value_or(false);
  font.spec.underline = ParseBool(Attribute(element, "underline")).value_or(false);
  font.spec.italic = ParseBool(Attribute(element, "italic")).value_or(false);
  font.is_default = ParseBool(Attribute(element, "default")).value_or(false);
  return font;
}

}  // namespace

std::unique_ptr<CControlUI> CreateControl(std::string_view kind) {
  if (kind == "Control") return std::make_unique<CControlUI>();
  if (kind == "Container") return std::make_unique<CContainerUI>();
  if (kind == "VerticalLayout") return std::make_unique<CVerticalLayoutUI>();
  if (kind == "HorizontalLayout") return std::make_unique<CHorizontalLayoutUI>();
  if (kind == "Label") return std::make_unique<CLabelUI>();
  if (kind == "Text") return std::make_unique<CTextUI>();
  if (kind == "Button") return std::make_unique<CButtonUI>();
  if (kind == "Option") return std::make_unique<COptionUI>();
  if (kind == "Edit") return std::make_unique<CEditUI>();
  if (kind == "Progress") return std::make_unique<CProgressUI>();
  if (kind == "List") return std::make_unique<CListExUI>();
  if (kind == "CircleImage") return std::make_unique<CCircleImgUI>();
  if (kind == "WebBrowser") return std::make_unique<CWebBrowserUI>();
  return nullptr;
}

std::optional<WindowSkin> SkinBuilder::BuildWindow(std::string_view xml) {
  TiXmlDocument document;
  if (!Parse(xml, document)) return std::nullopt;
  const TiXmlElement& window = *document.RootElement();
  if (std::string_view(window.Value()) != "Window") return std::nullopt;
  WindowSkin skin;
  skin.size = ParseSize(Attribute(window, "size")).value_or(Size{});
  skin.caption = ParseRect(Attribute(window, "caption")).value_or(Rect{});
  skin.min_info = ParseSize(Attribute(window, "mininfo")).value_or(Size{});
  skin.round_corner = ParseSize(Attribute(window, "roundcorner")).value_or(Size{});
  for (const TiXmlElement* e = window.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    if (std::string_view(e->Value()) == "Font") {
      skin.fonts.push_back(ReadFont(*e));
    } else if (skin.root == nullptr) {
      skin.root = Build(*e);
    }
  }
  return skin;
}

std::unique_ptr<CControlUI> SkinBuilder::BuildControl(std::string_view xml) {
  TiXmlDocument document;
  if (!Parse(xml, document)) return nullptr;
  const TiXmlElement& root = *document.RootElement();
  if (std::string_view(root.Value()) != "Window") return Build(root);
  for (const TiXmlElement* e = root.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    if (std::string_view(e->Value()) != "Font") return Build(*e);
  }
  return nullptr;
}

std::unique_ptr<CControlUI> SkinBuilder::Build(const TiXmlElement& element) {
  std::unique_ptr<CControlUI> control = CreateControl(element.Value());
  if (control == nullptr) return nullptr;
  control->SetManager(&manager_, nullptr);
  for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
    const std::string_view name = a->Name();
    if (name == "textid") {
      control->SetAttribute("text", LanguageTexts().Text(a->Value()));
    } else if (name == "tooltipid") {
      control->SetAttribute("tooltip", LanguageTexts().Text(a->Value()));
    } else {
      control->SetAttribute(name, a->Value());
    }
  }
  if (auto* container = dynamic_cast<CContainerUI*>(control.get())) {
    for (const TiXmlElement* e = element.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
      if (auto child = Build(*e)) container->Add(std::move(child));
    }
  }
  return control;
}

}  // namespace kit
