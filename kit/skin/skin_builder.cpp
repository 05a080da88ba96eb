/*
 * Turns skin XML into control trees bound to a paint manager. Parse refuses text that is too deep,
 * unreadable or without a root element. BuildWindow reads the Window element's attributes and Font
 * children and hands the first other child to Build. BuildControl accepts either a bare control or
 * a window skin. Build creates the control with CreateControl, applies each attribute through the
 * control's own SetAttribute, takes textid and tooltipid from the language table, and recurses
 * into the children of containers. Attribute problems are written to the debug output and never
 * fail the build.
 */
#include "kit/skin/skin_builder.h"

#include <tinyxml.h>

#include <algorithm>
#include <initializer_list>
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
#include "platform/debug_output.h"
#include "platform/xml_text.h"

namespace kit {
namespace {

bool Parse(std::string_view xml, TiXmlDocument& document) {
  // When ParseXmlText reports the text as too deep, the document is refused outright, so Build
  // never recurses through it.
  if (platform::ParseXmlText(xml, TIXML_ENCODING_UTF8, document).too_deep) return false;
  // Callers dereference RootElement right after a true result, so a document without a root must
  // give false here.
  return !document.Error() && document.RootElement() != nullptr;
}

// A skin that says what it does not mean is reported at once, naming the
// element (and its control's name) so that the typo is easy to find.
void ReportAttribute(const TiXmlElement& element, std::string_view problem, std::string_view attribute,
                     std::string_view value) {
  std::string line = "[kit] skin element <";
  line += element.Value();
  if (const char* name = element.Attribute("name")) {
    line += " name=\"";
    line += name;
    line += "\"";
  }
  line += ">: ";
  line += problem;
  line += " ";
  line += attribute;
  line += "=\"";
  line += value;
  line += "\"\n";
  platform::WriteDebugOutput(line);
}

// Reports the attributes of an element that are none of `known`.
void ReportUnknownAttributes(const TiXmlElement& element, std::initializer_list<std::string_view> known) {
  for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
    // Names are compared by content and case matters, so "Bold" is reported as unknown.
    if (std::find(known.begin(), known.end(), a->Name()) == known.end()) {
      ReportAttribute(element, "unknown attribute", a->Name(), a->Value());
    }
  }
}

// The value of an attribute; `fallback` when it is absent or cannot be read.
template <typename Value>
Value Read(const TiXmlElement& element, const char* name, std::optional<Value> (*parse)(std::string_view),
           Value fallback) {
  const char* text = element.Attribute(name);
  if (text == nullptr) return fallback;
  const std::optional<Value> value = parse(text);
  // For example, id="x" fails ParseInt, is reported, and the id stays 0.
  if (!value) ReportAttribute(element, "unreadable value of", name, text);
  return value.value_or(fallback);
}

WindowSkin::Font ReadFont(const TiXmlElement& element) {
  ReportUnknownAttributes(element, {"id", "name", "size", "bold", "underline", "italic", "default"});
  WindowSkin::Font font;
  font.id = Read(element, "id", ParseInt, 0);
  // Without a name, the family keeps FontSpec's default.
  if (const char* name = element.Attribute("name")) font.spec.family = name;
  // The fallback is the spec's own default size, so an unreadable size keeps it.
  font.spec.size = Read(element, "size", ParseFontSize, font.spec.size);
  font.spec.bold = Read(element, "bold", ParseBool, false);
  font.spec.underline = Read(element, "underline", ParseBool, false);
  font.spec.italic = Read(element, "italic", ParseBool, false);
  font.is_default = Read(element, "default", ParseBool, false);
  return font;
}

}  // namespace

std::unique_ptr<CControlUI> CreateControl(std::string_view kind) {
  // Kinds must match exactly, case included; "button" gives null, and Build skips that element
  // with its whole subtree.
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
  // A root not named Window refuses the whole text; BuildControl instead builds it as a control.
  if (std::string_view(window.Value()) != "Window") return std::nullopt;
  ReportUnknownAttributes(window, {"size", "caption", "mininfo", "roundcorner"});
  WindowSkin skin;
  skin.size = Read(window, "size", ParseSize, Size{});
  skin.caption = Read(window, "caption", ParseRect, Rect{});
  skin.min_info = Read(window, "mininfo", ParseSize, Size{});
  skin.round_corner = Read(window, "roundcorner", ParseSize, Size{});
  // Fonts may come before or after the root control. root stays null when Build refuses an
  // element, so the next non-Font child is tried, and children after the first built one are
  // ignored without a report.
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
    // The first non-Font child decides the result; if its kind is unknown the result is null and
    // later children are not tried.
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
    // These two are handled before HasAttribute, so every control kind accepts them; the looked-up
    // text goes to "text" or "tooltip", and that SetAttribute result is not checked.
    if (name == "textid") {
      control->SetAttribute("text", LanguageTexts().Text(a->Value()));
    } else if (name == "tooltipid") {
      control->SetAttribute("tooltip", LanguageTexts().Text(a->Value()));
    } else if (!control->HasAttribute(name)) {
      ReportAttribute(element, "unknown attribute", name, a->Value());
    } else if (!control->SetAttribute(name, a->Value())) {
      ReportAttribute(element, "unreadable value of", name, a->Value());
    }
  }
  // Only containers take children; child elements of any other control are ignored without a
  // report.
  if (auto* container = dynamic_cast<CContainerUI*>(control.get())) {
    for (const TiXmlElement* e = element.FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
      // A child Build refuses is dropped with its subtree, and its siblings are still built.
      if (auto child = Build(*e)) container->Add(std::move(child));
    }
  }
  return control;
}

}  // namespace kit
