#include "platform/xml_nesting.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

// TinyXML's own reading steps (white space, names, text with entities and
// UTF-8 sequences, prefix comparison). The guard calls them instead of copies
// so that it moves over every byte exactly as the parser does; it is never
// instantiated.
struct ParserSteps : TiXmlBase {
  using TiXmlBase::IsAlpha;
  using TiXmlBase::IsWhiteSpace;
  using TiXmlBase::ReadName;
  using TiXmlBase::ReadText;
  using TiXmlBase::SkipWhiteSpace;
  using TiXmlBase::StringEqual;
};

// What the parser makes of a '<' (TiXmlNode::Identify).
enum class NodeKind { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

// Follows TiXmlDocument::Parse and the Parse methods of its node classes
// without building nodes. Each step returns where the parser goes on, or null
// where the parser stops for good: TinyXML never recovers from a failed node,
// every caller up the chain gives up as well. Elements are followed with a
// stack of open end tags instead of recursion, so the guard itself has no
// depth to overflow.
class NestingScan {
 public:
  NestingScan(const char* text, TiXmlEncoding encoding, int limit)
      : text_(text), encoding_(encoding), limit_(limit) {}

  std::optional<size_t> Run();

 private:
  bool Ends(const char* p) const { return p == nullptr || *p == '\0'; }
  const char* Skip(const char* p) const { return ParserSteps::SkipWhiteSpace(p, encoding_); }
  bool StartsWith(const char* p, const char* tag, bool ignore_case = false) const {
    return ParserSteps::StringEqual(p, tag, ignore_case, encoding_);
  }

  NodeKind Identify(const char* p) const;
  const char* Leaf(NodeKind kind, const char* p, std::string* declared_encoding) const;
  const char* Declaration(const char* p, std::string* declared_encoding) const;
  const char* Comment(const char* p) const;
  const char* Cdata(const char* p) const;
  const char* Unknown(const char* p) const;
  const char* Text(const char* p) const;
  const char* Attribute(const char* p, std::string* name, std::string* value) const;
  const char* StartTag(const char* p, std::string* end_tag, bool* empty) const;
  const char* EndTag(const char* p, const std::string& end_tag) const;
  const char* Content(const char* p, bool* child_element) const;
  const char* ElementTree(const char* p);
  void TakeDeclaredEncoding(const std::string& declared);

