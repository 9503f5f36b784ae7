// The pair kerning of a plan outside HarfBuzz (see pair_kerning.hpp), read from the face's GPOS table.
//
// Findings about HarfBuzz 6 that this relies on:
// - GPOS lookups are applied one after another over the whole buffer, in lookup order. A pair lookup
//   goes glyph by glyph; at each glyph it tries its subtables in order until one applies: one whose
//   coverage holds the glyph and that has an entry for the glyph after it (format 1: the pair is
//   listed; format 2: both classes lie below the class counts). Without a second value it goes on at
//   the second glyph, so every adjacent pair is tried once.
// - An applied pair adds its first value to the first glyph's x advance (the font's scale is its units
//   per em, so values are in font units as they stand) and, when a value moved anything, marks the
//   two glyphs unsafe to break between; the flags are then made the same over each cluster, and a
//   glyph unsafe to break is not safe for a tatweel.
// - Values of different lookups add up, and flags join; only the finishing of mark and cursive
//   attachments reads advances, and an attachment starts only at a glyph its mark (first) or cursive
//   coverage holds.
// - Glyphs a lookup skips for its flags are marks only when the flags ask to ignore nothing but marks.
// - hb_ot_shape_plan_collect_lookups gives the GPOS lookups a plan applies; a feature turned off by
//   the caller's feature list is not in the plan.
#include "fonts/detail/pair_kerning.hpp"

#include <hb-ot.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/detail/hb_handles.hpp"

namespace qv::fonts::detail {
namespace {

constexpr hb_tag_t kKern = HB_TAG('k', 'e', 'r', 'n');
constexpr std::uint16_t kIgnoreMarks = 0x0008;
constexpr std::uint16_t kExtension = 9;
// A plan's tables by glyph are made only up to this many entries (a face of 65,000 glyphs with
// twenty kerning subtables takes some 8 MB).
constexpr std::size_t kMostEntries = std::size_t{1} << 22;

struct PlanRelease {
  void operator()(hb_shape_plan_t* p) const { hb_shape_plan_destroy(p); }
};

// The GPOS table read at absolute offsets (TableBytes).
class Gpos : public TableBytes {
 public:
  using TableBytes::TableBytes;

  // Lookup `index`: its type, flags and subtables (extensions followed, every one of the same type).
  struct LookupInfo {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::vector<std::size_t> subtables;
  };
  std::optional<LookupInfo> lookup(unsigned index) const {
    const auto list_off = u16(8);
    if (!list_off) return std::nullopt;
    const std::size_t list = *list_off;
    const auto count = u16(list);
    if (!count || index >= *count) return std::nullopt;
    const auto off = u16(list + 2 + 2 * std::size_t(index));
    if (!off) return std::nullopt;
    const std::size_t at = list + *off;
    const auto type = u16(at), flags = u16(at + 2), subs = u16(at + 4);
    if (!type || !flags || !subs) return std::nullopt;
    LookupInfo info{*type, *flags, {}};
    for (std::size_t i = 0; i < *subs; ++i) {
      const auto s = u16(at + 6 + 2 * i);
      if (!s) return std::nullopt;
      std::size_t sub = at + *s;
      if (*type == kExtension) {
        const auto format = u16(sub), inner = u16(sub + 2);
        const auto ext = u32(sub + 4);
        if (format != 1 || !inner || !ext || *inner == kExtension) return std::nullopt;
        if (i > 0 && info.type != *inner) return std::nullopt;
        info.type = *inner;
        sub += *ext;
      }
      info.subtables.push_back(sub);
    }
    return info;
  }

  std::optional<unsigned> lookup_count() const {
    const auto list_off = u16(8);
    if (!list_off) return std::nullopt;
    return u16(*list_off);
  }

