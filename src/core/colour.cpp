#include "core/colour.h"

namespace zvr {

void UseColour(bool on) {
  if (on) {
    detail::palette = Palette{};
  } else {
    detail::palette = Palette{"", "", "", "", "", "", "", "", "", "", "null"};
  }
}

bool ColourOn() { return !detail::palette.reset.empty(); }

}  // namespace zvr
