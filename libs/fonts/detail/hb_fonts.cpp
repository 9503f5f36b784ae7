// The HarfBuzz fonts of a face: the horizontal one, read straight from the face's bytes, and the
// vertical sub-font whose answers come from the face's VerticalFuncs.
//
// Findings about HarfBuzz that this relies on:
// - A font made immutable may be shaped with from any number of threads at once; its tables and shape
//   plans are loaded lazily with atomic operations.
// - hb_font_create gives a font with HarfBuzz's own OpenType functions and a scale of units per em, so
//   every position it reports is in font units.
// - A sub-font forwards every function it does not set to its parent, and inherits the parent's
//   scale and variation coordinates when it is made.
// - A blob made in READONLY mode without a destroy callback reads the bytes where they lie; the face
//   owns those bytes and outlives its fonts.
#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <vector>

#include "fonts/detail/face_impl.hpp"
#include "fonts/vertical.hpp"

namespace qv::fonts::detail {
namespace {

const VerticalFuncs& funcs_of(void* data) { return *static_cast<const VerticalFuncs*>(data); }

hb_bool_t nominal_glyph(hb_font_t*, void* data, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
  const auto g = funcs_of(data).nominal_glyph(unicode);
  if (!g) return false;
  *glyph = *g;
  return true;
}

// The batch form answers like the single one and stops at the first character without a glyph.
unsigned nominal_glyphs(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* first_unicode,
                        unsigned unicode_stride, hb_codepoint_t* first_glyph, unsigned glyph_stride, void*) {
  const VerticalFuncs& f = funcs_of(data);
  for (unsigned i = 0; i < count; ++i) {
    const auto g = f.nominal_glyph(*first_unicode);
    if (!g) return i;
    *first_glyph = *g;
    first_unicode = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(first_unicode) + unicode_stride);
    first_glyph = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(first_glyph) + glyph_stride);
  }
  return count;
}

hb_bool_t variation_glyph(hb_font_t*, void* data, hb_codepoint_t unicode, hb_codepoint_t selector,
                          hb_codepoint_t* glyph, void*) {
  const auto g = funcs_of(data).variant_glyph(unicode, selector);
  if (!g) return false;
  *glyph = *g;
  return true;
}

hb_position_t h_advance(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
  return funcs_of(data).advance(glyph);
}

void h_advances(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* first_glyph, unsigned glyph_stride,
                hb_position_t* first_advance, unsigned advance_stride, void*) {
  const VerticalFuncs& f = funcs_of(data);
  for (unsigned i = 0; i < count; ++i) {
    *first_advance = f.advance(*first_glyph);
    first_glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(first_glyph) + glyph_stride);
    first_advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(first_advance) + advance_stride);
  }
}

// HarfBuzz's y grows up, so a vertical advance down the line is negative.
hb_position_t v_advance(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
  return -funcs_of(data).v_advance(glyph);
}

void v_advances(hb_font_t*, void* data, unsigned count, const hb_codepoint_t* first_glyph, unsigned glyph_stride,
                hb_position_t* first_advance, unsigned advance_stride, void*) {
  const VerticalFuncs& f = funcs_of(data);
  for (unsigned i = 0; i < count; ++i) {
    *first_advance = -f.v_advance(*first_glyph);
    first_glyph = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(first_glyph) + glyph_stride);
    first_advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(first_advance) + advance_stride);
  }
}

hb_bool_t v_origin(hb_font_t*, void* data, hb_codepoint_t glyph, hb_position_t* x, hb_position_t* y, void*) {
  const auto [ox, oy] = funcs_of(data).origin(glyph);
  *x = ox;
  *y = oy;
  return true;
}

hb_bool_t extents(hb_font_t*, void* data, hb_codepoint_t glyph, hb_glyph_extents_t* out, void*) {
  const auto e = funcs_of(data).extents(glyph);
  if (!e) return false;
  *out = {e->x_bearing, e->y_bearing, e->width, e->height};
  return true;
}

// One table of functions for every face, made once and never changed.
hb_font_funcs_t* vertical_funcs() {
  static hb_font_funcs_t* const funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(f, nominal_glyph, nullptr, nullptr);
    hb_font_funcs_set_nominal_glyphs_func(f, nominal_glyphs, nullptr, nullptr);
    hb_font_funcs_set_variation_glyph_func(f, variation_glyph, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advance_func(f, h_advance, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advances_func(f, h_advances, nullptr, nullptr);
    hb_font_funcs_set_glyph_v_advance_func(f, v_advance, nullptr, nullptr);
    hb_font_funcs_set_glyph_v_advances_func(f, v_advances, nullptr, nullptr);
    hb_font_funcs_set_glyph_v_origin_func(f, v_origin, nullptr, nullptr);
    hb_font_funcs_set_glyph_extents_func(f, extents, nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

HbFonts::~HbFonts() {
  hb_font_destroy(vertical);
  hb_font_destroy(horizontal);
}

const HbFonts& FaceAccess::hb(const FontFace& face) {
  FontFace::Impl& f = data(face);
  std::call_once(f.hb_once, [&face, &f] {
    static std::atomic<std::uint64_t> next_serial{1};
    f.hb.serial = next_serial.fetch_add(1, std::memory_order_relaxed);
    const auto bytes = f.file.data();
    if (!bytes.empty() && bytes.size() <= 0x7FFFFFFF) {
      hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      hb_face_t* hface = hb_face_create(blob, f.index);
      hb_blob_destroy(blob);
      // HarfBuzz reports a face it cannot read as one without glyphs; such a face is shaped from its
      // character map instead.
      if (hb_face_get_glyph_count(hface) > 0) {
        hb_font_t* font = hb_font_create(hface);
        std::vector<hb_variation_t> vars;
        for (const VariationCoord& c : f.coords) vars.push_back({hb_tag_t(c.tag), c.value});
        if (!vars.empty()) hb_font_set_variations(font, vars.data(), unsigned(vars.size()));
        hb_font_make_immutable(font);
        f.hb.horizontal = font;
      }
      hb_face_destroy(hface);
    }
    f.vertical.reset(new VerticalFuncs(face, f.hb));
    if (f.hb.horizontal) {
      hb_font_t* sub = hb_font_create_sub_font(f.hb.horizontal);
      hb_font_set_funcs(sub, vertical_funcs(), f.vertical.get(), nullptr);
      hb_font_make_immutable(sub);
      f.hb.vertical = sub;
    }
  });
  return f.hb;
}

const VerticalFuncs& FaceAccess::vertical(const FontFace& face) {
  hb(face);
  return *data(face).vertical;
}

}  // namespace qv::fonts::detail
