// Writes a small plain configuration to the path given as the argument; the
// logging test reads the line a failed write leaves. Exits 0 when written.
#include "framework/crypto/enciphered_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return framework::WriteFileEnciphered(argv[1], "<a/>", false) ? 0 : 1;
}
