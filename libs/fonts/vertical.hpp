#pragma once
// Vertical metrics of a face (advance heights, vertical origins, the em box) and the font answers the
// shaping engine gets for vertical runs. All values are font units at the face's variation location,
// y pointing up, as the shaping engine works.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "fonts/face.hpp"

namespace qv::fonts {

namespace detail {
struct HbFonts;
struct VerticalTables;
}

// A glyph's ink box relative to its origin: the top-left corner (x, y up) and the size, the height
// negative as it reaches down.
struct GlyphExtents {
  std::int32_t x_bearing = 0;
  std::int32_t y_bearing = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const GlyphExtents&, const GlyphExtents&) = default;
};

class VerticalFuncs;

// The vertical metrics of one face. Cheap to make and copy: the tables are read once per face and
// shared. Keeps the face alive.
class VMetrics {
 public:
  explicit VMetrics(FaceRef face);

  const FaceRef& face() const { return keep_; }
  // The advance height: the vertical metrics table's, else ascent plus descent (one em when both are
  // 0).
  double advance_height(std::uint32_t glyph) const;
  // The height of the glyph's vertical origin above the baseline: the vertical-origin table's value
  // when the face has one (its default for glyphs it does not list); else the top of the glyph's ink
  // box plus its top side bearing, or, without a vertical metrics table, the ink box centred in
  // ascent plus descent; a glyph without ink gets the ascent.
  double origin(std::uint32_t glyph) const;
  // The face's em box (see FontFace::em_box).
  EmBox em_box() const;
  // Whether the face has vertical metrics of its own (a vertical-origin or vertical metrics table);
  // without them the answers above are guesses from the horizontal metrics.
  bool has_vertical_metrics() const;

 private:
  friend class VerticalFuncs;
  VMetrics(const FontFace& face, const detail::HbFonts& hb);

  FaceRef keep_;  // null only inside the face's own VerticalFuncs, which the face outlives
  const FontFace* face_ = nullptr;
  const detail::HbFonts* hb_ = nullptr;
  std::shared_ptr<const detail::VerticalTables> tables_;
};

// The answers a vertical run is shaped with: every face has one set, made on first use and shared by
// every thread. Character map lookups and glyph metrics come from the face's own tables; the vertical
// origin is VMetrics::origin.
class VerticalFuncs {
 public:
  // The face's own set; it lives as long as the face.
  static const VerticalFuncs& of(const FontFace& face);

  ~VerticalFuncs();
  VerticalFuncs(const VerticalFuncs&) = delete;
  VerticalFuncs& operator=(const VerticalFuncs&) = delete;

  // The glyph of a character from the character map; none when it is not mapped.
  std::optional<std::uint32_t> nominal_glyph(char32_t c) const;
  // The glyphs of the characters in order, up to the first character without one; gives how many it
  // mapped. `glyphs` must be at least as long as `chars`.
  std::size_t nominal_glyphs(std::span<const char32_t> chars, std::span<std::uint32_t> glyphs) const;
  // The glyph of a character followed by a variation selector: the variation-sequence table's glyph
  // when it names one, the nominal glyph when the table says to use the default, none otherwise (and
  // when the face has no such table).
  std::optional<std::uint32_t> variant_glyph(char32_t c, char32_t selector) const;
  // Horizontal advance; 0 when the face gives no metrics for the glyph.
  std::int32_t advance(std::uint32_t glyph) const;
  // Advance height (positive; the shaping engine receives it negated, as y grows up).
  std::int32_t v_advance(std::uint32_t glyph) const;
  // The ink box; none when the face gives none.
  std::optional<GlyphExtents> extents(std::uint32_t glyph) const;
  // Where the vertical origin lies from the horizontal one: x half the horizontal advance, y
  // VMetrics::origin.
  std::pair<std::int32_t, std::int32_t> origin(std::uint32_t glyph) const;

  const VMetrics& metrics() const { return metrics_; }

 private:
  friend struct detail::FaceAccess;
  VerticalFuncs(const FontFace& face, const detail::HbFonts& hb);

  const FontFace& face_;
  const detail::HbFonts& hb_;  // the face's HarfBuzz fonts; without a horizontal one, answers come from FreeType
  VMetrics metrics_;
};

}  // namespace qv::fonts
