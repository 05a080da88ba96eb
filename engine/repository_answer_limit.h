#pragma once

#include <cstddef>

namespace engine {

// The largest repository answer taken, by the engine and by the program's own
// request to the same address: an answer lists the files of one game, and
// anything this large is not one.
inline constexpr size_t kMaxRepositoryAnswerBytes = 64 * 1024 * 1024;

}  // namespace engine
