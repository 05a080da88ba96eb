#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// An icon image: width x height pixels, 0xAARRGGBB with straight alpha.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Reads an .ico file and gives its image for a size x size icon: the
// smallest entry at least that large (else the largest), resized to the
// size. Entries may be PNG or device-independent bitmaps of 1, 4, 8, 24 or
// 32 bits with their transparency mask. Nothing for a missing or damaged file.
std::optional<IconImage> LoadIconFile(const std::string& path, int size);
std::optional<IconImage> DecodeIcon(std::string_view bytes, int size);

// Every image of an .ico file at its own size, in the file's order, for a
// drawing that picks its image once it knows its size; an entry that cannot
// be decoded is left out. None for a missing or damaged file.
std::vector<IconImage> LoadIconImages(const std::string& path);
std::vector<IconImage> DecodeIconImages(std::string_view bytes);

// The image a side x side icon is drawn from with the least loss: the
// smallest at least that large, else the largest. Null when there is none.
const IconImage* NearestLargerImage(const std::vector<IconImage>& images, int side);

}  // namespace kit
