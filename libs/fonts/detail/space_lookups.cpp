// The test whether a face's layout can act across a space, on HarfBuzz (the glyphs each lookup
// collects) and on a reading of its own of what HarfBuzz does not report: lookup flags, the classes
// of class-based rules, the lookups that rules call, the features' lookups and the legacy kern table.
// Every read of a table is counted against a budget proportional to its size, so a table whose
// offsets point many times at the same bytes costs no more than a few passes over it.
//
// Findings about HarfBuzz 6 that this relies on:
// - hb_ot_layout_lookup_collect_glyphs collects, for class-based context rules and class-based pair
//   kerning, only the glyphs a class definition names; class 0 (every glyph it does not name) is never
//   collected, although a rule may ask for it.
// - A glyph is skipped while a lookup matches when its glyph properties meet the lookup's flags: with
//   classes from GDEF when it has them, else synthesised from Unicode (the space is a base glyph), and
//   an unclassified glyph is never skipped.
// - The "rand" feature draws from a seed kept in the buffer, which every random pick moves on.
// - AAT tables (morx, mort, kerx, trak) take the place of GSUB, GPOS and kern when present.
// - Besides the features a caller gives, HarfBuzz 6 switches on by itself, for a left-to-right
//   horizontal run of a script its default shaper sets: rvrn, ltra, ltrm, abvm, blwm, ccmp, locl, mark,
//   mkmk, rlig, calt, clig, curs, dist, kern, liga, rclt, rand and trak, and frac, numr and dnom around
//   a fraction slash (which a word-by-word text never holds).
#include "fonts/detail/space_lookups.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/bytes.hpp"
#include "fonts/detail/hb_handles.hpp"

namespace qv::fonts::detail {
namespace {

// A layout table read at absolute offsets (TableBytes), with its class definitions.
class Table : public TableBytes {
 public:
  using TableBytes::TableBytes;

  // The table an offset field at `at` points to, counted from `base`; none when the field cannot be
  // read or the offset is null.
  std::optional<std::size_t> offset16(std::size_t base, std::size_t at) const {
    const auto off = u16(at);
    if (!off || *off == 0) return std::nullopt;
    return base + *off;
  }

  // The class the class definition at `at` gives the glyph (0 when it names it not). A null
  // definition (at 0) classes every glyph 0. Kept per definition: many subtables share one.
  std::optional<std::uint16_t> class_of(std::size_t at, std::uint32_t glyph) {
    if (at == 0) return 0;
    if (const auto it = classes_.find(at); it != classes_.end()) return it->second;
    const std::optional<std::uint16_t> found = read_class(at, glyph);
    classes_.emplace(at, found);
    return found;
  }

 private:
  std::optional<std::uint16_t> read_class(std::size_t at, std::uint32_t glyph) const {
    const auto format = u16(at);
    if (format == 1) {
      const auto start = u16(at + 2), count = u16(at + 4);
      if (!start || !count) return std::nullopt;
      if (glyph < *start || glyph - *start >= *count) return 0;
      return u16(at + 6 + 2 * std::size_t(glyph - *start));
    }
    if (format == 2) {
      const auto ranges = u16(at + 2);
      if (!ranges) return std::nullopt;
      for (std::size_t i = 0; i < *ranges; ++i) {
        const std::size_t r = at + 4 + 6 * i;
        const auto first = u16(r), last = u16(r + 2), klass = u16(r + 4);
        if (!first || !last || !klass) return std::nullopt;
        if (glyph >= *first && glyph <= *last) return *klass;
      }
      return 0;
    }
    return std::nullopt;
  }

  std::unordered_map<std::size_t, std::optional<std::uint16_t>> classes_;  // one glyph's classes
};

constexpr std::uint16_t kIgnoreBaseGlyphs = 0x0002;

// What one lookup's subtables say: whether they may act across the space through their flags or
// classes, and the lookups their rules call.
struct LookupReach {
  bool reaches = false;
  // Pair kerning only (GPOS type 2), which kerns a glyph against the space or the space against one
  // (see SpaceReach): allowed, unless the lookup also reaches the space otherwise.
  bool kerns = false;
  bool pairs_only = true;  // every subtable is pair kerning
  std::vector<std::uint16_t> calls;
};

// The reading of one table's subtables for the space glyph. Each subtable is read once however many
// lookups point to it.
class Subtables {
 public:
  Subtables(Table& table, bool gpos, std::uint32_t space) : t_(table), gpos_(gpos), space_(space) {}

