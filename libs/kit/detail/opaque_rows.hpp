#pragma once
// Which texels of an image are known to be opaque (alpha 255), kept from the pixels written into it:
// a premultiplied image drawn over anything gives each such texel's pixel its own bytes, so the window
// can copy those texels rather than blend them (the page image's paper). One run of texels is kept
// for each row, at most: the longest of those the writes leave known, runs that meet joined. A texel
// not known to be opaque may still be; one known to be is, as long as every write into the image is
// noted.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/types.hpp"

namespace qv::ui::detail {

class OpaqueRows {
 public:
  // An image of `height` rows of which nothing is known.
  void reset(std::uint32_t height) { rows_.assign(height, {0, 0}); }
  // The pixels written into the image's rectangle at (x, y), `width` × `height`, rows top first.
  // Rows past the image's are ignored.
  void note(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, const Color32* pixels);
  // Within [x0, x1) × [y0, y1), a box of texels all known to be opaque, as (x0, y0, x1, y1): the rows
  // without any at either end left out, and what the runs of the rows between have in common. None
  // when that is nothing.
  std::optional<std::array<std::uint32_t, 4>> box_within(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                                          std::uint32_t y1) const;
  // The row's run [first, end), empty when none is known.
  std::pair<std::uint32_t, std::uint32_t> run(std::uint32_t y) const { return y < rows_.size() ? rows_[y] : std::pair{0u, 0u}; }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows_;
};

}  // namespace qv::ui::detail
