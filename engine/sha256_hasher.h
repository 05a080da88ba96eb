#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/sha256_digest.h"

struct evp_md_ctx_st;

// SHA-256 over bytes as they arrive (OpenSSL).
namespace engine {

class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  // False when OpenSSL could not set the hash up.
  bool ok() const { return ok_; }
  // Starts over, as if nothing had been hashed.
  void Reset();
  void Update(const void* data, size_t size);
  // The digest of everything since the last reset, and starts over; none
  // when the library failed.
  std::optional<Sha256Digest> Finish();

 private:
  evp_md_ctx_st* context_ = nullptr;
  bool ok_ = false;
};

}  // namespace engine
