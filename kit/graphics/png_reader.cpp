#include "kit/graphics/png_reader.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>

#include "kit/graphics/image_decode.h"

namespace kit {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The pass the library reports once the last row of an interlaced image is
// in (the seven passes count from 0).
constexpr int kAfterLastPass = 7;
constexpr size_t kPieceBytes = 16 * 1024;

// The library's own handlers print to standard error; a damaged image is
// only refused.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

class ReadHandles {
 public:
  ReadHandles() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~ReadHandles() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadHandles(const ReadHandles&) = delete;
  ReadHandles& operator=(const ReadHandles&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// What the library's callbacks share; it has no destructor, since they leave
// by the library's longjmp on an error.
struct ImageState {
  PixelTarget* target = nullptr;
  PixelRows rows;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool interlaced = false;
  bool premultiply = false;
  bool last_row_in = false;  // of an image that is not interlaced
};

// Every transformation into 8-bit ARGB32 words, done by the library while
// it writes each row. True when the image has an alpha channel then.
bool RequestArgb32(png_structp png, png_infop info) {
  const int color_type = png_get_color_type(png, info);
  const bool alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);  // palette, gray below 8 bits and tRNS into 8-bit channels with alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_swap_alpha(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  return alpha;
}

// The header is in: the size is checked before anything of it is allocated.
void OnHeader(png_structp png, png_infop info) {
  auto& state = *static_cast<ImageState*>(png_get_progressive_ptr(png));
  state.width = png_get_image_width(png, info);
  state.height = png_get_image_height(png, info);
  if (static_cast<long long>(state.width) * state.height > kLargestImagePixels) png_error(png, "too large");
  state.premultiply = RequestArgb32(png, info) && state.target->Premultiplied();
  state.interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(state.width) * 4) png_error(png, "unexpected row size");
  state.rows = state.target->Allocate(static_cast<int>(state.width), static_cast<int>(state.height));
  if (state.rows.first == nullptr) png_error(png, "no pixels");
}

void OnRow(png_structp png, png_bytep new_row, png_uint_32 row_number, int) {
  auto& state = *static_cast<ImageState*>(png_get_progressive_ptr(png));
  if (new_row == nullptr || row_number >= state.height) return;
  unsigned char* row = state.rows.first + row_number * state.rows.stride;
  png_progressive_combine_row(png, row, new_row);
  // A row of an interlaced image is complete only after the last pass; any
  // other is premultiplied while it is still in the cache.
  if (state.interlaced) return;
  if (state.premultiply) PremultiplyRow(row, static_cast<int>(state.width));
  if (row_number + 1 == state.height) state.last_row_in = true;
}

bool AllRowsIn(png_structp png, const ImageState& state) {
  if (state.rows.first == nullptr) return false;
  return state.interlaced ? png_get_current_pass_number(png) >= kAfterLastPass : state.last_row_in;
}

bool Complete(png_structp png, const ImageState& state) {
  if (!AllRowsIn(png, state)) return false;
  if (state.interlaced && state.premultiply) {
    for (png_uint_32 y = 0; y < state.height; ++y) {
      PremultiplyRow(state.rows.first + y * state.rows.stride, static_cast<int>(state.width));
    }
  }
  return true;
}

// Feeds the bytes to the library's progressive reader a piece at a time,
// until the last row is in: unlike the sequential reader, which inflates
// whatever image data follows the last row, it inflates nothing after it, and
// only the rest of the last piece is looked at. (Pausing it from the row
// callback while it reads image data corrupts its count of the bytes left.)
// Everything the callbacks change lives in the caller's frame, so that
// nothing is left indeterminate by the library's longjmp.
bool Feed(std::string_view bytes, const ReadHandles& handles, ImageState& state) {
  // An image is complete at its last row even when what follows in the same
  // piece is damaged.
  if (setjmp(png_jmpbuf(handles.png())) != 0) return Complete(handles.png(), state);
  // Only the chunks an image needs are read; the others are skipped in small
  // pieces whatever length they claim.
  png_set_keep_unknown_chunks(handles.png(), PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_progressive_read_fn(handles.png(), &state, OnHeader, OnRow, nullptr);
  auto* data = const_cast<png_bytep>(reinterpret_cast<const unsigned char*>(bytes.data()));
  for (size_t offset = 0; offset < bytes.size() && !AllRowsIn(handles.png(), state); offset += kPieceBytes) {
    png_process_data(handles.png(), handles.info(), data + offset, std::min(kPieceBytes, bytes.size() - offset));
  }
  return Complete(handles.png(), state);
}

}  // namespace

bool IsPngData(std::string_view bytes) {
  return bytes.size() >= sizeof(kSignature) && std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) == 0;
}

bool ReadPng(std::string_view bytes, PixelTarget& target) {
  if (!IsPngData(bytes)) return false;
  const ReadHandles handles;
  if (handles.info() == nullptr) return false;
  ImageState state;
  state.target = &target;
  return Feed(bytes, handles, state);
}

}  // namespace kit
