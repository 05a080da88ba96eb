#include "common/state_folder.h"

#include <stdlib.h>

ScopedStateFolder::ScopedStateFolder() : path_(temp_.Path("state")) {
  setenv("ORBWELD_STATE_DIR", path_.c_str(), 1);
}

ScopedStateFolder::~ScopedStateFolder() { unsetenv("ORBWELD_STATE_DIR"); }
