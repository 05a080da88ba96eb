// Runs one engine session the way the program does, in a process of its own
// that a test can kill: engine_download_tool <install folder> <repository address>
// Exits 0 when the session succeeded, 1 otherwise.
#include <chrono>
#include <cstdio>

#include "engine/support/engine_harness.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: engine_download_tool <install folder> <repository address>\n");
    return 2;
  }
  LoadedEngine engine;
  if (!engine.ok()) return 1;
  RecordingSink sink;
  const auto params = MakeParams(argv[1], argv[2]);
  const int32_t id = engine->CreateSession(params.get());
  engine->SetSessionEvent(id, &sink);
  engine->StartSession(id);
  const auto result = sink.WaitForResult(std::chrono::minutes(5));
  engine->DestroySession(id);
  return result && result->result == 0 ? 0 : 1;
}
