// What the launcher registration takes from outside: the launcher's path
// (its name comes from the repository answer) and the launcher's own
// configuration. The first line of the input is the launcher path; the rest
// is the configuration's deciphered text.
//   - A path the registration accepts gives a registry file that our registry
//     editor reads back with exactly the names and the path in it, under the
//     protocol's key and nowhere else.
//   - A configuration it rewrites reads back as the same document with only
//     "LauncherInfo"."DistributeID" changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include "app/services/launcher_registration.h"
#include "fuzz_files.h"
#include "framework/reflection/json_text.h"
#include "framework/text/code_page.h"
#include "platform/registry_file.h"

namespace {

bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A registry file holds UTF-16 text: only a path that is UTF-8 can come back.
bool IsUtf8(const std::string& text) {
  std::u16string wide;
  std::string back;
  return framework::Utf8ToWide(text, wide) && framework::WideToUtf8(wide, back) && back == text;
}

void CheckRegistryFile(const std::string& path) {
  const app::UrlProtocolNames names = app::DeriveUrlProtocolNames(path);
  if (HasControlCharacter(path) || names.url_protocol.empty() || !IsUtf8(path)) return;
  const std::string bytes =
      app::EncodeRegistryFile(app::UrlProtocolRegistryText(names.app_name, names.url_protocol, path));
  const auto keys = platform::ReadRegistryFile(bytes);
  if (!keys || keys->size() != 5) std::abort();
  const std::string classes = "SOFTWARE\\Classes\\" + names.url_protocol;
  if ((*keys)[0].path != classes || (*keys)[4].path != classes + "\\Shell\\Open\\Command") std::abort();
  if ((*keys)[0].values.size() != 2 || (*keys)[0].values[0].data != names.app_name + "Protocol") std::abort();
  if ((*keys)[1].values.size() != 1 || (*keys)[1].values[0].data != path) std::abort();
  if ((*keys)[4].values.size() != 1 || (*keys)[4].values[0].data != "\"" + path + "\" \"%1\"") std::abort();
}

void CheckConfiguration(const std::string& text) {
  const auto changed = app::SetDistributeIdInText(text, "dist-\"\\\xC3\xA9");
  if (!changed) return;
  // The JSON writer replaces bytes that are not UTF-8 inside texts: such a
  // document cannot come back the same, and is left out of the comparison.
  if (!IsUtf8(text.substr(0, text.find('\0')))) return;
  Json::Value before, after;
  if (!framework::parse_json_text(text.c_str(), before) || !framework::parse_json_text(changed->c_str(), after)) {
    std::abort();
  }
  if (after["LauncherInfo"]["DistributeID"].asString() != "dist-\"\\\xC3\xA9") std::abort();
  before["LauncherInfo"]["DistributeID"] = "dist-\"\\\xC3\xA9";
  if (!(before == after)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzQuestionAndFile input = SplitFuzzInput(FuzzBytes(data, size));
  CheckRegistryFile(std::string(input.question));
  CheckConfiguration(std::string(input.file));
  return 0;
}
