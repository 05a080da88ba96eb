// The repository service's answer as the downloader reads it: any text must
// be read without an exception, and a good answer's sums never wrap. A file
// list read one element at a time holds exactly the elements the lenient
// reader finds in it as a whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include <vector>

#include "app/services/listed_files.h"
#include "app/services/repo_answer.h"
#include "fuzz_files.h"

namespace {

void CheckElementReading(const std::string& text) {
  std::vector<Json::Value> elements;
  if (!app::ForEachListedFile(text, [&](const Json::Value& element) { elements.push_back(element); })) return;
  Json::Value whole;
  try {
    Json::Reader reader(Json::Features::all());
    if (!reader.parse(text.data(), text.data() + text.size(), whole, false)) std::abort();
  } catch (const std::exception&) {
    std::abort();
  }
  if (!whole.isArray() || whole.size() != elements.size()) std::abort();
  for (Json::ArrayIndex i = 0; i < whole.size(); ++i) {
    if (!(whole[i] == elements[i])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(FuzzBytes(data, size));
  CheckElementReading(body);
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
