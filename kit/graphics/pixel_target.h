#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

// The rows a decoder writes into: 4 bytes a pixel, each pixel one 32-bit
// word 0xAARRGGBB in the machine's byte order (cairo's ARGB32 layout), rows
// top-down `stride` bytes apart. Null `first` refuses the image.
struct PixelRows {
  unsigned char* first = nullptr;
  size_t stride = 0;
};

// Where an image is decoded to. A decoder checks the size its header
// declares first and asks for the rows once, then writes every row in place:
// the pixels are never copied after decoding.
class PixelTarget {
 public:
  virtual ~PixelTarget() = default;
  // width x height pixels, each side at least 1, at most kLargestImagePixels
  // in all. Never throws: no memory gives null rows. Called from inside the
  // decoders' libraries, which no exception may cross.
  virtual PixelRows Allocate(int width, int height) = 0;
  // True for premultiplied alpha (what cairo draws), false for straight.
  virtual bool Premultiplied() const = 0;
};

// Premultiplies `width` straight-alpha pixels of a row in place.
void PremultiplyRow(unsigned char* row, int width);

}  // namespace kit
