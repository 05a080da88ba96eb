#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace framework {

// printf-style formatting that cannot go wrong at run time: the values travel
// with their types, so a conversion that does not match its value, or a
// conversion without a value, prints something sensible instead of reading
// the wrong memory. Formats are always texts of the program itself; text from
// outside is passed as a value ("%s"), never as the format.
//
// Understood: flags "-+ #0", a width and a precision (digits or "*"), the
// length modifiers hh h l ll L q j z t I I32 I64 (h and hh narrow the value
// as printf would; the others are accepted and ignored, since every value
// knows its own width), and the conversions d i u o x X c C s S p e E f F g G
// a A and "%%". "%n" prints nothing.
class FormatArg {
 public:
  enum class Kind { kNone, kSigned, kUnsigned, kFloat, kText, kPointer };

  FormatArg() = default;

  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  FormatArg(T value)  // NOLINT: implicit on purpose, to take any value
      : kind_(std::is_signed_v<T> ? Kind::kSigned : Kind::kUnsigned), bytes_(sizeof(T)) {
    if constexpr (std::is_signed_v<T>) {
      signed_ = value;
    } else {
      unsigned_ = value;
    }
  }
  FormatArg(bool value) : kind_(Kind::kSigned), bytes_(sizeof(int)), signed_(value ? 1 : 0) {}

  template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  FormatArg(T value) : FormatArg(static_cast<std::underlying_type_t<T>>(value)) {}

  FormatArg(double value) : kind_(Kind::kFloat), float_(value) {}
  FormatArg(float value) : kind_(Kind::kFloat), float_(value) {}
  FormatArg(const char* text) : kind_(Kind::kText), text_(text ? text : "(null)") {}
  FormatArg(char* text) : FormatArg(static_cast<const char*>(text)) {}
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const void* pointer)
      : kind_(Kind::kPointer), unsigned_(reinterpret_cast<uintptr_t>(pointer)) {}

  Kind kind() const { return kind_; }
  size_t bytes() const { return bytes_; }
  int64_t signed_value() const { return signed_; }
  uint64_t unsigned_value() const { return unsigned_; }
  double float_value() const { return float_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_ = Kind::kNone;
  size_t bytes_ = 0;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double float_ = 0;
  std::string_view text_;
};

// Formats `format` with the given values; the whole result, unbounded.
std::string FormatWithArgs(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg()};
  return FormatWithArgs(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Result of formatting into a fixed-size buffer of the program's layouts.
struct BoundedText {
  std::string text;  // what the buffer holds (cut on a character boundary)
  bool complete;     // the whole text fitted
};

// As if formatted into a buffer of `buffer_units` UTF-16 units: at most
// buffer_units - 1 of them are kept, the last one being the terminator.
template <typename... Args>
BoundedText FormatBoundedUtf16(size_t buffer_units, std::string_view format, const Args&... args);

// As if formatted into a buffer of `buffer_bytes` bytes (at most
// buffer_bytes - 1 are kept).
template <typename... Args>
BoundedText FormatBoundedBytes(size_t buffer_bytes, std::string_view format, const Args&... args);

BoundedText BoundToUtf16Units(std::string text, size_t buffer_units);
BoundedText BoundToBytes(std::string text, size_t buffer_bytes);

template <typename... Args>
BoundedText FormatBoundedUtf16(size_t buffer_units, std::string_view format, const Args&... args) {
  return BoundToUtf16Units(FormatText(format, args...), buffer_units);
}

template <typename... Args>
BoundedText FormatBoundedBytes(size_t buffer_bytes, std::string_view format, const Args&... args) {
  return BoundToBytes(FormatText(format, args...), buffer_bytes);
}

}  // namespace framework
