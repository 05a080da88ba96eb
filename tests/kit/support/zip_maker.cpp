/*
 * Runs a shell command that changes into the folder and has CMake's tar write a zip; success is
 * exit status zero.
 */
#include "kit/support/zip_maker.h"

#include <cstdlib>

namespace kit_test {

bool MakeZip(const std::string& folder, const std::string& zip_path) {
  const std::string command = "cd '" + folder + "' && '" ORBWELD_CMAKE_COMMAND "' -E tar cf '" +
                              zip_path + "' --format=zip . >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace kit_test
