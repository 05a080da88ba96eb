#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "common/temp_folder.h"
#include "kit/graphics/icon_file.h"
#include "kit/graphics/image_decode.h"
#include "kit/paint_manager.h"

namespace {

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A valid RGBA PNG of width x height transparent pixels. Its rows of zeros
// compress to almost nothing, so a large one is a small file (an image bomb).
std::string BlankPng(uint32_t width, uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  PutChunk(png, "IHDR", header);
  z_stream stream{};
  deflateInit(&stream, Z_BEST_SPEED);
  const std::string row(1 + static_cast<size_t>(width) * 4, '\0');  // filter byte 0, then the pixels
  std::string compressed;
  char buffer[1 << 16];
  for (uint32_t y = 0; y < height; ++y) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof(buffer);
      deflate(&stream, flush);
      compressed.append(buffer, sizeof(buffer) - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", "");
  return png;
}

// A solid red PNG drawn by cairo.
std::string WriteRedPng(const TempFolder& folder, const char* name) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const std::string path = folder.Path(name);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

// A control may be far larger than its window (and than any image cairo can
// hold); its background image is still drawn where the control is seen.
TEST(Images, AControlOfAnySizeDrawsItsImage) {
  TempFolder folder;
  WriteRedPng(folder, "red.png");
  kit::Resources resources;
  resources.UseFolder(folder.path());
  for (const char* size : {"200,100", "20000,20000", "40000,40"}) {
    SCOPED_TRACE(size);
    kit::CPaintManagerUI manager;
    manager.SetResources(&resources);
    const std::string skin = std::string(R"(<Window size="100,50"><Container><Control float="true" pos="0,0,)") +
                             size + R"(" bkimage="red.png"/></Container></Window>)";
    ASSERT_TRUE(manager.LoadSkinFromText(skin));
    manager.Render();
    EXPECT_EQ(PixelAt(manager.GetSurface(), 10, 10), 0xFFFF0000u);
  }
}

// Images are refused by the size they declare before they are decoded: an
// image bomb in the skin, the icon file or the head-image cache takes no memory.
TEST(ImagesDeathTest, AnImageDeclaringAHugeSizeIsRefusedWithoutTakingMemory) {
  TempFolder folder;
  const std::string small = BlankPng(64, 64);
  const std::string bomb = BlankPng(6000, 6000);  // 144 MB of pixels in a file of about 140 KB
  ASSERT_LT(bomb.size(), 1u << 20);
  folder.WriteFile("small.png", small);
  folder.WriteFile("bomb.png", bomb);
  kit::Resources resources;
  resources.UseFolder(folder.path());
  EXPECT_EXIT(
      {
        kit::CPaintManagerUI manager;
        manager.SetResources(&resources);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const bool small_read = manager.HasImage("small.png");
        const bool bomb_refused = !manager.HasImage("bomb.png") && !manager.HasImage(folder.Path("bomb.png"));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::exit(small_read && bomb_refused && after.ru_maxrss - before.ru_maxrss < 64 * 1024 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // An icon file whose entry is such a PNG.
  auto icon_of = [](const std::string& png) {
    std::string ico("\0\0\1\0\1\0", 6);
    ico += std::string("\0\0\0\0\1\0\x20\0", 8);
    for (uint32_t value : {static_cast<uint32_t>(png.size()), 22u}) {
      for (int i = 0; i < 4; ++i) ico += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return ico + png;
  };
  EXPECT_TRUE(kit::DecodeIcon(icon_of(small), 32).has_value());
  EXPECT_FALSE(kit::DecodeIcon(icon_of(bomb), 32).has_value());
}

// 2 x 2 red pixels in a format of the stb writers.
std::string Written(int (*write)(stbi_write_func*, void*, int, int, int, const void*)) {
  const unsigned char red[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  std::string out;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
  };
  write(append, &out, 2, 2, 3, red);
  return out;
}

// Only the formats the skins and images come in are decoded. Bytes of no
// known signature are refused: the full decoder takes such bytes as a
// headerless TGA, and 17 of them become a 4096 x 4096 image.
TEST(Images, OnlyPngJpegBmpAndGifAreDecoded) {
  const std::string tga_like("\0\0\x02\0\0\0\0\0\0\0\0\0\0\x10\0\x10\x18", 17);
  int full_width = 0, full_height = 0, full_channels = 0;
  ASSERT_EQ(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(tga_like.data()), 17, &full_width, &full_height,
                                  &full_channels), 1)
      << "the fixture is what the full decoder accepts";
  ASSERT_EQ(full_width, 4096);

  // A 1 x 1 GIF whose one pixel is palette entry 0, red.
  const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
  struct Case {
    const char* what;
    std::string bytes;
    int width;  // 0: refused
  };
  const Case cases[] = {
      {"png", Written([](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
         return stbi_write_png_to_func(f, c, w, h, n, d, 0);
       }), 2},
      {"jpeg", Written([](stbi_write_func* f, void* c, int w, int h, int n, const void* d) {
         return stbi_write_jpg_to_func(f, c, w, h, n, d, 90);
       }), 2},
      {"bmp", Written(stbi_write_bmp_to_func), 2},
      {"gif", gif, 1},
      {"17 bytes of no format", tga_like, 0},
      {"a real tga", Written(stbi_write_tga_to_func), 0},
      {"pnm", std::string("P6 2 2 255\n") + std::string(12, '\x7F'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int width = 0, height = 0;
    unsigned char* rgba = kit::DecodeImageRgba(c.bytes, width, height);
    if (c.width == 0) {
      EXPECT_EQ(rgba, nullptr);
      continue;
    }
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.width);
    EXPECT_GT(rgba[0], 200);  // red
    EXPECT_LT(rgba[1], 50);
    EXPECT_EQ(rgba[3], 255);
    kit::ReleaseDecodedImage(rgba);
  }
}

}  // namespace
