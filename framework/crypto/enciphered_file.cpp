/*
 * Reads and writes whole files, optionally through the TEA layout of tea.h. A read pulls the file
 * in 16 KiB chunks, then either returns the bytes unchanged or deciphers them into a buffer of the
 * same size. A write enciphers into a buffer with spare room and hands the result to
 * platform::ReplaceFileContent. The overloads that take a key let callers supply their own; the
 * others use a key built once from KeyMaterialSetting on first use.
 */
#include "framework/crypto/enciphered_file.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "framework/crypto/key_material.h"
#include "framework/log/log_levels.h"
#include "framework/log/log_printf.h"
#include "platform/replace_file.h"

namespace framework {

namespace {

// Lets unique_ptr close the file on every return path of ReadWholeFile, the read-error path
// included.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The old content stays whatever fails; the log says why the new one did not land.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes) {
  platform::ReplaceFileError error;
  if (platform::ReplaceFileContent(path, bytes, 0664, &error)) return true;
  LogPrintf(kLogE, "config", "[WriteFileEnciphered]%s not written, %s", path,
            platform::DescribeReplaceFileError(error));
  return false;
}

// `bytes` changes only on success: the content is built in a local string and moved in only after
// the read ends without a stream error.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::string content;
  char chunk[16384];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, got);
  if (std::ferror(file.get())) return false;
  bytes = std::move(content);
  return true;
}

// A function-local static, so the key is derived once, on first use, with initialisation made
// thread-safe by the language.
const TeaKey& BuildKey() {
  static const TeaKey key = TeaKeyFromMaterial(KeyMaterialSetting());
  return key;
}

}  // namespace

TeaKey TeaKeyFromMaterial(const char* material) {
  TeaKey key{};
  // Copies until the first NUL or 16 bytes, whichever comes first; the remaining bytes keep the
  // zeros from the value-initialisation above.
  for (size_t i = 0; material != nullptr && i < key.size() && material[i] != '\0'; ++i) {
    key[i] = static_cast<uint8_t>(material[i]);
  }
  return key;
}

bool ReadFileDeciphered(const std::string& path, bool enciphered, std::string& text) {
  return ReadFileDeciphered(path, enciphered, text, BuildKey());
}

bool ReadFileDeciphered(const std::string& path, bool enciphered, std::string& text,
                        const TeaKey& key) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  if (bytes.empty() || !enciphered) {
    text = std::move(bytes);
    return true;
  }
  // Deciphered text is always at least 10 bytes shorter than the cipher, so a buffer of the
  // cipher's size suffices; `length` passes that capacity in and returns the text length.
  std::string plain(bytes.size(), '\0');
  size_t length = plain.size();
  if (!TeaDecrypt(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key,
                  reinterpret_cast<uint8_t*>(plain.data()), length)) {
    return false;
  }
  plain.resize(length);
  text = std::move(plain);
  return true;
}

bool WriteFileEnciphered(const std::string& path, const std::string& text, bool enciphered) {
  return WriteFileEnciphered(path, text, enciphered, BuildKey());
}

bool WriteFileEnciphered(const std::string& path, const std::string& text, bool enciphered,
                         const TeaKey& key) {
  if (!enciphered) return ReplaceWholeFile(path, text);
  // The largest enciphered length is n + 10 + 7, so n + 20 always fits; for example, 5 bytes get
  // fill 1 and produce 16 bytes.
  std::string cipher(text.size() + 20, '\0');
  size_t length = 0;
  TeaEncrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), key,
             reinterpret_cast<uint8_t*>(cipher.data()), length);
  cipher.resize(length);
  return ReplaceWholeFile(path, cipher);
}

}  // namespace framework
