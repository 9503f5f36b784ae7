// Vertical metrics from the face's vertical-origin (VORG), vertical header (vhea) and vertical metrics
// (vmtx) tables, and the vertical answers built on them and on the face's HarfBuzz font.
#include "fonts/vertical.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/detail/face_impl.hpp"

namespace qv::fonts {

namespace detail {

// The vertical tables as read once per face. Counts from the file are checked against the table's
// length before anything is kept, so a damaged table gives fewer entries, never a read past its end.
struct VerticalTables {
  bool has_vorg = false;
  std::int16_t vorg_default = 0;
  std::vector<std::pair<std::uint16_t, std::int16_t>> vorg;  // (glyph, origin y), sorted by glyph
  std::vector<std::uint16_t> advances;                       // one per long vertical metric
  std::vector<std::int16_t> top_bearings;                    // one per glyph the table lists
};

}  // namespace detail

namespace {

using detail::FaceAccess;
using detail::VerticalTables;

// A table of the face as HarfBuzz holds it; the blob is released when the holder goes.
struct Table {
  hb_blob_t* blob;
  ByteReader reader;
  Table(hb_face_t* face, hb_tag_t tag) : blob(hb_face_reference_table(face, tag)) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    if (data) reader = ByteReader(std::string_view(data, length));
  }
  ~Table() { hb_blob_destroy(blob); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

void read_vorg(ByteReader r, VerticalTables& t) {
  const auto major = r.u16be();
  if (!major || *major != 1 || !r.skip(2)) return;
  const auto def = r.i16be();
  const auto count = r.u16be();
  if (!def || !count) return;
  t.has_vorg = true;
  t.vorg_default = *def;
  for (std::uint16_t i = 0; i < *count; ++i) {
    const auto glyph = r.u16be();
    const auto y = r.i16be();
    if (!glyph || !y) break;
    t.vorg.emplace_back(*glyph, *y);
  }
  // The table must list glyphs in order; sorting keeps the search right for one that does not.
  std::stable_sort(t.vorg.begin(), t.vorg.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void read_vmtx(ByteReader vhea, ByteReader vmtx, std::uint32_t glyph_count, VerticalTables& t) {
  if (!vhea.seek(34)) return;
  const auto long_metrics = vhea.u16be();
  if (!long_metrics || *long_metrics == 0) return;
  for (std::uint32_t i = 0; i < *long_metrics && i < glyph_count; ++i) {
    const auto adv = vmtx.u16be();
    const auto tsb = vmtx.i16be();
    if (!adv || !tsb) break;
    t.advances.push_back(*adv);
    t.top_bearings.push_back(*tsb);
  }
  if (t.advances.size() < *long_metrics) return;
  // The remaining glyphs repeat the last advance and list only their top side bearings.
  for (std::uint32_t i = *long_metrics; i < glyph_count; ++i) {
    const auto tsb = vmtx.i16be();
    if (!tsb) break;
    t.top_bearings.push_back(*tsb);
  }
}

std::shared_ptr<const VerticalTables> read_tables(const detail::HbFonts& hb) {
  auto t = std::make_shared<VerticalTables>();
  if (!hb.horizontal) return t;
  hb_face_t* face = hb_font_get_face(hb.horizontal);
  const std::uint32_t glyph_count = hb_face_get_glyph_count(face);
  {
    const Table vorg(face, HB_TAG('V', 'O', 'R', 'G'));
    read_vorg(vorg.reader, *t);
  }
  const Table vhea(face, HB_TAG('v', 'h', 'e', 'a'));
  const Table vmtx(face, HB_TAG('v', 'm', 't', 'x'));
  read_vmtx(vhea.reader, vmtx.reader, glyph_count, *t);
  return t;
}

std::optional<GlyphExtents> hb_extents(const detail::HbFonts& hb, std::uint32_t glyph) {
  hb_glyph_extents_t e{};
  if (!hb.horizontal || !hb_font_get_glyph_extents(hb.horizontal, glyph, &e)) return std::nullopt;
  return GlyphExtents{e.x_bearing, e.y_bearing, e.width, e.height};
}

}  // namespace

// ---- VMetrics ---------------------------------------------------------------------------------------

VMetrics::VMetrics(FaceRef face) : VMetrics(VerticalFuncs::of(*face).metrics()) { keep_ = std::move(face); }

VMetrics::VMetrics(const FontFace& face, const detail::HbFonts& hb)
    : face_(&face), hb_(&hb), tables_(read_tables(hb)) {}

double VMetrics::advance_height(std::uint32_t glyph) const {
  const auto& adv = tables_->advances;
  if (!adv.empty()) return adv[std::min<std::size_t>(glyph, adv.size() - 1)];
  const double h = face_->ascent() + face_->descent();
  return h > 0 ? h : face_->units_per_em();
}

double VMetrics::origin(std::uint32_t glyph) const {
  const VerticalTables& t = *tables_;
  if (t.has_vorg) {
    const auto it = std::lower_bound(t.vorg.begin(), t.vorg.end(), glyph,
                                     [](const auto& e, std::uint32_t g) { return e.first < g; });
    return it != t.vorg.end() && it->first == glyph ? it->second : t.vorg_default;
  }
  const auto ext = hb_extents(*hb_, glyph);
  if (!ext || (ext->width == 0 && ext->height == 0)) return face_->ascent();
  if (glyph < t.top_bearings.size()) return double(ext->y_bearing) + t.top_bearings[glyph];
  // No vertical metrics: the ink box centred in the line's ascent plus descent.
  const double room = face_->ascent() + face_->descent();
  return double(ext->y_bearing) + (room + double(ext->height)) / 2;
}

EmBox VMetrics::em_box() const { return face_->em_box(); }

bool VMetrics::has_vertical_metrics() const { return tables_->has_vorg || !tables_->advances.empty(); }

// ---- VerticalFuncs ----------------------------------------------------------------------------------

VerticalFuncs::VerticalFuncs(const FontFace& face, const detail::HbFonts& hb)
    : face_(face), hb_(hb), metrics_(face, hb) {}

VerticalFuncs::~VerticalFuncs() = default;

const VerticalFuncs& VerticalFuncs::of(const FontFace& face) { return FaceAccess::vertical(face); }

std::optional<std::uint32_t> VerticalFuncs::nominal_glyph(char32_t c) const {
  if (!hb_.horizontal) {
    const std::uint32_t g = face_.glyph_for(c);
    return g ? std::optional(g) : std::nullopt;
  }
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(hb_.horizontal, c, &g)) return std::nullopt;
  return g;
}

std::size_t VerticalFuncs::nominal_glyphs(std::span<const char32_t> chars, std::span<std::uint32_t> glyphs) const {
  const std::size_t n = std::min(chars.size(), glyphs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto g = nominal_glyph(chars[i]);
    if (!g) return i;
    glyphs[i] = *g;
  }
  return n;
}

std::optional<std::uint32_t> VerticalFuncs::variant_glyph(char32_t c, char32_t selector) const {
  hb_codepoint_t g = 0;
  if (!hb_.horizontal || !hb_font_get_variation_glyph(hb_.horizontal, c, selector, &g)) return std::nullopt;
  return g;
}

std::int32_t VerticalFuncs::advance(std::uint32_t glyph) const {
  if (!hb_.horizontal) return glyph < face_.glyph_count() ? std::int32_t(face_.advance(glyph)) : 0;
  return hb_font_get_glyph_h_advance(hb_.horizontal, glyph);
}

std::int32_t VerticalFuncs::v_advance(std::uint32_t glyph) const {
  return std::int32_t(metrics_.advance_height(glyph));
}

std::optional<GlyphExtents> VerticalFuncs::extents(std::uint32_t glyph) const { return hb_extents(hb_, glyph); }

std::pair<std::int32_t, std::int32_t> VerticalFuncs::origin(std::uint32_t glyph) const {
  return {advance(glyph) / 2, std::int32_t(metrics_.origin(glyph))};
}

}  // namespace qv::fonts
