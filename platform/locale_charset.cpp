/*
 * Converts text in a named character set to UTF-16 with iconv, asking it for UTF-16LE bytes and
 * assembling those into char16_t units. Converter owns the iconv handle for one call;
 * ConvertToUtf16 feeds the input through a 4096-byte output chunk, appends what each pass produced
 * and resumes after bad bytes.
 */
#include "platform/locale_charset.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <vector>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

class Converter {
 public:
  explicit Converter(const std::string& charset)
      : handle_(iconv_open("UTF-16LE", charset.c_str())) {}
  ~Converter() {
    if (valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // iconv_open reports failure as (iconv_t)-1, which must not reach iconv_close.
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_;
};

void AppendLittleEndianUnits(const char* bytes, size_t length, std::u16string& out) {
  // Low byte first: the bytes 0x41, 0x00 give the unit 0x0041.
  for (size_t i = 0; i + 1 < length; i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
}

}  // namespace

std::string LocaleCharset() {
  const char* name = nl_langinfo(CODESET);
  return name != nullptr ? name : "";
}

bool ConvertToUtf16(std::string_view text, const std::string& charset, std::u16string& wide) {
  Converter converter(charset);
  if (!converter.valid()) return false;

  std::u16string result;
  std::vector<char> chunk(4096);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* out = chunk.data();
    size_t out_left = chunk.size();
    size_t done = iconv(converter.handle(), &in, &in_left, &out, &out_left);
    AppendLittleEndianUnits(chunk.data(), chunk.size() - out_left, result);
    if (done != static_cast<size_t>(-1)) break;
    // E2BIG only means the chunk is full; its units were already appended, so the loop just goes
    // on.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a sequence cut off at the end): one replacement for
    // the byte that cannot start a character, then carry on after it.
    result.push_back(kReplacement);
    ++in;
    --in_left;
    // Resets the conversion state so the byte after the skipped one starts fresh.
    iconv(converter.handle(), nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state the converter still holds.
  char* out = chunk.data();
  size_t out_left = chunk.size();
  iconv(converter.handle(), nullptr, nullptr, &out, &out_left);
  AppendLittleEndianUnits(chunk.data(), chunk.size() - out_left, result);

  wide = std::move(result);
  return true;
}

}  // namespace platform
