#pragma once

namespace framework {

// The build's key material for the enciphered files (a deployment setting of
// the build, never logged or shown). Only its first 16 bytes form the key.
const char* KeyMaterialSetting();

}  // namespace framework
