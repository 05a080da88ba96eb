/*
 * Computes SHA-256 with OpenSSL's EVP digest interface. The constructor opens the context, Add
 * feeds any number of pieces, Finish yields lower-case hex, and the destructor frees the context;
 * Sha256OfBytes runs these steps for one buffer.
 */
#include "tools/publisher/sha256_hex.h"

#include <openssl/evp.h>

namespace publisher {

struct Sha256Hex::State {
  EVP_MD_CTX* context = nullptr;
};

Sha256Hex::Sha256Hex() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr);
}

Sha256Hex::~Sha256Hex() { EVP_MD_CTX_free(state_->context); }

void Sha256Hex::Add(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

std::string Sha256Hex::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each digest byte gives two hex characters, high nibble first, so 0xA7 becomes "a7" and the
    // 32-byte digest becomes 64 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string Sha256OfBytes(std::string_view bytes) {
  Sha256Hex hasher;
  hasher.Add(bytes);
  return hasher.Finish();
}

}  // namespace publisher
