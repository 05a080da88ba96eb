/*
 * Formats printf-style text from typed values. FormatWithArgs copies literal text, parses each
 * conversion with ParseSpec and renders it with FormatOne. FormatOne picks a renderer by the
 * conversion and the value's kind, and a value that does not match its conversion goes to
 * FormatNatural. Numbers go through snprintf with a rebuilt spec that always uses "ll" or a
 * double. Widths and precisions of text count UTF-16 units. One ArgReader is shared by '*' widths
 * and by the values, so both draw arguments in format order. The Bound functions cut a result to a
 * fixed buffer and report whether it was cut.
 */
#include "framework/text/format.h"

#include <cstdio>
#include <string>

#include "framework/text/text_units.h"
#include "platform/utf8_text.h"

namespace framework {

namespace {

// One parsed conversion; a width or precision of -1 means none was written.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  int narrow_bytes = 0;  // 1 for hh, 2 for h, 0 when the value keeps its width
  char conversion = 0;
};

// Hands out the arguments in order and null past the last one. NextInt yields 0 for a missing
// argument or one that is not an integer.
class ArgReader {
 public:
  explicit ArgReader(std::span<const FormatArg> args) : args_(args) {}
  const FormatArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }
  int NextInt() {
    const FormatArg* arg = Next();
    if (arg == nullptr) return 0;
    if (arg->kind() == FormatArg::Kind::kSigned) return static_cast<int>(arg->signed_value());
    if (arg->kind() == FormatArg::Kind::kUnsigned) return static_cast<int>(arg->unsigned_value());
    return 0;
  }

 private:
  std::span<const FormatArg> args_;
  size_t next_ = 0;
};

constexpr int kMaxWidth = 4096;  // keeps a stray "%99999999d" from allocating wildly

int ClampWidth(int value) { return value > kMaxWidth ? kMaxWidth : value; }

// Parses the conversion after a '%' starting at `pos`; returns the position
// after it, or npos when the format ends inside the conversion.
size_t ParseSpec(std::string_view format, size_t pos, ArgReader& reader, Spec& spec) {
  // A repeated flag is kept once, so "%--5d" gives the flags "-".
  while (pos < format.size() && std::string_view("-+ #0").find(format[pos]) != std::string_view::npos) {
    if (spec.flags.find(format[pos]) == std::string::npos) spec.flags += format[pos];
    ++pos;
  }
  if (pos < format.size() && format[pos] == '*') {
    int width = reader.NextInt();
    // As in printf, a negative '*' width means left-justify: -7 becomes the flag '-' with a width
    // of 7.
    if (width < 0) {
      spec.flags += '-';
      width = -width;
    }
    spec.width = ClampWidth(width);
    ++pos;
  } else {
    int width = -1;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
      // The width is clamped after every digit: 9, 99, 999, then 9999 is clamped to 4096, and each
      // further digit stays at 4096.
      width = ClampWidth((width < 0 ? 0 : width) * 10 + (format[pos++] - '0'));
    }
    spec.width = width;
  }
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    if (pos < format.size() && format[pos] == '*') {
      int precision = reader.NextInt();
      // A negative '*' precision counts as no precision. A '.' with no digits, as in "%.s", gives
      // 0.
      spec.precision = precision < 0 ? -1 : ClampWidth(precision);
      ++pos;
    } else {
      int precision = 0;
      while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        precision = ClampWidth(precision * 10 + (format[pos++] - '0'));
      }
      spec.precision = precision;
    }
  }
  auto starts = [&](std::string_view text) { return format.substr(pos, text.size()) == text; };
  // Longer modifiers are tested first ("hh" before "h", "ll" and "I64" before the single letters).
  // Only h and hh are recorded; the others are skipped.
  if (starts("hh")) {
    spec.narrow_bytes = 1;
    pos += 2;
  } else if (starts("h")) {
    spec.narrow_bytes = 2;
    pos += 1;
  } else if (starts("I64") || starts("I32")) {
    pos += 3;
  } else if (starts("ll")) {
    pos += 2;
  } else if (pos < format.size() && std::string_view("lLqjztI").find(format[pos]) != std::string_view::npos) {
    pos += 1;
  }
  if (pos >= format.size()) return std::string_view::npos;
  spec.conversion = format[pos];
  return pos + 1;
}

