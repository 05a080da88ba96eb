#include "engine/sha256_hasher.h"

#include <openssl/evp.h>

namespace engine {
namespace {

// Fetched once: with the library's built-in description every start of a
// hash would look the implementation up again, which costs more than hashing
// a small file. Given back when the module is unloaded or the process ends
// (before the library's own clean-up, which was registered before it), so
// that the leak checker of a program that unloads the engine finds nothing.
class FetchedSha256 {
 public:
  FetchedSha256() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)) {}
  ~FetchedSha256() { EVP_MD_free(md_); }
  FetchedSha256(const FetchedSha256&) = delete;
  FetchedSha256& operator=(const FetchedSha256&) = delete;
  const EVP_MD* get() const { return md_ != nullptr ? md_ : EVP_sha256(); }

 private:
  EVP_MD* md_;
};

const EVP_MD* Sha256() {
  static const FetchedSha256 fetched;
  return fetched.get();
}

}  // namespace

Sha256Hasher::Sha256Hasher() : context_(EVP_MD_CTX_new()) { Reset(); }

Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(context_); }

void Sha256Hasher::Reset() { ok_ = context_ != nullptr && EVP_DigestInit_ex(context_, Sha256(), nullptr) == 1; }

void Sha256Hasher::Update(const void* data, size_t size) {
  if (ok_ && size > 0) ok_ = EVP_DigestUpdate(context_, data, size) == 1;
}

std::optional<Sha256Digest> Sha256Hasher::Finish() {
  Sha256Digest digest;
  unsigned int length = 0;
  // The context holds SHA-256, whose digest is exactly the array's 32 bytes.
  if (!ok_ || EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size()) {
    ok_ = false;
    return std::nullopt;
  }
  Reset();
  return digest;
}

}  // namespace engine
