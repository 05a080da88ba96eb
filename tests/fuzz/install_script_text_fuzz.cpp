// The install script with the download stage's substitutions: whatever the
// names (the first three lines: company, product, launcher name; the rest is
// the script file), a script whose tokens stand inside strings keeps its
// entries, and each name reads back exactly from its string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <json/value.h>

#include "app/stages/install_script_text.h"
#include "framework/text/code_page.h"
#include "framework/reflection/json_text.h"
#include "fuzz_files.h"

namespace {

constexpr const char* kScript =
    "{\"script_content\": {\"reg\": [\r\n"
    "  {\"reg_path\": \"SOFTWARE\\\\%company%\\\\%app_name%\", \"reg_key\": \"GameInstallPath\", \"reg_value\": "
    "\"x\"}, // kept apart\r\n"
    "  {\"reg_path\": \"p\", \"reg_key\": \"Launcher\", \"reg_value\": \"%exe_name%\"}],\r\n"
    "  \"exec\": [\"%exe_path%\"]}}\r\n";

std::string_view NextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool IsUtf8(std::string_view text) {
  std::u16string wide;
  std::string back;
  const std::string original(text);
  return framework::Utf8ToWide(original, wide) && framework::WideToUtf8(wide, back) && back == original;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = FuzzBytes(data, size);
  app::InstallScriptValues values;
  values.company = NextLine(rest);
  values.product = NextLine(rest);
  values.launcher_name = NextLine(rest);
  values.is_launcher = !rest.empty() && (rest.front() & 1) != 0;
  // The file part goes through the reader and the rewrite on its own.
  (void)app::DropGameInstallPathEntries(app::SubstituteInstallScript(app::ReadInstallScriptText(rest), values));

  // A NUL ends the text the JSON reader sees; such names cannot be checked.
  if (HasNul(values.company) || HasNul(values.product) || HasNul(values.launcher_name)) return 0;
  std::string text = app::SubstituteInstallScript(app::ReadInstallScriptText(kScript), values);
  if (values.is_launcher) {
    // Dropping entries writes the script anew, and the JSON writer replaces
    // bytes that are not UTF-8 inside texts: such names cannot read back.
    if (!IsUtf8(values.company) || !IsUtf8(values.product) || !IsUtf8(values.launcher_name)) return 0;
    text = app::DropGameInstallPathEntries(text);
  }
  Json::Value root;
  if (!framework::parse_json_text(text.c_str(), root)) std::abort();
  const Json::Value& reg = root["script_content"]["reg"];
  if (reg.size() != (values.is_launcher ? 1u : 2u)) std::abort();
  const Json::Value& exec = root["script_content"]["exec"];
  const std::string exe_path = values.is_launcher ? values.launcher_name : "launcher\\" + values.launcher_name;
  if (exec.size() != 1 || exec[0].asString() != exe_path) std::abort();
  if (!values.is_launcher &&
      reg[0]["reg_path"].asString() != "SOFTWARE\\" + values.company + "\\" + values.product) {
    std::abort();
  }
  return 0;
}