// Tries a 128-byte stack buffer first, and only for longer output calls snprintf again into a
// buffer of the exact size. An snprintf error gives empty text.
std::string PrintfOne(const std::string& spec_text, auto value) {
  char small[128];
  int needed = std::snprintf(small, sizeof(small), spec_text.c_str(), value);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof(small)) return std::string(small, static_cast<size_t>(needed));
  std::string big(static_cast<size_t>(needed) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec_text.c_str(), value);
  big.resize(static_cast<size_t>(needed));
  return big;
}

// Rebuilds "%", the flags, the width and the precision without any length modifier, because the
// callers append their own: flags "0" with width 5 give "%05".
std::string SpecPrefix(const Spec& spec) {
  std::string text = "%" + spec.flags;
  if (spec.width >= 0) text += std::to_string(spec.width);
  if (spec.precision >= 0) {
    // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + number.
    text += '.';
    text += std::to_string(spec.precision);
  }
  return text;
}

std::string Pad(std::string text, const Spec& spec) {
  size_t units = CountUtf16Units(text);
  // The width counts UTF-16 units rather than bytes: "é" (two bytes, one unit) padded to 3 gets
  // two spaces. The padding is always spaces, so the '0' flag has no effect here.
  if (spec.width < 0 || units >= static_cast<size_t>(spec.width)) return text;
  std::string fill(static_cast<size_t>(spec.width) - units, ' ');
  return spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

std::string EncodeCodePoint(uint32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  std::string out;
  platform::AppendUtf8(out, code);
  return out;
}

// The value's bits at the width printf would read it with: the value's own
// width, or that of an h/hh modifier.
size_t ValueBytes(const FormatArg& arg, const Spec& spec) {
  // A kind with no recorded size (a pointer) counts as 8 bytes.
  size_t bytes = arg.bytes() == 0 ? 8 : arg.bytes();
  if (spec.narrow_bytes != 0 && static_cast<size_t>(spec.narrow_bytes) < bytes) {
    bytes = static_cast<size_t>(spec.narrow_bytes);
  }
  return bytes;
}

std::string FormatInteger(const FormatArg& arg, const Spec& spec) {
  size_t bytes = ValueBytes(arg, spec);
  uint64_t bits = arg.kind() == FormatArg::Kind::kSigned ? static_cast<uint64_t>(arg.signed_value())
                                                         : arg.unsigned_value();
  // Keeps only the printed width: "%hhu" of an int 300 narrows 4 bytes to 1, and 300 & 0xFF prints
  // 44.
  if (bytes < 8) bits &= (uint64_t{1} << (bytes * 8)) - 1;
  std::string prefix = SpecPrefix(spec);
  if (spec.conversion == 'd' || spec.conversion == 'i') {
    uint64_t sign = uint64_t{1} << (bytes * 8 - 1);
    // For a one-byte value, 0xFF gives (0xFF ^ 0x80) - 0x80 = -1.
    int64_t value = static_cast<int64_t>((bits ^ sign) - sign);  // sign-extend
    return PrintfOne(prefix + "lld", static_cast<long long>(value));
  }
  // Unsigned conversions print the masked bits, so a 4-byte -1 with "%x" prints ffffffff.
  return PrintfOne(prefix + "ll" + spec.conversion, static_cast<unsigned long long>(bits));
}

std::string FormatFloat(double value, const Spec& spec) {
  return PrintfOne(SpecPrefix(spec) + spec.conversion, value);
}

std::string FormatTextValue(std::string_view text, const Spec& spec) {
  // Precision counts UTF-16 units and ends on a character boundary: "%.2s" of "aé€" keeps "aé".
  if (spec.precision >= 0) text = text.substr(0, PrefixBytesForUtf16Units(text, static_cast<size_t>(spec.precision)));
  return Pad(std::string(text), spec);
}

// Renders any value for a conversion it does not match, in its natural form.
std::string FormatNatural(const FormatArg& arg, const Spec& spec) {
  Spec plain = spec;
  // Numbers drop the precision, so "%.3s" of 12 prints 12, while text keeps it.
  plain.precision = -1;
  switch (arg.kind()) {
    case FormatArg::Kind::kSigned:
      plain.conversion = 'd';
      return FormatInteger(arg, plain);
    case FormatArg::Kind::kUnsigned:
      plain.conversion = 'u';
      return FormatInteger(arg, plain);
    case FormatArg::Kind::kFloat:
      plain.conversion = 'g';
      return FormatFloat(arg.float_value(), plain);
    case FormatArg::Kind::kText:
      return FormatTextValue(arg.text(), spec);
    case FormatArg::Kind::kPointer:
      return Pad(PrintfOne("%p", reinterpret_cast<void*>(static_cast<uintptr_t>(arg.unsigned_value()))), spec);
    case FormatArg::Kind::kNone:
      break;
  }
  // A missing value prints nothing but its padding: "%5d" with no value gives five spaces.
  return Pad(std::string(), spec);
}

bool IsInteger(const FormatArg& arg) {
  return arg.kind() == FormatArg::Kind::kSigned || arg.kind() == FormatArg::Kind::kUnsigned;
}

std::string FormatOne(const FormatArg* arg, const Spec& spec) {
  static const FormatArg kMissing;
  if (arg == nullptr) arg = &kMissing;
  switch (spec.conversion) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
      return IsInteger(*arg) ? FormatInteger(*arg, spec) : FormatNatural(*arg, spec);
    case 'c': case 'C':
      // An integer prints as the UTF-8 of that code point. Any other value prints in its natural
      // form, so "%c" of a text prints the text.
      if (!IsInteger(*arg)) return FormatNatural(*arg, spec);
      return Pad(EncodeCodePoint(static_cast<uint32_t>(arg->kind() == FormatArg::Kind::kSigned
                                                           ? arg->signed_value()
                                                           : arg->unsigned_value())),
                 spec);
    case 's': case 'S':
      return FormatNatural(*arg, spec);
    case 'p': {
      Spec pointer = spec;
      pointer.conversion = 'X';
      // Pointers print as uppercase hex zero-filled to two digits per byte of a pointer, which is
      // 16 digits when pointers are 8 bytes.
      pointer.precision = static_cast<int>(2 * sizeof(void*));
      return (arg->kind() == FormatArg::Kind::kPointer || IsInteger(*arg)) ? FormatInteger(*arg, pointer)
                                                                           : FormatNatural(*arg, spec);
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      if (arg->kind() == FormatArg::Kind::kFloat) return FormatFloat(arg->float_value(), spec);
      // Integers are converted to double, so "%.1f" of 3 prints 3.0.
      if (arg->kind() == FormatArg::Kind::kSigned) return FormatFloat(static_cast<double>(arg->signed_value()), spec);
      if (arg->kind() == FormatArg::Kind::kUnsigned) return FormatFloat(static_cast<double>(arg->unsigned_value()), spec);
      return FormatNatural(*arg, spec);
    default:
      return {};
  }
}

}  // namespace

