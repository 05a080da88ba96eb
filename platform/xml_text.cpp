#include "platform/xml_text.h"

#include "platform/xml_nesting.h"

namespace platform {
namespace {

// From a lead byte the parser steps over a whole UTF-8 sequence (up to four
// bytes) and then looks at the byte it lands on: up to three bytes past the
// terminating zero. Zeros there make it stop as it does at the terminator.
constexpr size_t kZerosAfterText = 4;

}  // namespace

std::string PadForXmlParser(std::string_view text) {
  std::string padded;
  padded.reserve(text.size() + kZerosAfterText);
  padded.append(text);
  padded.append(kZerosAfterText, '\0');
  return padded;
}

XmlParseOutcome ParseXmlText(std::string_view text, TiXmlEncoding encoding,
                             TiXmlDocument& document, int nesting_limit) {
  XmlParseOutcome outcome;
  std::string padded = PadForXmlParser(text);
  if (const auto beyond = FindXmlNestingBeyond(padded.c_str(), encoding, nesting_limit)) {
    // The parser reads everything before this start tag exactly as it would
    // in the whole text, and stops with an error where the text now ends.
    outcome.too_deep = true;
    padded = PadForXmlParser(text.substr(0, *beyond));
  }
  const char* stop = document.Parse(padded.c_str(), nullptr, encoding);
  if (stop != nullptr) outcome.stopped_at = static_cast<size_t>(stop - padded.c_str());
  return outcome;
}

}  // namespace platform
