#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/publisher/file_content.h"

// The deterministic demo game: a launcher program plus data files whose
// bytes follow from a seed. The same settings give the same files, sizes and
// hashes in every run.
namespace publisher {

enum class StoreMode { kPlain, kCompressed, kMixed };

struct DemoGameSettings {
  uint64_t seed = 1;
  // Either `file_sizes` (exact sizes, one per data file) or `file_count`
  // files of mixed sizes adding up to `total_bytes`.
  std::vector<uint64_t> file_sizes;
  uint64_t file_count = 8;
  uint64_t total_bytes = 1 << 20;
  StoreMode store = StoreMode::kPlain;
  std::string launcher_name = "orbweld-launcher";
  std::string launcher_program;  // the file served as the launcher
};

enum class FileRoot { kGame, kLauncher };

struct GameFile {
  FileRoot root = FileRoot::kGame;
  std::string path;      // relative to its root, '/' between components
  std::string url_path;  // "/files/game/<path>" or "/files/launcher/<path>"
  uint64_t installed_size = 0;
  std::string sha256;       // lower-case hex of the installed bytes
  bool compressed = false;  // the stored bytes are zlib data
  std::shared_ptr<const FileContent> stored;
};

struct DemoGame {
  std::vector<GameFile> files;
  std::string launcher_path;  // the launcher's path relative to the launcher folder

  // The file served at `url_path`, or null.
  const GameFile* FindByUrlPath(const std::string& url_path) const;

  std::map<std::string, size_t> by_url_path;
};

// The sizes of `count` data files adding up to `total`, mixed over a range of
// about 1 to 512 from the seed.
std::vector<uint64_t> MixedFileSizes(uint64_t seed, uint64_t count, uint64_t total);

// Builds the game; false with `why` when the launcher program cannot be read
// or a file cannot be compressed.
bool BuildDemoGame(const DemoGameSettings& settings, DemoGame& game, std::string& why);

}  // namespace publisher
