#pragma once

#include <memory>
#include <string>
#include <string_view>

// SHA-256 over bytes given in pieces, as lower-case hex.
namespace publisher {

class Sha256Hex {
 public:
  Sha256Hex();
  ~Sha256Hex();
  Sha256Hex(const Sha256Hex&) = delete;
  Sha256Hex& operator=(const Sha256Hex&) = delete;

  void Add(std::string_view bytes);
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string Sha256OfBytes(std::string_view bytes);

}  // namespace publisher
