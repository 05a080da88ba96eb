#pragma once

#include <string_view>

namespace kit {

// The deepest element nesting a skin or language file may have. Real files
// stay below a few dozen levels; the XML parser and the skin builder recurse
// once per level, so a damaged file must not decide how deep they go.
constexpr int kDeepestXmlNesting = 1000;

// False when elements in `xml` nest deeper than `limit`. Comments, CDATA
// sections, declarations and quoted attribute values are stepped over; text
// that is not well-formed is left to the parser to refuse.
bool XmlNestingWithin(std::string_view xml, int limit = kDeepestXmlNesting);

}  // namespace kit
