#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <optional>

// The nesting guard in front of TinyXML. It walks the text with the parser's
// own reading steps and makes the same choice at every '<' (element, end tag,
// comment, declaration, CDATA section, unknown node, text), so it counts
// exactly the levels the parser will recurse into, however the markup is
// damaged. Where the parser would give up, the guard stops too.
namespace platform {

// The offset of the start tag at which TinyXML, parsing `padded_text` with
// `encoding`, would enter an element deeper than `limit` levels (the root is
// level 1); none when it never does. `padded_text` comes from PadForXmlParser.
std::optional<size_t> FindXmlNestingBeyond(const char* padded_text, TiXmlEncoding encoding,
                                           int limit);

}  // namespace platform
