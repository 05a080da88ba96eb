#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The user-interface language of the run ("en_US"): the user's own language
// when the shipped support list has it, else the configured one. It is worked
// out once, at start-up, and every later caller gets the same answer.

// The user's language as the locale names it.
struct UserUiLanguage {
  std::string language_country;  // "pt_BR"; empty when the locale names no country
  std::string language;          // "pt"
};

// The user's language from locale variables in the order the C library
// honours them (LC_ALL, then LC_MESSAGES, then LANG; the first that is set and
// not empty decides). A value "ll_CC.codeset@modifier" gives ll_CC and ll.
// "C", "POSIX" (with any codeset) or no value at all give nothing.
std::optional<UserUiLanguage> UserUiLanguageFromLocale(const char* lc_all, const char* lc_messages,
                                                       const char* lang);
// The same from this process's environment.
std::optional<UserUiLanguage> UserUiLanguageFromEnvironment();

// The entries of a comma-separated support list, blanks kept; "" gives none.
std::vector<std::string> SplitSupportLanguages(const std::string& support_languages);

// Keeps the resolved language. The first call sets it to the configured
// language; a call whose configured language differs from the kept one gets
// the kept one; otherwise the user's language is looked up in the support
// list (language and country first, then the language alone, each as a prefix
// of an entry without regard to case) and a matching entry, as written in the
// list, becomes the kept language.
class UiLanguageResolver {
 public:
  std::string Resolve(const std::string& support_languages, const std::string& configured,
                      const std::optional<UserUiLanguage>& user);

 private:
  std::optional<std::string> kept_;
};

// The 16-bit language id of the user's language, looked up in the table of
// the languages the program ships (language and country first, then the
// language alone, which takes the table's first entry of that language). A
// language outside the table, or no language of the user's own ("C"), gives
// the id of en_US.
inline constexpr uint16_t kEnUsLanguageId = 0x0409;
uint16_t LanguageIdOf(const std::optional<UserUiLanguage>& user);
// The same from this process's environment: the user's default UI language.
uint16_t UserDefaultUiLanguageId();

// The process-wide support list ("Quilldrop\UISetting\SupportLanguage"), set
// by start-up before the first resolution.
void SetSupportLanguage(const std::string& support_languages);

// The run's language, resolved with the process-wide list, resolver and the
// user's locale. Later callers pass "" and receive the start-up answer.
std::string ResolveUiLanguage(const std::string& configured);

}  // namespace app
