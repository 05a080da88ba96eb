#include "platform/xml_text.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "platform/xml_nesting.h"

namespace {

// Two pages whose second one may not be read: bytes copied to the end of the
// first lie right before memory that faults when touched, so a parser that
// reads one byte past them dies (TinyXML is not built with the sanitizers,
// which would not see its reads).
class GuardedPage {
 public:
  GuardedPage() : size_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
    base_ = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
    if (base_ != nullptr) mprotect(base_ + size_, size_, PROT_NONE);
  }
  ~GuardedPage() {
    if (base_ != nullptr) munmap(base_, 2 * size_);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ok() const { return base_ != nullptr; }
  // `bytes` placed so that their last byte is the last readable one.
  const char* PlaceAtEnd(const std::string& bytes) {
    char* start = base_ + size_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  size_t size_;
  char* base_;
};

struct CutText {
  const char* what;
  std::string text;
  TiXmlEncoding encoding;
};

// Files that end inside a multi-byte UTF-8 sequence.
const CutText kCutTexts[] = {
    {"element text, 3-byte lead", "<Language><Text>\xE4", TIXML_ENCODING_UTF8},
    {"element text, 4-byte lead", "<Window>ab\xF0\x9F", TIXML_ENCODING_UTF8},
    {"double-quoted attribute", "<Text id=\"title\" value=\"\xE4\xB8", TIXML_ENCODING_UTF8},
    {"single-quoted attribute", "<Text value='\xC3", TIXML_ENCODING_UTF8},
    {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quilldrop>\xE4",
     TIXML_ENCODING_UNKNOWN},
    {"byte-order mark", "\xEF\xBB\xBF<Quilldrop a=\"\xF0", TIXML_ENCODING_UNKNOWN},
};

void ParseInPlace(const char* text, TiXmlEncoding encoding) {
  TiXmlDocument document;
  document.Parse(text, nullptr, encoding);
}

TEST(XmlTextDeathTest, ParserReadsPastTheTerminatorOfACutSequence) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GuardedPage page;
  ASSERT_TRUE(page.ok());
  for (const CutText& cut : kCutTexts) {
    SCOPED_TRACE(cut.what);
    // With only its terminator the text faults: the fixture reaches the fault.
    const char* bare = page.PlaceAtEnd(cut.text + '\0');
    EXPECT_DEATH(ParseInPlace(bare, cut.encoding), "");
    // The padded text never does, and the document reports the damage.
    const std::string padded = platform::PadForXmlParser(cut.text);
    ASSERT_EQ(padded.substr(0, cut.text.size()), cut.text);
    const char* safe = page.PlaceAtEnd(padded + '\0');
    TiXmlDocument document;
    document.Parse(safe, nullptr, cut.encoding);
    EXPECT_TRUE(document.Error());
  }
}

TEST(XmlText, CutSequencesParseAsErrorsThroughTheHelper) {
  for (const CutText& cut : kCutTexts) {
    SCOPED_TRACE(cut.what);
    TiXmlDocument document;
    const platform::XmlParseOutcome outcome =
        platform::ParseXmlText(cut.text, cut.encoding, document);
    EXPECT_FALSE(outcome.too_deep);
    EXPECT_TRUE(document.Error());
  }
  // A whole sequence at the very end stays text, in either encoding rule.
  TiXmlDocument document;
  const std::string text = "<?xml version=\"1.0\"?><a>\xE4\xB8\xAD</a>";
  const platform::XmlParseOutcome outcome =
      platform::ParseXmlText(text, TIXML_ENCODING_UNKNOWN, document);
  ASSERT_FALSE(document.Error()) << document.ErrorDesc();
  EXPECT_STREQ(document.RootElement()->GetText(), "\xE4\xB8\xAD");
  EXPECT_FALSE(outcome.stopped_at.has_value()) << "the parser ran to the end";
}

int ElementDepth(const TiXmlNode& node) {
  int deepest = 0;
  for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling())
    deepest = std::max(deepest, ElementDepth(*child));
  return node.ToElement() != nullptr ? deepest + 1 : deepest;
}

