// Bus messages and records read from JSON text, then written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/reflection/json_record.h"
#include "framework/reflection/reflected_message.h"

namespace {

struct fuzz_account : framework::json_record<fuzz_account> {
  uint64_t uin = 0;
  std::string name;
  static constexpr auto fields() {
    return framework::field_list(framework::field("uin", &fuzz_account::uin),
                                 framework::field("name", &fuzz_account::name));
  }
};

struct fuzz_message : framework::reflected_message<fuzz_message> {
  fuzz_message() : reflected_message("fuzz_message") {}
  int32_t ret = 0;
  uint64_t game_id = 0;
  std::string path;
  fuzz_account owner;
  std::vector<fuzz_account> list;
  static constexpr auto fields() {
    return framework::field_list(framework::field("ret", &fuzz_message::ret),
                                 framework::field("game_id", &fuzz_message::game_id),
                                 framework::field("path", &fuzz_message::path),
                                 framework::field("owner", &fuzz_message::owner),
                                 framework::field("list", &fuzz_message::list));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bus hands messages over as NUL-terminated text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz_message message;
  message.parse(text.c_str());
  std::string out;
  message.to_string(out);
  // What the program writes it must read back to the same message.
  fuzz_message again;
  again.parse(out.c_str());
  std::string out_again;
  again.to_string(out_again);
  if (out_again != out) __builtin_trap();
  return 0;
}