std::string FormatWithArgs(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  ArgReader reader(args);
  size_t pos = 0;
  while (pos < format.size()) {
    size_t percent = format.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(format.substr(pos));
      break;
    }
    out.append(format.substr(pos, percent - pos));
    // "%%" consumes no argument.
    if (percent + 1 < format.size() && format[percent + 1] == '%') {
      out += '%';
      pos = percent + 2;
      continue;
    }
    Spec spec;
    // Any '*' arguments are drawn while parsing, before the value that the conversion itself
    // takes.
    size_t next = ParseSpec(format, percent + 1, reader, spec);
    if (next == std::string_view::npos) break;  // a lone '%' at the end prints nothing
    // "%n" consumes no argument.
    if (spec.conversion == 'n') {
      pos = next;
      continue;
    }
    if (std::string_view("diuoxXcCsSpeEfFgGaA").find(spec.conversion) == std::string_view::npos) {
      out.append(format.substr(percent, next - percent));  // unknown: kept as written
      pos = next;
      continue;
    }
    // A conversion with no argument left still prints, through the kind kNone.
    out += FormatOne(reader.Next(), spec);
    pos = next;
  }
  return out;
}

BoundedText BoundToUtf16Units(std::string text, size_t buffer_units) {
  // A zero-size buffer holds nothing, so the result counts as complete only when there was nothing
  // to hold.
  if (buffer_units == 0) return {std::string(), text.empty()};
  bool cut = false;
  // One unit is kept for the terminator: a buffer of 4 units and "abcdef" give "abc", marked
  // incomplete.
  std::string kept = CutToUtf16Units(text, buffer_units - 1, &cut);
  return {std::move(kept), !cut};
}

BoundedText BoundToBytes(std::string text, size_t buffer_bytes) {
  if (buffer_bytes == 0) return {std::string(), text.empty()};
  bool cut = false;
  // The same rule counted in bytes, with CutToBytes doing the cut.
  std::string kept = CutToBytes(text, buffer_bytes - 1, &cut);
  return {std::move(kept), !cut};
}

}  // namespace framework
