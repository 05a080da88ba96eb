/*
 * Works out the run's UI language from the locale environment and a comma-separated support list,
 * and maps the user's locale to a 16-bit language id. UserUiLanguageFromLocale takes the first
 * non-empty value of LC_ALL, LC_MESSAGES and LANG and splits it into language and
 * language_country. UiLanguageResolver keeps its first answer and looks the user up only when
 * called with that same configured value. ResolveUiLanguage ties these to one process-wide
 * resolver and the list SetSupportLanguage stored, so the list must be set before the first
 * resolution.
 */
#include "app/ui_language.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"

namespace app {

namespace {

// The first entry that begins with `name`. An empty name would be a prefix of
// every entry and pick the first one for a user whose language is unknown.
const std::string* FindEntry(const std::vector<std::string>& entries, const std::string& name) {
  if (name.empty()) {
    return nullptr;
  }
  for (const std::string& entry : entries) {
    // The match is a case-insensitive prefix: "pt_br" matches the entry "pt_BR", and "pt" matches
    // the first entry that begins with pt.
    if (platform::StartsWithIgnoringAsciiCase(entry, name)) {
      return &entry;
    }
  }
  return nullptr;
}

// The languages the program ships, with the ids the report endpoint knows
// them by; the first entry of a language is its main country.
struct LanguageId {
  const char* language_country;
  uint16_t id;
};
// Order matters: the language-only lookup takes the first entry with that language, so en_US comes
// before en_GB and pt_BR before pt_PT.
constexpr LanguageId kLanguageIds[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},
    {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"th_TH", 0x041E}, {"vi_VN", 0x042A}, {"id_ID", 0x0421},
    {"ms_MY", 0x043E}, {"de_DE", 0x0407}, {"fr_FR", 0x040C}, {"es_ES", 0x0C0A}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"ru_RU", 0x0419}, {"tr_TR", 0x041F}, {"it_IT", 0x0410}, {"ar_SA", 0x0401},
};

const LanguageId* FindLanguageId(const std::string& name, size_t compared) {
  if (name.empty()) return nullptr;
  for (const LanguageId& entry : kLanguageIds) {
    // With npos the whole table name is compared. With 2 only its first two letters are, so "pt"
    // meets pt_BR first.
    const std::string_view table_name = std::string_view(entry.language_country).substr(0, compared);
    if (platform::EqualsIgnoringAsciiCase(table_name, name)) return &entry;
  }
  return nullptr;
}

std::string& SupportLanguageText() {
  // A function-local static, so the list exists before any caller uses it, whatever the start-up
  // order.
  static std::string text;
  return text;
}

}  // namespace

std::optional<UserUiLanguage> UserUiLanguageFromLocale(const char* lc_all, const char* lc_messages,
                                                       const char* lang) {
  const char* value = nullptr;
  for (const char* candidate : {lc_all, lc_messages, lang}) {
    if (candidate != nullptr && candidate[0] != '\0') {
      value = candidate;
      break;
    }
  }
  if (value == nullptr) {
    return std::nullopt;
  }
  // Everything from the codeset or modifier on is dropped, so "pt_BR.UTF-8@euro" gives "pt_BR" and
  // "C.UTF-8" gives "C".
  std::string name(value, std::strcspn(value, ".@"));
  if (name.empty() || name == "C" || name == "POSIX") {
    return std::nullopt;
  }
  UserUiLanguage user;
  const size_t underscore = name.find('_');
  user.language = name.substr(0, underscore);
  if (user.language.empty()) {
    return std::nullopt;
  }
  // A country is kept only when something follows the underscore. "en_" gives only the language
  // "en", and "_US" was already refused for its empty language.
  if (underscore != std::string::npos && underscore + 1 < name.size()) {
    user.language_country = name;
  }
  return user;
}

std::optional<UserUiLanguage> UserUiLanguageFromEnvironment() {
  return UserUiLanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::vector<std::string> SplitSupportLanguages(const std::string& support_languages) {
  std::vector<std::string> entries;
  if (support_languages.empty()) {
    return entries;
  }
  size_t start = 0;
  while (true) {
    const size_t comma = support_languages.find(',', start);
    // With no comma left the substring runs to the end. "a,,b" gives "a", "" and "b", and a
    // trailing comma gives a final empty entry.
    entries.push_back(support_languages.substr(start, comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return entries;
}

std::string UiLanguageResolver::Resolve(const std::string& support_languages,
                                        const std::string& configured,
                                        const std::optional<UserUiLanguage>& user) {
  const std::vector<std::string> entries = SplitSupportLanguages(support_languages);
  // The first call's configured language becomes the kept one, before any lookup.
  if (!kept_) {
    kept_ = configured;
  }
  // For example, a first call with "en_US", the list "en_US,pt_BR" and a pt_BR user keeps "pt_BR".
  // A later call with "" differs from that and receives "pt_BR".
  if (*kept_ != configured) {
    return *kept_;
  }
  if (user) {
    // language_country is empty when the locale names no country, and FindEntry refuses an empty
    // name, so the language alone is tried next.
    const std::string* entry = FindEntry(entries, user->language_country);
    if (entry == nullptr) {
      entry = FindEntry(entries, user->language);
    }
    if (entry != nullptr) {
      // The entry is kept as written in the list, not as the locale wrote it.
      kept_ = *entry;
    }
  }
  return *kept_;
}

uint16_t LanguageIdOf(const std::optional<UserUiLanguage>& user) {
  if (!user) return kEnUsLanguageId;
  const LanguageId* entry = FindLanguageId(user->language_country, std::string_view::npos);
  // Only two-letter languages get the language-only lookup, so a three-letter one without a listed
  // country falls to en_US.
  if (entry == nullptr && user->language.size() == 2) entry = FindLanguageId(user->language, 2);
  return entry != nullptr ? entry->id : kEnUsLanguageId;
}

uint16_t UserDefaultUiLanguageId() { return LanguageIdOf(UserUiLanguageFromEnvironment()); }

void SetSupportLanguage(const std::string& support_languages) { SupportLanguageText() = support_languages; }

std::string ResolveUiLanguage(const std::string& configured) {
  // The environment is read on every call, but once kept_ is set only a call that passes the same
  // configured value looks the user up again.
  static UiLanguageResolver resolver;
  return resolver.Resolve(SupportLanguageText(), configured, UserUiLanguageFromEnvironment());
}

}  // namespace app