  // Adds what the subtable at `at` (of the lookup type given, extensions already followed) says to
  // `into`; false when it cannot be read.
  bool read(std::uint16_t type, std::size_t at, LookupReach& into) {
    auto [it, fresh] = read_.try_emplace(at);
    if (fresh) it->second = read_fresh(type, at);
    if (!it->second) return false;
    into.reaches = into.reaches || it->second->reaches;
    into.kerns = into.kerns || it->second->kerns;
    into.pairs_only = into.pairs_only && it->second->pairs_only;
    into.calls.insert(into.calls.end(), it->second->calls.begin(), it->second->calls.end());
    return true;
  }

 private:
  std::optional<LookupReach> read_fresh(std::uint16_t type, std::size_t at) {
    const auto format = t_.u16(at);
    if (!format) return std::nullopt;
    const bool context = gpos_ ? type == 7 : type == 5;
    const bool chained = gpos_ ? type == 8 : type == 6;
    LookupReach out;
    out.pairs_only = gpos_ && type == 2;
    bool ok = true;
    if (context || chained) {
      if (*format == 1 || *format == 2) ok = rule_sets(at, *format, chained, out);
      else if (*format == 3) ok = coverage_rule(at, chained, out);
      else ok = false;
    } else if (gpos_ && type == 2) {
      ok = pairs(at, *format, out);
    }
    if (!ok) return std::nullopt;
    return out;
  }

  // The lookups a list of `count` call records at `at` names.
  bool calls(std::size_t at, std::size_t count, LookupReach& out) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto lookup = t_.u16(at + 4 * i + 2);
      if (!lookup) return false;
      out.calls.push_back(*lookup);
    }
    return true;
  }

  // Formats 1 and 2 of (chained) context: rule sets by first glyph or class, each a list of rules.
  // Only format 2 (classes) can ask for the space without HarfBuzz collecting it.
  bool rule_sets(std::size_t at, std::uint16_t format, bool chained, LookupReach& out) {
    std::optional<std::uint16_t> back = 0, input = 0, ahead = 0;
    std::size_t list = at + 4;
    if (format == 2 && chained) {
      back = t_.class_of(class_def(at, 4), space_);
      input = t_.class_of(class_def(at, 6), space_);
      ahead = t_.class_of(class_def(at, 8), space_);
      list = at + 10;
    } else if (format == 2) {
      input = t_.class_of(class_def(at, 4), space_);
      list = at + 6;
    }
    if (!back || !input || !ahead) return false;
    const bool classes = format == 2;
    const auto sets = t_.u16(list);
    if (!sets) return false;
    for (std::size_t i = 0; i < *sets; ++i) {
      const auto set_field = t_.u16(list + 2 + 2 * i);
      if (!set_field) return false;
      if (*set_field == 0) continue;
      const std::size_t set = at + *set_field;
      const auto rules = t_.u16(set);
      if (!rules) return false;
      for (std::size_t r = 0; r < *rules; ++r) {
        const auto rule_field = t_.u16(set + 2 + 2 * r);
        if (!rule_field) return false;
        std::size_t p = set + *rule_field;
        if (chained) {
          const auto backs = t_.u16(p);
          if (!backs || !note_class(classes, p + 2, *backs, *back, out)) return false;
          p += 2 + 2 * std::size_t(*backs);
          const auto inputs = t_.u16(p);
          const std::size_t rest = inputs && *inputs > 0 ? *inputs - 1u : 0u;
          if (!inputs || !note_class(classes, p + 2, rest, *input, out)) return false;
          p += 2 + 2 * rest;
          const auto aheads = t_.u16(p);
          if (!aheads || !note_class(classes, p + 2, *aheads, *ahead, out)) return false;
          p += 2 + 2 * std::size_t(*aheads);
          const auto records = t_.u16(p);
          if (!records || !calls(p + 2, *records, out)) return false;
        } else {
          const auto glyphs = t_.u16(p), records = t_.u16(p + 2);
          const std::size_t rest = glyphs && *glyphs > 0 ? *glyphs - 1u : 0u;
          if (!glyphs || !records || !note_class(classes, p + 4, rest, *input, out)) return false;
          if (!calls(p + 4 + 2 * rest, *records, out)) return false;
        }
      }
    }
    return true;
  }