  const char* const text_;
  TiXmlEncoding encoding_;
  const int limit_;
  std::optional<size_t> beyond_;
};

NodeKind NestingScan::Identify(const char* p) const {
  p = Skip(p);
  if (Ends(p) || *p != '<') return NodeKind::kNone;
  if (StartsWith(p, "<?xml", true)) return NodeKind::kDeclaration;
  if (StartsWith(p, "<!--")) return NodeKind::kComment;
  if (StartsWith(p, "<![CDATA[")) return NodeKind::kCdata;
  if (StartsWith(p, "<!")) return NodeKind::kUnknown;
  if (ParserSteps::IsAlpha(static_cast<unsigned char>(p[1]), encoding_) || p[1] == '_')
    return NodeKind::kElement;
  return NodeKind::kUnknown;
}

const char* NestingScan::Leaf(NodeKind kind, const char* p, std::string* declared_encoding) const {
  switch (kind) {
    case NodeKind::kDeclaration: return Declaration(p, declared_encoding);
    case NodeKind::kComment: return Comment(p);
    case NodeKind::kCdata: return Cdata(p);
    case NodeKind::kUnknown: return Unknown(p);
    case NodeKind::kNone:
    case NodeKind::kElement: break;
  }
  return nullptr;
}

const char* NestingScan::Declaration(const char* p, std::string* declared_encoding) const {
  p = Skip(p);
  if (Ends(p) || !StartsWith(p, "<?xml", true)) return nullptr;
  p += 5;
  std::string name;
  std::string value;
  while (!Ends(p)) {
    if (*p == '>') return p + 1;
    p = Skip(p);
    if (Ends(p)) break;
    if (StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
      p = Attribute(p, &name, &value);
    } else if (StartsWith(p, "encoding", true)) {
      p = Attribute(p, &name, &value);
      *declared_encoding = value;
    } else {
      while (!Ends(p) && *p != '>' && !ParserSteps::IsWhiteSpace(*p)) ++p;
    }
  }
  return nullptr;
}

const char* NestingScan::Comment(const char* p) const {
  p = Skip(p);
  if (Ends(p) || !StartsWith(p, "<!--")) return nullptr;
  p += 4;
  while (!Ends(p) && !StartsWith(p, "-->")) ++p;
  if (!Ends(p)) p += 3;
  return p;
}

const char* NestingScan::Cdata(const char* p) const {
  if (Ends(p) || !StartsWith(p, "<![CDATA[")) return nullptr;
  p += 9;
  while (!Ends(p) && !StartsWith(p, "]]>")) ++p;
  std::string ignored;
  return ParserSteps::ReadText(p, &ignored, false, "]]>", false, encoding_);
}

const char* NestingScan::Unknown(const char* p) const {
  p = Skip(p);
  if (Ends(p) || *p != '<') return nullptr;
  ++p;
  while (*p != '\0' && *p != '>') ++p;
  return *p == '>' ? p + 1 : p;
}

// Character data inside an element (TiXmlText::Parse for text that is not a
// CDATA section when it starts).
const char* NestingScan::Text(const char* p) const {
  if (StartsWith(p, "<![CDATA[")) return Cdata(p);
  std::string ignored;
  p = ParserSteps::ReadText(p, &ignored, true, "<", false, encoding_);
  return Ends(p) ? nullptr : p - 1;
}

// TiXmlAttribute::Parse: a name, '=', and a quoted or bare value.
const char* NestingScan::Attribute(const char* p, std::string* name, std::string* value) const {
  value->clear();
  p = Skip(p);
  if (Ends(p)) return nullptr;
  p = ParserSteps::ReadName(p, name, encoding_);
  if (Ends(p)) return nullptr;
  p = Skip(p);
  if (Ends(p) || *p != '=') return nullptr;
  p = Skip(p + 1);
  if (Ends(p)) return nullptr;
  if (*p == '\'') return ParserSteps::ReadText(p + 1, value, false, "'", false, encoding_);
  if (*p == '"') return ParserSteps::ReadText(p + 1, value, false, "\"", false, encoding_);
  while (!Ends(p) && !ParserSteps::IsWhiteSpace(*p) && *p != '/' && *p != '>') {
    if (*p == '\'' || *p == '"') return nullptr;
    value->push_back(*p);
    ++p;
  }
  return p;
}

// The start tag of an element (the attribute part of TiXmlElement::Parse). An
// attribute given twice ends the parse.
const char* NestingScan::StartTag(const char* p, std::string* end_tag, bool* empty) const {
  p = Skip(p);
  if (Ends(p) || *p != '<') return nullptr;
  p = Skip(p + 1);
  std::string name;
  p = Ends(p) ? nullptr : ParserSteps::ReadName(p, &name, encoding_);
  if (Ends(p)) return nullptr;
  *end_tag = "</" + name;
  std::unordered_set<std::string> attribute_names;
  std::string attribute;
  std::string value;
  while (!Ends(p)) {
    p = Skip(p);
    if (Ends(p)) return nullptr;
    if (*p == '/') {
      ++p;
      if (*p != '>') return nullptr;
      *empty = true;
      return p + 1;
    }
    if (*p == '>') {
      *empty = false;
      return p + 1;
    }
    p = Attribute(p, &attribute, &value);
    if (Ends(p) || !attribute_names.insert(attribute).second) return nullptr;
  }
  return nullptr;
}

// The end of TiXmlElement::Parse: "</name", white space, '>'.
const char* NestingScan::EndTag(const char* p, const std::string& end_tag) const {
  if (Ends(p) || !StartsWith(p, end_tag.c_str())) return nullptr;
  p = Skip(p + end_tag.size());
  return !Ends(p) && *p == '>' ? p + 1 : nullptr;
}

// TiXmlElement::ReadValue up to the next child element or end tag. Returns
// the position of either (`child_element` tells which), or null.
const char* NestingScan::Content(const char* p, bool* child_element) const {
  const char* with_white_space = p;
  p = Skip(p);
  std::string ignored;
  while (!Ends(p)) {
    if (*p != '<') {
      p = Text(TiXmlBase::IsWhiteSpaceCondensed() ? p : with_white_space);
    } else if (StartsWith(p, "</")) {
      *child_element = false;
      return p;
    } else {
      const NodeKind kind = Identify(p);
      if (kind == NodeKind::kNone) return nullptr;
      if (kind == NodeKind::kElement) {
        *child_element = true;
        return p;
      }
      p = Leaf(kind, p, &ignored);
    }
    with_white_space = p;
    p = Skip(p);
  }
  return nullptr;
}

// An element and everything inside it (TiXmlElement::Parse with its
// recursion unrolled). `p` is at its '<'.
const char* NestingScan::ElementTree(const char* p) {
  std::vector<std::string> open_end_tags;
  for (;;) {
    if (static_cast<long long>(open_end_tags.size()) + 1 > limit_) {
      beyond_ = static_cast<size_t>(p - text_);
      return nullptr;
    }
    std::string end_tag;
    bool empty = false;
    p = StartTag(p, &end_tag, &empty);
    if (p == nullptr) return nullptr;
    if (!empty) {
      open_end_tags.push_back(std::move(end_tag));
    } else if (open_end_tags.empty()) {
      return p;
    }
    bool child_element = false;
    while ((p = Content(p, &child_element)) != nullptr && !child_element) {
      p = EndTag(p, open_end_tags.back());
      if (p == nullptr) return nullptr;
      open_end_tags.pop_back();
      if (open_end_tags.empty()) return p;
    }
    if (p == nullptr) return nullptr;
  }
}

// The document picks its encoding from the first declaration when it was
// given none (TiXmlDocument::Parse).
void NestingScan::TakeDeclaredEncoding(const std::string& declared) {
  if (declared.empty() ||
      ParserSteps::StringEqual(declared.c_str(), "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
      ParserSteps::StringEqual(declared.c_str(), "UTF8", true, TIXML_ENCODING_UNKNOWN)) {
    encoding_ = TIXML_ENCODING_UTF8;
  } else {
    encoding_ = TIXML_ENCODING_LEGACY;
  }
}

std::optional<size_t> NestingScan::Run() {
  const char* p = text_;
  if (Ends(p)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  if (encoding_ == TIXML_ENCODING_UNKNOWN && bytes[0] == 0xEF && bytes[1] == 0xBB &&
      bytes[2] == 0xBF) {
    encoding_ = TIXML_ENCODING_UTF8;
  }
  p = Skip(p);
  while (!Ends(p)) {
    const NodeKind kind = Identify(p);
    if (kind == NodeKind::kNone) break;
    std::string declared_encoding;
    p = kind == NodeKind::kElement ? ElementTree(p) : Leaf(kind, p, &declared_encoding);
    if (beyond_) break;
    if (encoding_ == TIXML_ENCODING_UNKNOWN && kind == NodeKind::kDeclaration)
      TakeDeclaredEncoding(declared_encoding);
    p = Skip(p);
  }
  return beyond_;
}

}  // namespace

std::optional<size_t> FindXmlNestingBeyond(const char* padded_text, TiXmlEncoding encoding,
                                           int limit) {
  return NestingScan(padded_text, encoding, limit).Run();
}

}  // namespace platform
