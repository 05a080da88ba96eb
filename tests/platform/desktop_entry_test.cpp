#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The Exec values as the file holds them: the quoting of the line, then the
// value escapes (a backslash of the quoted line is doubled again).
TEST(DesktopExecValue, QuotesAndEscapesEachArgument) {
  const struct {
    std::vector<std::string> arguments;
    const char* field_code;
    std::optional<std::string> value;
  } rows[] = {
      {{"/opt/game/launcher"}, "%u", "/opt/game/launcher %u"},
      {{"/home/me/My Games/launcher"}, "%u", "\"/home/me/My Games/launcher\" %u"},
      {{"/g/tab\there"}, "", std::nullopt},  // a control character
      {{"/g/say \"hi\"/l"}, "", R"("/g/say \\"hi\\"/l")"},
      {{"/g/back\\slash/l"}, "", R"("/g/back\\\\slash/l")"},
      {{"/g/$HOME/l"}, "", R"("/g/\\$HOME/l")"},
      {{"/g/`id`/l"}, "", R"("/g/\\`id\\`/l")"},
      {{"/g/100%/l"}, "%u", "/g/100%%/l %u"},                // no reserved character: no quotes
      {{"/g/100% sure/l"}, "%u", "\"/g/100%% sure/l\" %u"},  // '%' doubled inside quotes too
      {{"/g/it's/l"}, "", "\"/g/it's/l\""},                  // a single quote needs no escape in double quotes
      {{"/g/a;b&c|d<e>f~g*h?i#j(k)/l"}, "", "\"/g/a;b&c|d<e>f~g*h?i#j(k)/l\""},
      {{"/g/l", "", "-x", "a=b", "%u"}, "%u", "/g/l \"\" -x a=b %%u %u"},
      {{"/g/d\xC3\xA9j\xC3\xA0/l"}, "", "/g/d\xC3\xA9j\xC3\xA0/l"},
      {{}, "%u", std::nullopt},
      {{""}, "%u", std::nullopt},
      {{"/g/a\nb/l"}, "", std::nullopt},
      {{"/g/l", "a\rb"}, "", std::nullopt},
      {{"/g/\x7F/l"}, "", std::nullopt},
      {{"/g/\xFF/l"}, "", std::nullopt},          // not UTF-8: readers refuse the whole file
      {{"/g/\xC0\xAF/l"}, "", std::nullopt},      // an overlong '/'
      {{"/g/\xED\xA0\x80/l"}, "", std::nullopt},  // a surrogate
      {{"/g/\xE2\x82"}, "", std::nullopt},        // cut short
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? std::string("(none)") : row.arguments[0]);
    EXPECT_EQ(platform::DesktopExecValue(row.arguments, row.field_code), row.value);
  }
}

TEST(EscapeDesktopString, EscapesWhatReadersUnescape) {
  const struct {
    std::string text;
    std::optional<std::string> value;
  } rows[] = {
      {"Orbweld Launcher", "Orbweld Launcher"},
      {" lead", "\\slead"},  // readers trim blanks after '='
      {"a\\b", "a\\\\b"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"bell\x07", std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(platform::EscapeDesktopString(row.text), row.value) << row.text;
  }
}

}  // namespace