  // Format 3 of (chained) context: coverage tables in place of glyphs, which HarfBuzz collects.
  bool coverage_rule(std::size_t at, bool chained, LookupReach& out) {
    if (!chained) {
      const auto glyphs = t_.u16(at + 2), records = t_.u16(at + 4);
      return glyphs && records && calls(at + 6 + 2 * std::size_t(*glyphs), *records, out);
    }
    std::size_t p = at + 2;
    for (int part = 0; part < 3; ++part) {  // backtrack, input, lookahead
      const auto count = t_.u16(p);
      if (!count) return false;
      p += 2 + 2 * std::size_t(*count);
    }
    const auto records = t_.u16(p);
    return records && calls(p + 2, *records, out);
  }

  // For a class-based rule, marks `out` as reaching when the class list of `count` at `at` holds the
  // space's class.
  bool note_class(bool classes, std::size_t at, std::size_t count, std::uint16_t klass, LookupReach& out) {
    if (!classes) return true;
    for (std::size_t i = 0; i < count; ++i) {
      const auto c = t_.u16(at + 2 * i);
      if (!c) return false;
      if (*c == klass) out.reaches = true;
    }
    return true;
  }

  // Pair kerning. HarfBuzz moves past the second glyph of a pair whose second value is not empty, so
  // that it starts no pair itself: a space taken so would leave the next word's first glyph unkerned
  // against it, which the word shaped alone does kern; such a subtable reaches the space. Otherwise a
  // class-based subtable kerns against the space when a record against the space's class is not
  // empty (values and device offsets zero); a glyph-based one names the space, which HarfBuzz
  // collects.
  bool pairs(std::size_t at, std::uint16_t format, LookupReach& out) {
    const auto format1 = t_.u16(at + 4), format2 = t_.u16(at + 6);
    if (!format1 || !format2) return false;
    const std::size_t size1 = std::size_t(std::popcount(unsigned(*format1 & 0xFF)));
    const std::size_t size2 = std::size_t(std::popcount(unsigned(*format2 & 0xFF)));
    if (format == 1) {
      if (size2 == 0) return true;
      const auto sets = t_.u16(at + 8);
      if (!sets) return false;
      for (std::size_t i = 0; i < *sets; ++i) {
        const auto set = t_.offset16(at, at + 10 + 2 * i);
        if (!set) return false;
        const auto count = t_.u16(*set);
        if (!count) return false;
        for (std::size_t r = 0; r < *count; ++r) {
          const auto second = t_.u16(*set + 2 + r * (2 + 2 * (size1 + size2)));
          if (!second) return false;
          if (*second == space_) out.reaches = true;
        }
      }
      return true;
    }
    if (format != 2) return false;
    if (size2 != 0) {
      out.reaches = true;  // every glyph has a second class
      return true;
    }
    const auto class1_count = t_.u16(at + 12), class2_count = t_.u16(at + 14);
    if (!class1_count || !class2_count) return false;
    const auto klass = t_.class_of(class_def(at, 10), space_);
    if (!klass || *klass >= *class2_count) return false;
    const std::size_t record = 2 * (size1 + size2);
    for (std::size_t c1 = 0; c1 < *class1_count; ++c1) {
      const std::size_t r = at + 16 + (c1 * *class2_count + *klass) * record;
      for (std::size_t k = 0; k < record; k += 2) {
        const auto v = t_.u16(r + k);
        if (!v) return false;
        if (*v != 0) out.kerns = true;
      }
    }
    return true;
  }

  // The class definition an offset field of the subtable points to (0: none, every glyph class 0).
  std::size_t class_def(std::size_t at, std::size_t field) const { return t_.offset16(at, at + field).value_or(0); }

  Table& t_;
  bool gpos_;
  std::uint32_t space_;
  std::unordered_map<std::size_t, std::optional<LookupReach>> read_;
};

