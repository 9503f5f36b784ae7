#pragma once
// QR codes as ordinary vector paths, so that they fill, print and export like any other shape.
#include <optional>
#include <string_view>

#include "geom/path.hpp"
#include "geom/rect.hpp"

namespace qv::qr {

// The QR code of `text` (UTF-8, any bytes) at error-correction level M (raised while the data still
// fits the same version), the smallest of versions 1 to 40 that holds it, with the standard mask
// choice. The symbol with its quiet zone of two modules is the largest square that fits the
// rectangle, centred in it. Every maximal horizontal run of dark modules becomes one closed subpath
// of four Corner anchors (top left, top right, bottom right, bottom left), row by row from the top and
// left to right within a row. None when the text is too long for version 40.
std::optional<PathData> qr_path(std::string_view text, const Rect& rect);
// The modules per side of the code qr_path draws for `text`; none when it is too long.
std::optional<int> module_count(std::string_view text);

}  // namespace qv::qr
