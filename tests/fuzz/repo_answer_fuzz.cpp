// The repository service's answer as the downloader reads it: any text must
// be read without an exception, and a good answer's sums never wrap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/services/repo_answer.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(FuzzBytes(data, size));
  for (const int32_t for_launcher : {0, 1}) {
    const app::RepoAnswer answer = app::ReadRepoAnswer(body, [for_launcher] { return for_launcher; });
    if (answer.outcome != app::RepoAnswer::Outcome::kGood &&
        (answer.total_size != 0 || answer.key_file_path.has_value())) {
      std::abort();
    }
    if (answer.outcome != app::RepoAnswer::Outcome::kRefused && answer.ret != 0) std::abort();
  }
  return 0;
}