// Adds to `reaching` the feature tags of GSUB or GPOS under which a lookup may act across the space;
// false when the table cannot be read, or has feature variations and a lookup that may.
bool table_reach(hb_face_t* face, hb_tag_t tag, std::uint32_t space, std::vector<std::uint32_t>& reaching) {
  const Blob blob(hb_face_reference_table(face, tag));
  const std::span<const std::uint8_t> bytes = bytes_of(blob.get());
  if (bytes.empty()) return true;  // no such table
  const bool gpos = tag == HB_OT_TAG_GPOS;
  Table t(bytes);
  const auto major = t.u16(0), minor = t.u16(2);
  if (!major || !minor || *major != 1) return false;
  const auto variations = *minor >= 1 ? t.u32(10) : std::optional<std::uint32_t>(0);
  if (!variations) return false;

  // Each lookup: what its subtables say, and whether HarfBuzz collects the space among its glyphs.
  std::vector<LookupReach> lookups;
  if (const auto list = t.offset16(0, 8)) {
    const auto count = t.u16(*list);
    if (!count) return false;
    lookups.resize(*count);
    Subtables subtables(t, gpos, space);
    const std::uint16_t extension = gpos ? 9 : 7;
    const Set before(hb_set_create()), input(hb_set_create()), after(hb_set_create()), output(hb_set_create());
    for (std::size_t i = 0; i < *count; ++i) {
      LookupReach& l = lookups[i];
      const auto lookup = t.offset16(*list, *list + 2 + 2 * i);
      if (!lookup) return false;
      const auto type = t.u16(*lookup), flags = t.u16(*lookup + 2), subs = t.u16(*lookup + 4);
      if (!type || !flags || !subs) return false;
      l.reaches = (*flags & kIgnoreBaseGlyphs) != 0;
      for (std::size_t s = 0; s < *subs; ++s) {
        auto sub = t.offset16(*lookup, *lookup + 6 + 2 * s);
        if (!sub) return false;
        std::uint16_t sub_type = *type;
        if (*type == extension) {
          const auto real = t.u16(*sub + 2);
          const auto off = t.u32(*sub + 4);
          if (!real || !off || *real == extension) return false;
          sub_type = *real;
          sub = *sub + *off;
        }
        if (!subtables.read(sub_type, *sub, l)) return false;
      }
      for (hb_set_t* set : {before.get(), input.get(), after.get(), output.get()}) hb_set_clear(set);
      hb_ot_layout_lookup_collect_glyphs(face, tag, unsigned(i), before.get(), input.get(), after.get(), output.get());
      bool collected = false;
      for (hb_set_t* set : {before.get(), input.get(), after.get(), output.get()}) {
        if (!hb_set_allocation_successful(set)) return false;
        collected = collected || hb_set_has(set, space);
      }
      // Pair kerning that names the space kerns against it; any other lookup that does reaches it.
      if (collected && l.pairs_only) l.kerns = true;
      else if (collected) l.reaches = true;
      if (l.kerns && !l.pairs_only) l.reaches = true;
    }
  }
  // A lookup that calls one that reaches or kerns the space reaches it (a rule may call kerning at a
  // glyph next to a space): walked back from those, each lookup once.
  std::vector<std::vector<std::uint16_t>> callers(lookups.size());
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    for (const std::uint16_t c : lookups[i].calls) {
      if (c >= lookups.size()) return false;
      callers[c].push_back(std::uint16_t(i));
    }
  }
  std::vector<std::uint16_t> walk;
  bool any = false;
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    if (lookups[i].reaches || lookups[i].kerns) walk.push_back(std::uint16_t(i));
    any = any || lookups[i].reaches;
  }
  while (!walk.empty()) {
    const std::uint16_t l = walk.back();
    walk.pop_back();
    for (const std::uint16_t c : callers[l]) {
      if (!lookups[c].reaches) {
        lookups[c].reaches = true;
        any = true;
        walk.push_back(c);
      }
    }
  }
  if (*variations != 0 && any) return false;

  // The features, in every script and language: a tag reaches when one of its lookups does.
  const auto features = t.offset16(0, 6);
  if (!features) return true;
  const auto count = t.u16(*features);
  if (!count) return false;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t record = *features + 2 + 6 * i;
    const auto feature_tag = t.u32(record);
    const auto offset = t.u16(record + 4);
    if (!feature_tag || !offset) return false;
    const std::size_t feature = *features + *offset;
    const auto n = t.u16(feature + 2);
    if (!n) return false;
    for (std::size_t k = 0; k < *n; ++k) {
      const auto index = t.u16(feature + 4 + 2 * k);
      if (!index || *index >= lookups.size()) return false;
      if (lookups[*index].reaches) {
        reaching.push_back(*feature_tag);
        break;
      }
    }
  }
  return true;
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
  const Blob blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

