// Window skins as a window shows them: built from the input, laid out at a
// fixed size and painted into the window's image, then painted again with
// the pointer over the middle and the keyboard focus on the first tab stop,
// and once more at twice the scale. Images are taken from res/. A complaint
// of the drawing libraries (pango, glib) is a finding: the kit handed them
// something they refuse or cannot draw.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_files.h"
#include "kit/graphics/geometry.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"
#include "kit/window/x11_display.h"

namespace {

constexpr kit::Size kClientSize{480, 320};

// Pango draws bytes that are not UTF-8 as unknown characters, as documented,
// and says so each time: texts the kit did not make (paths, names from
// servers) may hold such bytes, so that warning alone is no finding.
GLogWriterOutput AbortOnComplaint(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
        g_str_has_prefix(static_cast<const char*>(fields[i].value),
                         "Invalid UTF-8 string passed to pango_layout_set_text")) {
      return G_LOG_WRITER_HANDLED;
    }
  }
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) std::abort();
  return written;
}

void PaintAt(kit::CPaintManagerUI& manager, int scale_percent) {
  manager.SetDPI(scale_percent);
  manager.SetClientSize({kClientSize.cx * scale_percent / 100, kClientSize.cy * scale_percent / 100});
  manager.Render();
  const kit::Size size = manager.GetClientSize();
  manager.OnMouseMove({size.cx / 2, size.cy / 2});
  manager.MoveFocus(true);
  manager.Render();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kit::SetHeadless(true);
  g_log_set_writer_func(AbortOnComplaint, nullptr, nullptr);
  kit::SkinResources().UseFolder(ORBWELD_SOURCE_DIR "/res");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::CPaintManagerUI manager;
  if (!manager.LoadSkinFromText(FuzzBytes(data, size))) return 0;
  PaintAt(manager, 100);
  PaintAt(manager, 200);
  return 0;
}
