// The XML front of every skin, language and configuration file: the nesting
// guard must see the depth the parser reaches, whatever the markup.
#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "platform/xml_nesting.h"
#include "platform/xml_text.h"

namespace {

int ElementDepth(const TiXmlNode& node) {
  int deepest = 0;
  for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling())
    deepest = std::max(deepest, ElementDepth(*child));
  return node.ToElement() != nullptr ? deepest + 1 : deepest;
}

void CheckGuard(const std::string& padded, TiXmlEncoding encoding) {
  TiXmlDocument document;
  document.Parse(padded.c_str(), nullptr, encoding);
  const int depth = ElementDepth(document);
  if (platform::FindXmlNestingBeyond(padded.c_str(), encoding, depth)) __builtin_trap();
  if (depth > 0 && !platform::FindXmlNestingBeyond(padded.c_str(), encoding, depth - 1))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Parsed unguarded here to learn its depth: keep it within what the stack
  // holds at one frame pair per 3-byte level.
  if (size > 30000) return 0;
  const std::string padded = platform::PadForXmlParser(FuzzBytes(data, size));
  CheckGuard(padded, TIXML_ENCODING_UTF8);
  CheckGuard(padded, TIXML_ENCODING_UNKNOWN);
  TiXmlDocument document;
  (void)platform::ParseXmlText(FuzzBytes(data, size), TIXML_ENCODING_UNKNOWN, document);
  return 0;
}
