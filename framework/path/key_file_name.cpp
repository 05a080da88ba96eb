/*
 * Passes the name straight to NormalizeRelativePath, adding no rule of its own.
 */
#include "framework/path/key_file_name.h"

#include "framework/path/relative_path.h"

namespace framework {

bool CheckKeyFileName(std::string_view name, std::string& checked) { return NormalizeRelativePath(name, checked); }

}  // namespace framework
