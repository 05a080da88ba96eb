#include "kit/graphics/font_preparation.h"

#include <pango/pangocairo.h>

namespace kit {

void PrepareFonts() { pango_cairo_font_map_get_default(); }

}  // namespace kit
