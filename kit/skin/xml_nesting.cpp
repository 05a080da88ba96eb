/*
 * Measures element depth by scanning for '<' without building a tree. Comments, CDATA,
 * declarations and end tags are skipped up to their terminators, and end tags lower the depth. A
 * start tag raises the depth unless it closes itself, and going past the limit stops the scan with
 * false.
 */
#include "kit/skin/xml_nesting.h"

namespace kit {
namespace {

// The position just past `terminator` searched from `from`, or the end.
size_t PastNext(std::string_view xml, size_t from, std::string_view terminator) {
  const size_t found = xml.find(terminator, from);
  return found == std::string_view::npos ? xml.size() : found + terminator.size();
}

}  // namespace

bool XmlNestingWithin(std::string_view xml, int limit) {
  int depth = 0;
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(at);
    if (rest.starts_with("<!--")) {
      at = PastNext(xml, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = PastNext(xml, at + 9, "]]>");
    } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
      at = PastNext(xml, at + 2, ">");
    } else if (rest.starts_with("</")) {
      // Unmatched end tags never drive the depth below zero.
      if (depth > 0) --depth;
      at = PastNext(xml, at + 2, ">");
    } else {
      // A start tag: its end is the first '>' outside quoted attribute values.
      char quote = 0;
      size_t end = at + 1;
      for (; end < xml.size(); ++end) {
        const char c = xml[end];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // An unterminated start tag ends the scan as within the limit.
      if (end >= xml.size()) return true;
      // With limit 2, "<a><b/><c><d>" gives depth 1, then 1, then 2, then 3, which returns false.
      if (xml[end - 1] != '/' && ++depth > limit) return false;
      at = end + 1;
    }
  }
  return true;
}

}  // namespace kit
