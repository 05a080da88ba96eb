#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The one way XML text from outside (skins, language files, the configuration
// store) reaches TinyXML. It shields the parser from two things a damaged file
// could otherwise do to it:
// - running off the end of its text: from the lead byte of a multi-byte UTF-8
//   sequence the parser steps over the whole sequence without looking, so a
//   text that ends inside one makes it read up to three bytes past the end;
// - recursing once per nesting level until the stack overflows.
namespace platform {

// The deepest element nesting an XML file may have. Real skins, language and
// configuration files stay below a few dozen levels; the parser and the code
// that walks its documents recurse once per level.
constexpr int kDeepestXmlNesting = 1000;

// `text` followed by zero bytes enough for every step the parser may take past
// the end. Everything TinyXML is given comes from here.
std::string PadForXmlParser(std::string_view text);

struct XmlParseOutcome {
  // The text nests deeper than the limit. Only the text before the start tag
  // that goes too deep was parsed, so the document ends in an error there.
  bool too_deep = false;
  // Where TinyXML stopped, as an offset into the text; none when it returned
  // no position (it reached a zero byte, or failed).
  std::optional<size_t> stopped_at;
};

// Parses `text` into `document` as TiXmlDocument::Parse does with `encoding`,
// within `nesting_limit` levels.
XmlParseOutcome ParseXmlText(std::string_view text, TiXmlEncoding encoding,
                             TiXmlDocument& document, int nesting_limit = kDeepestXmlNesting);

}  // namespace platform