// Whether a legacy kern table may kern the space: any subtable but a plain horizontal pair list, or a
// pair holding the space. Apple's form of the table (version 1) counts as kerning it.
bool kern_reaches_space(hb_face_t* face, std::uint32_t space) {
  const Blob blob(hb_face_reference_table(face, HB_TAG('k', 'e', 'r', 'n')));
  const std::span<const std::uint8_t> bytes = bytes_of(blob.get());
  if (bytes.empty()) return false;
  const Table t(bytes);
  const auto version = t.u16(0), count = t.u16(2);
  if (!version || !count || *version != 0) return true;
  std::size_t at = 4;
  for (std::size_t i = 0; i < *count; ++i) {
    const auto length = t.u16(at + 2), coverage = t.u16(at + 4), pairs = t.u16(at + 6);
    if (!length || !coverage || !pairs) return true;
    // Format 0 in the high byte; the low byte's cross-stream bit moves glyphs across the line.
    if ((*coverage >> 8) != 0 || (*coverage & 0x04) != 0) return true;
    const std::size_t size = 14 + 6 * std::size_t(*pairs);
    // A length that disagrees with the pair count (large tables overflow it) leaves the place of
    // the next subtable in doubt.
    if (*count > 1 && *length != size) return true;
    for (std::size_t p = 0; p < *pairs; ++p) {
      const auto left = t.u16(at + 14 + 6 * p), right = t.u16(at + 16 + 6 * p);
      if (!left || !right) return true;
      if (*left == space || *right == space) return true;
    }
    at += size;
  }
  return false;
}

constexpr std::array<hb_tag_t, 19> kDefaultFeatures = {
    HB_TAG('r', 'v', 'r', 'n'), HB_TAG('l', 't', 'r', 'a'), HB_TAG('l', 't', 'r', 'm'), HB_TAG('a', 'b', 'v', 'm'),
    HB_TAG('b', 'l', 'w', 'm'), HB_TAG('c', 'c', 'm', 'p'), HB_TAG('l', 'o', 'c', 'l'), HB_TAG('m', 'a', 'r', 'k'),
    HB_TAG('m', 'k', 'm', 'k'), HB_TAG('r', 'l', 'i', 'g'), HB_TAG('c', 'a', 'l', 't'), HB_TAG('c', 'l', 'i', 'g'),
    HB_TAG('c', 'u', 'r', 's'), HB_TAG('d', 'i', 's', 't'), HB_TAG('k', 'e', 'r', 'n'), HB_TAG('l', 'i', 'g', 'a'),
    HB_TAG('r', 'c', 'l', 't'), HB_TAG('r', 'a', 'n', 'd'), HB_TAG('t', 'r', 'a', 'k')};

}  // namespace

SpaceReach space_reach(hb_font_t* font) {
  SpaceReach out;
  if (!font) return out;
  hb_face_t* face = hb_font_get_face(font);
  hb_codepoint_t space = 0;
  if (!hb_font_get_nominal_glyph(font, 0x20, &space) || space == 0) return out;
  for (const hb_tag_t aat : {HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'),
                             HB_TAG('t', 'r', 'a', 'k')}) {
    if (has_table(face, aat)) return out;
  }
  const hb_ot_layout_glyph_class_t klass = hb_ot_layout_get_glyph_class(face, space);
  if (klass != HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED && klass != HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH) return out;
  if (kern_reaches_space(face, space)) return out;
  std::vector<std::uint32_t> reaching;
  for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    if (!table_reach(face, table, space, reaching)) return out;
  }
  std::array<hb_tag_t, 64> tags{};
  for (unsigned from = 0;;) {
    unsigned n = unsigned(tags.size());
    const unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, from, &n, tags.data());
    for (unsigned i = 0; i < n; ++i) {
      if (tags[i] == HB_TAG('r', 'a', 'n', 'd')) return out;
    }
    from += n;
    if (n == 0 || from >= total) break;
  }
  std::sort(reaching.begin(), reaching.end());
  reaching.erase(std::unique(reaching.begin(), reaching.end()), reaching.end());
  for (const hb_tag_t t : kDefaultFeatures) {
    if (std::binary_search(reaching.begin(), reaching.end(), t)) return out;
  }
  out.apart = true;
  out.reaching = std::move(reaching);
  return out;
}

}  // namespace qv::fonts::detail
