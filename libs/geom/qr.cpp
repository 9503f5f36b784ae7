#include "geom/qr.hpp"

#include <qrcodegen/qrcodegen.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::qr {

namespace {

constexpr long kUtf8Eci = 26;

// The generator's usual segmenting (numeric, alphanumeric or bytes) reads a C string and would stop
// at the first NUL, silently encoding a shorter text; a text holding NUL goes in whole as bytes.
//
// Bytes of a text beyond ASCII are UTF-8, which a symbol must say with an ECI marker (assignment
// 26): without one a reader takes byte-mode data for ISO 8859-1 or guesses Shift JIS, showing other
// characters than the text's.
std::vector<qrcodegen::QrSegment> segments(std::string_view text) {
  const bool beyond_ascii = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (beyond_ascii) {
    return {qrcodegen::QrSegment::makeEci(kUtf8Eci),
            qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end()))};
  }
  if (text.find('\0') != std::string_view::npos)
    return {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end()))};
  return qrcodegen::QrSegment::makeSegments(std::string(text).c_str());
}

std::optional<qrcodegen::QrCode> encode(std::string_view text) {
  // The generator reports a text too long for version 40 by throwing data_too_long, the one thing it
  // throws for these arguments; running out of memory is not "too long" and goes on to the caller.
  try {
    return qrcodegen::QrCode::encodeSegments(segments(text), qrcodegen::QrCode::Ecc::MEDIUM, qrcodegen::QrCode::MIN_VERSION,
                                             qrcodegen::QrCode::MAX_VERSION, -1, true);
  } catch (const qrcodegen::data_too_long&) {
    return std::nullopt;
  }
}

SubPath run(double x0, double x1, double y0, double y1) {
  return SubPath{{Anchor::corner({x0, y0}), Anchor::corner({x1, y0}), Anchor::corner({x1, y1}), Anchor::corner({x0, y1})},
                 true};
}

}  // namespace

std::optional<PathData> qr_path(std::string_view text, const Rect& rect) {
  const std::optional<qrcodegen::QrCode> code = encode(text);
  if (!code) return std::nullopt;
  const int n = code->getSize();
  // fmin gives the other operand when one is NaN.
  const double s = std::fmin(rect.y1 - rect.y0, rect.x1 - rect.x0);
  const double m = s / double(n + 4);
  const double ox = (rect.x0 + rect.x1) / 2 - s / 2 + 2 * m;
  const double oy = (rect.y0 + rect.y1) / 2 - s / 2 + 2 * m;
  PathData path;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n;) {
      if (!code->getModule(x, y)) {
        ++x;
        continue;
      }
      const int i = x;
      while (x < n && code->getModule(x, y)) ++x;
      path.subpaths.push_back(run(ox + i * m, ox + x * m, oy + y * m, oy + (y + 1) * m));
    }
  }
  return path;
}

std::optional<int> module_count(std::string_view text) {
  const std::optional<qrcodegen::QrCode> code = encode(text);
  if (!code) return std::nullopt;
  return code->getSize();
}

}  // namespace qv::qr