// The guard must find exactly the depth the parser reaches: every element the
// parser enters stays in its document, also when it stops at an error.
void ExpectGuardSeesParserDepth(const std::string& text, TiXmlEncoding encoding) {
  const std::string padded = platform::PadForXmlParser(text);
  TiXmlDocument document;
  document.Parse(padded.c_str(), nullptr, encoding);
  const int depth = ElementDepth(document);
  EXPECT_FALSE(platform::FindXmlNestingBeyond(padded.c_str(), encoding, depth).has_value())
      << "depth " << depth;
  if (depth > 0) {
    EXPECT_TRUE(platform::FindXmlNestingBeyond(padded.c_str(), encoding, depth - 1).has_value())
        << "depth " << depth;
  }
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(XmlNesting, GuardSeesEveryNodeKindAsTheParserDoes) {
  const std::string deep = Repeat("<E>", 40) + Repeat("</E>", 40);
  const std::string cases[] = {
      "<R>" + deep + "</R>",
      // '<' that cannot start a name, then a quote before '>': an unknown node
      // that ends at the first '>'.
      "<R><1 \"><E><E><E></E></E></E></R>",
      "<R><. '>" + deep + "</R>",
      // Text whose character reference swallows markup up to its ';'.
      "<R><A>&#x</A>x;" + deep + "</A></R>",
      "<R><A>&#</A>;<B><C/></B></A></R>",
      // A UTF-8 lead byte takes the bytes after it, '<' and quotes included.
      "<R>\xE4<E><E><E></E></E></R>",
      "<R><A b=\"\xE4\"><E><E></E></E>\"></A></R>",
      // Comments, CDATA, declarations, DOCTYPE-like unknown nodes.
      "<R><!-- <E><E><E> --><![CDATA[<E><E>]]><E/><?xml <E><E> ?><E></E></R>",
      "<!DOCTYPE R [<!ELEMENT R ANY>]><R><E><E></E></E></R>",
      "<R><!--unterminated <E><E>",
      "<R><![CDATA[unterminated <E><E>",
      // End tags with white space, wrong end tags, bare and quoted values.
      "<R><E><E></E ></E\n></R>",
      "<R><E><F></E></F></E></R><R2><E><E></E></E></R2>",
      "<R a=b/><S a=b><E c=d/><E c=\"></E>\"></E></S>",
      "<R a=\"1\" a=\"2\"><E><E></E></E></R>",
      "<R><E x='>'><E y=\"/>\"></E></E></R>",
      // A second root, top-level text, stray end tags.
      "<R/><R><E><E></E></E></R>",
      "</R><R><E></E></R>",
      "text<R><E></E></R>",
      // The declared encoding decides how lead bytes are read.
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>\xE4<E><E></E></E></R>",
      "<?xml encoding=\"utf8\"?><R>\xE4<E><E></E></E></R>",
      "\xEF\xBB\xBF<R>\xE4<E><E></E></E></R>",
      "<R>\xEF\xBB\xBF<E><\xEF\xBB\xBF" "E></E></E></R>",
  };
  for (const TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
    for (const std::string& text : cases) {
      SCOPED_TRACE(text);
      ExpectGuardSeesParserDepth(text, encoding);
    }
  }
}

// Random mixtures of the pieces the parser treats specially.
TEST(XmlNesting, GuardMatchesParserOnMixedMarkup) {
  const char* pieces[] = {"<E>", "</E>", "<F a='1'>", "</F>", "<E/>", "<!--", "-->", "<![CDATA[",
                          "]]>", "<?xml ", "encoding='latin1'", "?>", "<!", "<1", "\"", "'",
                          ">", "/>", "&#x", "&#", ";", "x", "&amp;", "\xE4", "\xF0", "\xEF\xBB\xBF",
                          " ", "\n", "=", "</E", "<"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string text = "<R>";
    for (int i = 0; i < 40; ++i) text += pieces[pick(random)];
    SCOPED_TRACE(round);
    ExpectGuardSeesParserDepth(text, round % 2 == 0 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
    if (HasFailure()) break;
  }
}

// The markup that made the old guard stop counting, nested far beyond what
// the parser's stack holds.
TEST(XmlNesting, BypassingMarkupDeeperThanTheStackIsRefused) {
  const int levels = 200000;
  const std::string text = "<R><V>kept</V><1 \">" + Repeat("<E>", levels) + Repeat("</E>", levels) +
                           "</R>";
  TiXmlDocument document;
  const platform::XmlParseOutcome outcome =
      platform::ParseXmlText(text, TIXML_ENCODING_UTF8, document);
  EXPECT_TRUE(outcome.too_deep);
  EXPECT_TRUE(document.Error()) << "the text is cut at the level beyond the limit";
  ASSERT_NE(document.RootElement(), nullptr);
  EXPECT_STREQ(document.RootElement()->FirstChildElement("V")->GetText(), "kept")
      << "what comes before the cut is read as the parser reads it";
}

TEST(XmlNesting, LimitCountsElementLevels) {
  TiXmlDocument within;
  EXPECT_FALSE(platform::ParseXmlText("<R><E><E/></E></R>", TIXML_ENCODING_UTF8, within, 3).too_deep);
  EXPECT_FALSE(within.Error());
  TiXmlDocument beyond;
  EXPECT_TRUE(platform::ParseXmlText("<R><E><E/></E></R>", TIXML_ENCODING_UTF8, beyond, 2).too_deep);
  EXPECT_TRUE(beyond.Error());
}

}  // namespace
