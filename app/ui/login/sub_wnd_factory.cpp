/*
 * Holds the process-wide map of panel creators by id, each id filled once from static
 * initialisers.
 */
#include "app/ui/login/sub_wnd_factory.h"

#include <utility>

namespace app {

std::map<int, SubWndCreator>& SubWndFactory() {
  static std::map<int, SubWndCreator> factory;
  return factory;
}

bool RegisterSubWndCreator(int id, SubWndCreator creator) {
  return SubWndFactory().try_emplace(id, std::move(creator)).second;
}

}  // namespace app
