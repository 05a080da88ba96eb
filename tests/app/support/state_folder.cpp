/*
 * Points ORBWELD_STATE_DIR at a fresh temporary folder for the object's lifetime.
 */
#include "app/support/state_folder.h"

#include <stdlib.h>

ScopedStateFolder::ScopedStateFolder() { setenv("ORBWELD_STATE_DIR", folder_.path().c_str(), 1); }

ScopedStateFolder::~ScopedStateFolder() { unsetenv("ORBWELD_STATE_DIR"); }
