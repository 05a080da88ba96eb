/*
 * Checks that app::UseProgramLocale, started with a comma-decimal locale in LC_ALL, keeps the
 * user's locale for text and messages while framework::FormatText still writes numbers with a
 * decimal point. EnvironmentLocale sets LC_ALL for one test and then restores the variable and the
 * process locale. The test is skipped when the locale is not installed.
 */
#include "app/program_locale.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <optional>
#include <string>

#include "framework/text/format.h"

namespace {

// Runs `body` with LC_ALL set to `name` in the environment and restores both
// the environment and the process's locale after.
class EnvironmentLocale {
 public:
  // The locale is read before anything changes. setlocale with nullptr only queries, and its text
  // is copied into a string because a later setlocale call may overwrite it.
  explicit EnvironmentLocale(const char* name) : previous_locale_(std::setlocale(LC_ALL, nullptr)) {
    // previous_env_ stays empty when LC_ALL was unset, so the destructor unsets the variable
    // rather than setting it to an empty text.
    if (const char* old = getenv("LC_ALL")) previous_env_ = old;
    setenv("LC_ALL", name, 1);
  }
  ~EnvironmentLocale() {
    if (previous_env_) {
      setenv("LC_ALL", previous_env_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    // The process locale is restored as well, so later tests run under the locale they began with,
    // whatever UseProgramLocale selected.
    std::setlocale(LC_ALL, previous_locale_.c_str());
  }
  EnvironmentLocale(const EnvironmentLocale&) = delete;
  EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

 private:
  std::string previous_locale_;
  std::optional<std::string> previous_env_;
};

// Tries to switch to the locale, because setlocale returns null for one that is not installed. The
// previous locale is put back in either case.
bool LocaleExists(const char* name) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool exists = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, previous.c_str());
  return exists;
}

TEST(ProgramLocale, NumbersKeepTheDecimalPointInACommaLocale) {
  constexpr const char* kCommaLocale = "de_DE.UTF-8";
  if (!LocaleExists(kCommaLocale)) {
    GTEST_SKIP() << kCommaLocale << " is not installed (scripts/setup generates it)";
  }
  EnvironmentLocale environment(kCommaLocale);
  app::UseProgramLocale();

  EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), kCommaLocale);  // the user's own for text
  EXPECT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)), kCommaLocale);
  // A comma locale applied to numbers would give "1536,2 MB". The point shows that numeric
  // formatting does not follow LC_ALL.
  EXPECT_EQ(framework::FormatText("%.1f MB", 1536.25), "1536.2 MB");
  EXPECT_EQ(framework::FormatText("%.2f%%", 99.5), "99.50%");
  EXPECT_EQ(framework::FormatText("%.1f KB/s", 0.05), "0.1 KB/s");
}

}  // namespace
