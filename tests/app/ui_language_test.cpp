/*
 * Tests how the interface language is chosen: UserUiLanguageFromLocale reads the locale variables
 * into a language and country, UiLanguageResolver matches that against a comma-separated support
 * list and falls back to the configured language, and SplitSupportLanguages cuts the list. The
 * resolver keeps its first answer, so each resolution case uses a new resolver.
 */
#include "app/ui_language.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

constexpr const char* kDefaultSupport = "de_DE,en_US,es_ES,fr_FR,id_ID,ja_JP,ko_KR,pt_PT,th_TH,zh_CN,zh_TW";

// LC_ALL, then LC_MESSAGES, then LANG: the first non-empty one is used, even when it is C or
// POSIX, which yields no language instead of falling through ("POSIX" with LANG en_US gives
// nothing). The codeset after '.' and the modifier after '@' are dropped; "pt" gives a language
// with no country, and "_US", with no language, gives nothing.
TEST(UserUiLanguageFromLocale, TakesTheFirstSetVariableAndStripsCodesetAndModifier) {
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool found;
    const char* language_country;
    const char* language;
  } cases[] = {
      {nullptr, nullptr, "fr_CA.UTF-8", true, "fr_CA", "fr"},
      {"de_AT@euro", "ja_JP", "en_US", true, "de_AT", "de"},
      {"", "ja_JP.eucJP", "en_US", true, "ja_JP", "ja"},
      {nullptr, nullptr, "pt", true, "", "pt"},
      {nullptr, nullptr, "C", false, "", ""},
      {nullptr, nullptr, "C.UTF-8", false, "", ""},
      {"POSIX", nullptr, "en_US", false, "", ""},
      {nullptr, nullptr, nullptr, false, "", ""},
      {"", "", "", false, "", ""},
      {nullptr, nullptr, "_US", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto user = UserUiLanguageFromLocale(c.lc_all, c.lc_messages, c.lang);
    SCOPED_TRACE(c.lang ? c.lang : "(null)");
    ASSERT_EQ(user.has_value(), c.found);
    if (user) {
      EXPECT_EQ(user->language_country, c.language_country);
      EXPECT_EQ(user->language, c.language);
    }
  }
}

// An exact match comes first, ignoring case and returned as written ("EN_us"); otherwise the first
// entry with the same language is taken (fr_CA gives fr_FR, zh_HK gives zh_CN). No match, an empty
// list or no user language returns the configured value.
TEST(UiLanguageResolver, MatchesTheUserLanguageAgainstTheSupportList) {
  const struct {
    const char* support;
    const char* locale;  // LANG; null: no locale at all
    const char* configured;
    const char* resolved;
  } cases[] = {
      {kDefaultSupport, "fr_CA.UTF-8", "en_US", "fr_FR"},
      {kDefaultSupport, "en_GB.UTF-8", "de_DE", "en_US"},
      {kDefaultSupport, "ru_RU.UTF-8", "de_DE", "de_DE"},
      {kDefaultSupport, "pt_BR", "en_US", "pt_PT"},
      {kDefaultSupport, "zh_HK", "en_US", "zh_CN"},
      {kDefaultSupport, "zh_TW", "en_US", "zh_TW"},
      {"EN_us,de_DE", "en_US", "de_DE", "EN_us"},
      {"", "fr_FR", "en_US", "en_US"},
      // No user language must not match the first entry through an empty prefix.
      {kDefaultSupport, nullptr, "en_US", "en_US"},
      {kDefaultSupport, "C", "en_US", "en_US"},
      {kDefaultSupport, "POSIX", "ja_JP", "ja_JP"},
      // Entries are taken as written: a blank before an entry keeps it from matching.
      {"de_DE, fr_FR", "fr_FR", "en_US", "en_US"},
      // A language without country looks for the language alone.
      {kDefaultSupport, "ko", "en_US", "ko_KR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.support) + " / " + (c.locale ? c.locale : "(none)"));
    // A new resolver for each case, because a resolver answers every later call with its first
    // result.
    UiLanguageResolver resolver;
    EXPECT_EQ(resolver.Resolve(c.support, c.configured, UserUiLanguageFromLocale(nullptr, nullptr, c.locale)),
              c.resolved);
  }
}

// After the first call the configured argument is ignored, even when empty; when the locale
// matched nothing, the kept answer is the configured value from that first call.
TEST(UiLanguageResolver, LaterCallersReceiveTheStartUpAnswerWhateverTheyPass) {
  UiLanguageResolver resolver;
  const auto user = UserUiLanguageFromLocale(nullptr, nullptr, "fr_CA");
  EXPECT_EQ(resolver.Resolve(kDefaultSupport, "en_US", user), "fr_FR");
  EXPECT_EQ(resolver.Resolve(kDefaultSupport, "", user), "fr_FR");
  EXPECT_EQ(resolver.Resolve(kDefaultSupport, "en_US", user), "fr_FR");
  // A caller passing the kept value looks again and finds the same entry.
  EXPECT_EQ(resolver.Resolve(kDefaultSupport, "fr_FR", user), "fr_FR");

  UiLanguageResolver unmatched;
  const auto russian = UserUiLanguageFromLocale(nullptr, nullptr, "ru_RU");
  EXPECT_EQ(unmatched.Resolve(kDefaultSupport, "de_DE", russian), "de_DE");
  EXPECT_EQ(unmatched.Resolve(kDefaultSupport, "", russian), "de_DE");
}

// Entries are cut at each comma with no trimming, so blanks stay and empty entries, a trailing one
// included, are kept; empty text gives no entries.
TEST(SplitSupportLanguages, KeepsEntriesAsWritten) {
  EXPECT_EQ(SplitSupportLanguages(""), std::vector<std::string>{});
  EXPECT_EQ(SplitSupportLanguages("a"), std::vector<std::string>({"a"}));
  EXPECT_EQ(SplitSupportLanguages(" a,,b ,"), std::vector<std::string>({" a", "", "b ", ""}));
}

}  // namespace