  // The coverage at `at`, by glyph: index + 1, 0 where not covered.
  bool coverage(std::size_t at, std::vector<std::uint16_t>& out) const {
    const auto format = u16(at), count = u16(at + 2);
    if (!format || !count) return false;
    // HarfBuzz searches a coverage by halves: one out of order is not taken.
    std::uint32_t next = 0;  // the least glyph the next entry may name
    if (*format == 1) {
      for (std::size_t i = 0; i < *count; ++i) {
        const auto g = u16(at + 4 + 2 * i);
        if (!g || *g < next || i + 1 >= 0xFFFF) return false;
        next = *g + 1u;
        if (*g < out.size()) out[*g] = std::uint16_t(i + 1);
      }
      return true;
    }
    if (*format != 2) return false;
    for (std::size_t i = 0; i < *count; ++i) {
      const std::size_t r = at + 4 + 6 * i;
      const auto first = u16(r), last = u16(r + 2), start = u16(r + 4);
      if (!first || !last || !start || *first < next || *last < *first) return false;
      if (std::size_t(*start) + (*last - *first) + 1 >= 0xFFFF) return false;
      next = *last + 1u;
      for (std::uint32_t g = *first; g <= *last && g < out.size(); ++g)
        out[g] = std::uint16_t(std::size_t(*start) + (g - *first) + 1);
    }
    return true;
  }

