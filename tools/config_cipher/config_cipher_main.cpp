// Enciphers a configuration file (Quilldrop.xml and the other stores of the
// program) with the key material this build was made with, exactly as the
// program writes and reads it outside debug mode; deciphers one to check it.
//
//   orbweld-config-cipher encipher <plain file> <enciphered file>
//   orbweld-config-cipher decipher <enciphered file> <plain file>
//
// The output may be the input itself; it is replaced only once the new
// content is complete. Exits 0 when done, 1 when the input cannot be read or
// does not decipher with this build's key, or the output cannot be written,
// 2 for a wrong command line.
#include <iostream>
#include <string>
#include <string_view>

#include "framework/crypto/enciphered_file.h"

namespace {

constexpr const char* kUsage =
    "usage: orbweld-config-cipher encipher <plain file> <enciphered file>\n"
    "       orbweld-config-cipher decipher <enciphered file> <plain file>\n"
    "Uses the key material this build was made with (ORBWELD_KEY_MATERIAL).\n";

int Fail(const std::string& why) {
  std::cerr << "orbweld-config-cipher: " << why << "\n";
  return 1;
}

int Encipher(const std::string& input, const std::string& output) {
  std::string text;
  if (!framework::ReadFileDeciphered(input, false, text)) return Fail("cannot read " + input);
  if (!framework::WriteFileEnciphered(output, text, true)) return Fail("cannot write " + output);
  return 0;
}

int Decipher(const std::string& input, const std::string& output) {
  std::string text;
  if (!framework::ReadFileDeciphered(input, false, text)) return Fail("cannot read " + input);
  // An empty file is read as an empty text by the program, enciphered or not.
  if (!text.empty() && !framework::ReadFileDeciphered(input, true, text)) {
    return Fail(input + " does not decipher with this build's key material");
  }
  if (!framework::WriteFileEnciphered(output, text, false)) return Fail("cannot write " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 4) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "encipher") return Encipher(argv[2], argv[3]);
  if (command == "decipher") return Decipher(argv[2], argv[3]);
  std::cerr << kUsage;
  return 2;
}
