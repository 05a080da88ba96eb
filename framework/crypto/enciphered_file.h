#pragma once

#include <string>

#include "framework/crypto/tea.h"

namespace framework {

// Whole-file reads and writes of the configuration files, enciphered with
// the cipher of tea.h when asked. A failed write logs why (level E, through
// the default logger); reads do not log.

// The key made of the first 16 bytes of `material` (zero bytes where the
// material is shorter).
TeaKey TeaKeyFromMaterial(const char* material);

// Reads the whole file into `text`, deciphered with the build's key (or with
// `key`) when `enciphered` is set. An empty file gives an empty text whatever
// the flag says. False when the file cannot be read or does not decipher;
// `text` is then left as it was.
bool ReadFileDeciphered(const std::string& path, bool enciphered, std::string& text);
bool ReadFileDeciphered(const std::string& path, bool enciphered, std::string& text,
                        const TeaKey& key);

// Replaces the whole file with `text`, enciphered with the build's key (or
// with `key`) when `enciphered` is set. The old content survives any failure:
// the new one is written beside it and renamed over it. False when anything
// fails.
bool WriteFileEnciphered(const std::string& path, const std::string& text, bool enciphered);
bool WriteFileEnciphered(const std::string& path, const std::string& text, bool enciphered,
                         const TeaKey& key);

}  // namespace framework