  // The class definition at `at` (0 for none), by glyph.
  bool classes(std::size_t at, std::vector<std::uint16_t>& out) const {
    if (at == 0) return true;
    const auto format = u16(at);
    if (format == 1) {
      const auto start = u16(at + 2), count = u16(at + 4);
      if (!start || !count) return false;
      for (std::size_t i = 0; i < *count; ++i) {
        const auto k = u16(at + 6 + 2 * i);
        if (!k) return false;
        if (*start + i < out.size()) out[*start + i] = *k;
      }
      return true;
    }
    if (format != 2) return false;
    const auto ranges = u16(at + 2);
    if (!ranges) return false;
    std::uint32_t next = 0;  // ranges out of order, searched by halves, are not taken
    for (std::size_t i = 0; i < *ranges; ++i) {
      const std::size_t r = at + 4 + 6 * i;
      const auto first = u16(r), last = u16(r + 2), k = u16(r + 4);
      if (!first || !last || !k || *first < next || *last < *first) return false;
      next = *last + 1u;
      for (std::uint32_t g = *first; g <= *last && g < out.size(); ++g) out[g] = *k;
    }
    return true;
  }

};

std::vector<unsigned> lookups_of(hb_shape_plan_t* plan, hb_tag_t table) {
  const Set set(hb_set_create());
  hb_ot_shape_plan_collect_lookups(plan, table, set.get());
  std::vector<unsigned> out;
  for (hb_codepoint_t i = HB_SET_VALUE_INVALID; hb_set_next(set.get(), &i);) out.push_back(i);
  return out;
}

}  // namespace

std::shared_ptr<const PairKerning> PairKerning::of(hb_font_t* font, hb_script_t script, hb_language_t language,
                                                   std::span<const hb_feature_t> features) {
  if (!font) return nullptr;
  for (const hb_feature_t& f : features)
    if (f.tag == kKern || f.start != HB_FEATURE_GLOBAL_START || f.end != HB_FEATURE_GLOBAL_END) return nullptr;
  unsigned coords = 0;
  hb_font_get_var_coords_normalized(font, &coords);
  if (coords != 0) return nullptr;
  hb_face_t* face = hb_font_get_face(font);

  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = HB_DIRECTION_LTR;
  props.script = script;
  props.language = language;
  std::vector<hb_feature_t> off(features.begin(), features.end());
  off.push_back({kKern, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  const std::unique_ptr<hb_shape_plan_t, PlanRelease> with(
      hb_shape_plan_create_cached(face, &props, features.data(), unsigned(features.size()), nullptr));
  const std::unique_ptr<hb_shape_plan_t, PlanRelease> without(
      hb_shape_plan_create_cached(face, &props, off.data(), unsigned(off.size()), nullptr));
  if (std::string_view(hb_shape_plan_get_shaper(with.get())) != "ot" ||
      std::string_view(hb_shape_plan_get_shaper(without.get())) != "ot")
    return nullptr;
  if (lookups_of(with.get(), HB_OT_TAG_GSUB) != lookups_of(without.get(), HB_OT_TAG_GSUB)) return nullptr;
  const std::vector<unsigned> all = lookups_of(with.get(), HB_OT_TAG_GPOS);
  const std::vector<unsigned> rest = lookups_of(without.get(), HB_OT_TAG_GPOS);
  if (!std::includes(all.begin(), all.end(), rest.begin(), rest.end())) return nullptr;
  std::vector<unsigned> added;
  std::set_difference(all.begin(), all.end(), rest.begin(), rest.end(), std::back_inserter(added));
  if (added.empty()) return nullptr;

  const Blob blob(hb_face_reference_table(face, HB_OT_TAG_GPOS));
  const std::span<const std::uint8_t> bytes = bytes_of(blob.get());
  if (bytes.empty()) return nullptr;
  const Gpos gpos(bytes);

  auto out = std::make_shared<PairKerning>();
  out->glyph_count_ = hb_face_get_glyph_count(face);
  const std::size_t n = out->glyph_count_;
  if (n == 0 || n > 0x10000) return nullptr;
  out->refused_.assign(n, false);
  // Marks, which a lookup skipping marks would pass over.
  for (std::uint32_t g = 0; g < n; ++g)
    if (hb_ot_layout_get_glyph_class(face, g) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) out->refused_[g] = true;
  // Where any attachment of the table starts.
  const auto count = gpos.lookup_count();
  if (!count) return nullptr;
  std::vector<std::uint16_t> covered(n);
  // Each subtable read costs a pass over the glyphs: a table of many, or of subtables named many
  // times over, is not taken rather than read for long.
  std::size_t work = 0;
  for (unsigned i = 0; i < *count; ++i) {
    const auto info = gpos.lookup(i);
    if (!info) return nullptr;
    work += 1 + info->subtables.size();
    if (work > kMostEntries) return nullptr;
    if (info->type < 3 || info->type > 6) continue;
    for (const std::size_t sub : info->subtables) {
      const auto cov = gpos.u16(sub + 2);
      if (!cov) return nullptr;
      work += n + gpos.u16(sub + *cov + 2).value_or(0);
      if (work > kMostEntries) return nullptr;
      std::fill(covered.begin(), covered.end(), std::uint16_t{0});
      if (!gpos.coverage(sub + *cov, covered)) return nullptr;
      for (std::size_t g = 0; g < n; ++g)
        if (covered[g]) out->refused_[g] = true;
    }
  }

  std::size_t entries = 0;
  for (const unsigned index : added) {
    const auto info = gpos.lookup(index);
    if (!info) return nullptr;
    if (info->type != 2) {
      // Not a pair lookup: it may stand only where it never starts.
      const Set input(hb_set_create());
      hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GPOS, index, nullptr, input.get(), nullptr, nullptr);
      for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(input.get(), &g);)
        if (g < n) out->refused_[g] = true;
      continue;
    }
    if ((info->flags & ~kIgnoreMarks) != 0) return nullptr;
    Lookup lookup;
    for (const std::size_t sub : info->subtables) {
      const auto format = gpos.u16(sub), cov = gpos.u16(sub + 2), vf1 = gpos.u16(sub + 4), vf2 = gpos.u16(sub + 6);
      if (!format || !cov || !vf1 || !vf2) return nullptr;
      entries += 3 * n + gpos.u16(sub + *cov + 2).value_or(0);
      if (entries > kMostEntries) return nullptr;
      if ((*vf1 != 0 && *vf1 != 4) || *vf2 != 0) return nullptr;
      const std::size_t len1 = *vf1 == 4 ? 1 : 0;
      Subtable s;
      s.format = *format;
      s.coverage.assign(n, 0);
      if (!gpos.coverage(sub + *cov, s.coverage)) return nullptr;
      if (*format == 1) {
        const auto sets = gpos.u16(sub + 8);
        if (!sets) return nullptr;
        s.pairs.resize(*sets);
        for (std::size_t i = 0; i < *sets; ++i) {
          const auto set_off = gpos.u16(sub + 10 + 2 * i);
          if (!set_off) return nullptr;
          const std::size_t set = sub + *set_off;
          const auto pairs = gpos.u16(set);
          if (!pairs) return nullptr;
          entries += *pairs;
          if (entries > kMostEntries) return nullptr;
          auto& list = s.pairs[i];
          for (std::size_t k = 0; k < *pairs; ++k) {
            const std::size_t rec = set + 2 + (1 + len1) * 2 * k;
            const auto second = gpos.u16(rec);
            const auto value = len1 ? gpos.u16(rec + 2) : std::optional<std::uint16_t>(0);
            if (!second || !value) return nullptr;
            list.emplace_back(*second, std::int16_t(*value));
          }
          // HarfBuzz searches the list by halves: sorted as a font must have it, the first of equal
          // entries is not promised either way, so a list out of order is not taken.
          if (!std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; }))
            return nullptr;
          if (std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) !=
              list.end())
            return nullptr;
        }
        // A coverage index past the listed sets: HarfBuzz reads an empty set there.
      } else if (*format == 2) {
        const auto cd1 = gpos.u16(sub + 8), cd2 = gpos.u16(sub + 10), c1 = gpos.u16(sub + 12), c2 = gpos.u16(sub + 14);
        if (!cd1 || !cd2 || !c1 || !c2) return nullptr;
        s.class1.assign(n, 0);
        s.class2.assign(n, 0);
        if (!gpos.classes(*cd1 ? sub + *cd1 : 0, s.class1) || !gpos.classes(*cd2 ? sub + *cd2 : 0, s.class2))
          return nullptr;
        s.class1_count = *c1;
        s.class2_count = *c2;
        entries += std::size_t(*c1) * *c2;
        if (entries > kMostEntries) return nullptr;
        s.values.resize(std::size_t(*c1) * *c2);
        for (std::size_t k = 0; k < s.values.size(); ++k) {
          const auto value = len1 ? gpos.u16(sub + 16 + 2 * k) : std::optional<std::uint16_t>(0);
          if (!value) return nullptr;
          s.values[k] = std::int16_t(*value);
        }
      } else {
        return nullptr;
      }
      lookup.subtables.push_back(std::move(s));
    }
    if (lookup.subtables.size() >= Lookup::kNone) return nullptr;
    entries += n;
    if (entries > kMostEntries) return nullptr;
    lookup.first.assign(n, Lookup::kNone);
    for (std::size_t k = lookup.subtables.size(); k-- > 0;) {
      const std::vector<std::uint16_t>& holds = lookup.subtables[k].coverage;
      for (std::size_t g = 0; g < n; ++g)
        if (holds[g] != 0) lookup.first[g] = static_cast<std::uint16_t>(k);
    }
    out->lookups_.push_back(std::move(lookup));
  }
  if (out->lookups_.empty()) return nullptr;
  return out;
}

