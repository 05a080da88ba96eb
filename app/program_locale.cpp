/*
 * Order matters: the LC_ALL call would otherwise reset numbers too.
 */
#include "app/program_locale.h"

#include <clocale>

namespace app {

void UseProgramLocale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace app
