#include "app/ui_language.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii_case.h"

namespace app {

namespace {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && platform::EqualsIgnoringAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The first entry that begins with `name`. An empty name would be a prefix of
// every entry and pick the first one for a user whose language is unknown.
const std::string* FindEntry(const std::vector<std::string>& entries, const std::string& name) {
  if (name.empty()) {
    return nullptr;
  }
  for (const std::string& entry : entries) {
    if (StartsWithIgnoringCase(entry, name)) {
      return &entry;
    }
  }
  return nullptr;
}

std::string& SupportLanguageText() {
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
  if (!kept_) {
    kept_ = configured;
  }
  if (*kept_ != configured) {
    return *kept_;
  }
  if (user) {
    const std::string* entry = FindEntry(entries, user->language_country);
    if (entry == nullptr) {
      entry = FindEntry(entries, user->language);
    }
    if (entry != nullptr) {
      kept_ = *entry;
    }
  }
  return *kept_;
}

void SetSupportLanguage(const std::string& support_languages) { SupportLanguageText() = support_languages; }

std::string ResolveUiLanguage(const std::string& configured) {
  static UiLanguageResolver resolver;
  return resolver.Resolve(SupportLanguageText(), configured, UserUiLanguageFromEnvironment());
}

}  // namespace app