bool PairKerning::takes(std::span<const ShapedGlyph> glyphs) const {
  for (const ShapedGlyph& g : glyphs)
    if (g.glyph_id >= glyph_count_ || refused_[g.glyph_id]) return false;
  return true;
}

bool PairKerning::value_of(const Lookup& lookup, std::uint32_t a, std::uint32_t b, std::int16_t& value) {
  // The subtables before the first that covers `a` do not apply to it.
  for (std::size_t k = lookup.first[a]; k < lookup.subtables.size(); ++k) {
    const Subtable& s = lookup.subtables[k];
    const std::uint16_t index = s.coverage[a];
    if (index == 0) continue;
    if (s.format == 1) {
      if (std::size_t(index - 1) >= s.pairs.size()) continue;
      const auto& list = s.pairs[index - 1];
      const auto it = std::lower_bound(list.begin(), list.end(), b,
                                       [](const std::pair<std::uint16_t, std::int16_t>& p, std::uint32_t g) { return p.first < g; });
      if (it == list.end() || it->first != b) continue;
      value = it->second;
      return true;
    }
    const std::uint16_t k1 = s.class1[a], k2 = s.class2[b];
    if (k1 >= s.class1_count || k2 >= s.class2_count) continue;
    value = s.values[std::size_t(k1) * s.class2_count + k2];
    return true;
  }
  return false;
}

void PairKerning::apply(std::span<ShapedGlyph> glyphs) const {
  const std::size_t n = glyphs.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t a = glyphs[i].glyph_id, b = glyphs[i + 1].glyph_id;
    if (a >= glyph_count_ || b >= glyph_count_) continue;
    bool moved = false;
    for (const Lookup& lookup : lookups_) {
      std::int16_t value = 0;
      if (!value_of(lookup, a, b, value) || value == 0) continue;
      glyphs[i].x_advance += value;
      moved = true;
    }
    // Unsafe to break between the two: the second glyph's cluster, when it is not the first's.
    if (!moved || glyphs[i + 1].cluster == glyphs[i].cluster) continue;
    const std::size_t cluster = glyphs[i + 1].cluster;
    for (std::size_t k = i + 1; k < n && glyphs[k].cluster == cluster; ++k) {
      glyphs[k].unsafe_to_break = true;
      glyphs[k].safe_to_insert_tatweel = false;
    }
  }
}

}  // namespace qv::fonts::detail
