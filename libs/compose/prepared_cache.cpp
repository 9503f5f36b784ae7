// The cache of prepared paragraphs a composed story keeps for its next composition (see
// detail/prepared_cache.hpp).
#include "compose/detail/prepared_cache.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "compose/detail/distinct_doubles.hpp"
#include "compose/detail/run.hpp"
#include "compose/shaper.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/variable_marks.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"

namespace qv::compose::detail {

namespace {

bool same_runs(const std::vector<CharRun>& a, const std::vector<CharRun>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].len != b[i].len || !same_char_format(a[i], b[i])) return false;
  return true;
}

bool same_key(const CachedParagraph& a, const CachedParagraph& b) {
  return a.part == b.part && a.vertical == b.vertical && a.grid_step == b.grid_step && a.text == b.text &&
         a.page_name == b.page_name && a.variables == b.variables && a.xrefs == b.xrefs &&
         same_para_format(a.format, b.format) && same_runs(a.runs, b.runs);
}

// The values and breaks of a preparation, without what depends on the paragraph's place or is made
// again where it is set (the glyphs are copied by the caller).
void copy_values(const PreparedValues& from, PreparedValues& to) { to = from; }

// Moves the glyphs' text by `by` bytes (modulo 2^64) and names their styles through `styles`.
void place_glyphs(std::vector<shape::Glyph>& glyphs, std::size_t by, const std::vector<std::uint32_t>& styles) {
  for (shape::Glyph& g : glyphs) {
    g.text_pos += by;
    g.style = g.style < styles.size() ? styles[g.style] : 0;
  }
}

// An entry is counted for its styles as it was when each held a list of its own, grown a style at a
// time: so the budget takes the same entries whether or not they share their lists.
std::size_t kept_styles_capacity(std::size_t n) { return n == 0 ? 0 : std::bit_ceil(n); }

std::size_t entry_bytes(const CachedParagraph& e) {
  std::size_t n = sizeof(CachedParagraph) + e.text.capacity() + e.runs.capacity() * sizeof(CharRun) +
                  kept_styles_capacity(e.styles.size()) * sizeof(RunStyle) +
                  e.glyphs.shared.capacity() * sizeof(PackedGlyphs::Shared) +
                  e.glyphs.glyphs.capacity() * sizeof(PackedGlyphs::Own) +
                  e.glyphs.advances.capacity() * sizeof(double) +
                  e.glyphs.offsets.capacity() * sizeof(PackedGlyphs::Offsets) +
                  e.glyphs.long_texts.capacity() * sizeof(PackedGlyphs::LongText) +
                  e.prepared.whole_breaks.capacity() * sizeof(breaker::Break) +
                  e.prepared.whole_lines.capacity() * sizeof(Prepared::WholeLine);
  if (e.page_name) n += e.page_name->capacity();
  n += e.xrefs.capacity() * sizeof(std::string);
  for (const std::string& x : e.xrefs) n += x.capacity();
  if (e.variables)
    for (const std::string& v : *e.variables) n += sizeof(std::string) + v.capacity();
  if (e.prepared.drop_cap) n += e.prepared.drop_cap->glyphs.capacity() * sizeof(shape::Glyph);
  return n;
}

}  // namespace

// Every field of a glyph is packed: one added to shape::Glyph must be added to PackedGlyphs too (and
// compared by packed_as), and this size with it.
static_assert(sizeof(shape::Glyph) == 112,
              "a glyph field that the cache of prepared paragraphs does not pack");
static_assert(sizeof(PackedGlyphs::Own) == 12, "a packed glyph grown past its 12 bytes");

namespace {

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// Whether two glyphs hold the same values for a shared entry, bit for bit, the style aside (which the
// caller compares renamed).
bool shares(const shape::Glyph& a, const shape::Glyph& b) {
  const auto differ = [](double x, double y) { return bits_of(x) ^ bits_of(y); };
  const std::uint64_t doubles = differ(a.source.x_offset, b.source.x_offset) |
                                differ(a.source.width, b.source.width) | differ(a.source.size, b.source.size);
  const unsigned small = (unsigned{a.rtl} ^ unsigned{b.rtl}) |
                         (unsigned{a.source.upright} ^ unsigned{b.source.upright}) |
                         ((a.glyph_id >> 16) ^ (b.glyph_id >> 16));
  return doubles == 0 && small == 0 && (a.run == b.run || shape::same_bits(a.metrics(), b.metrics()));
}

enum GlyphFlag : std::uint8_t {
  kAsSpace = 1,
  kNoJustify = 2,
  kClusterTail = 4,
  kKashida = 8,
  kLabel = 16,
  kTurned = 32,
};
constexpr unsigned kSixFlags = 63;
constexpr unsigned kRtlBit = 64;

// A glyph's flags, from as_space to rtl, are bit-fields of one byte, the one after break_after, each
// (as the compiler lays them out) a bit above the one before from the lowest: so the six a packed
// glyph keeps are that byte's low bits in the order of GlyphFlag, and rtl the next. Read and written
// as that byte they cost a few instructions a glyph, where each field on its own cost about twenty
// (packing a book's glyphs spent an eighth of its time there). Whether the glyph is laid out so is
// found once; where it is not, the fields are read and written one by one.
const unsigned char* flag_byte(const shape::Glyph& g) noexcept {
  return reinterpret_cast<const unsigned char*>(&g.break_after) + 1;
}
unsigned char* flag_byte(shape::Glyph& g) noexcept { return reinterpret_cast<unsigned char*>(&g.break_after) + 1; }

bool flags_as_one_byte() noexcept {
  static const bool one = [] {
    shape::Glyph g;
    if ((*flag_byte(g) & (kSixFlags | kRtlBit)) != 0) return false;
    const std::pair<void (*)(shape::Glyph&, bool), unsigned> each[] = {
        {[](shape::Glyph& x, bool on) { x.as_space = on; }, kAsSpace},
        {[](shape::Glyph& x, bool on) { x.no_justify = on; }, kNoJustify},
        {[](shape::Glyph& x, bool on) { x.cluster_tail = on; }, kClusterTail},
        {[](shape::Glyph& x, bool on) { x.kashida = on; }, kKashida},
        {[](shape::Glyph& x, bool on) { x.label = on; }, kLabel},
        {[](shape::Glyph& x, bool on) { x.turned = on; }, kTurned},
        {[](shape::Glyph& x, bool on) { x.rtl = on; }, kRtlBit}};
    for (const auto& [set, bit] : each) {
      set(g, true);
      if ((*flag_byte(g) & (kSixFlags | kRtlBit)) != bit) return false;
      set(g, false);
    }
    // And written as a byte, each field reads its bit back.
    for (const auto& [set, bit] : each) {
      unsigned char* const b = flag_byte(g);
      *b = static_cast<unsigned char>((*b & ~(kSixFlags | kRtlBit)) | bit);
      const unsigned read = (g.as_space ? kAsSpace : 0) | (g.no_justify ? kNoJustify : 0) |
                            (g.cluster_tail ? kClusterTail : 0) | (g.kashida ? kKashida : 0) |
                            (g.label ? kLabel : 0) | (g.turned ? kTurned : 0) | (g.rtl ? kRtlBit : 0);
      if (read != bit) return false;
    }
    return true;
  }();
  return one;
}

// The six flags of `g`, as GlyphFlag names them.
[[gnu::always_inline]] inline unsigned six_flags(const shape::Glyph& g, bool as_byte) noexcept {
  if (as_byte) return *flag_byte(g) & kSixFlags;
  return (g.as_space ? kAsSpace : 0) | (g.no_justify ? kNoJustify : 0) | (g.cluster_tail ? kClusterTail : 0) |
         (g.kashida ? kKashida : 0) | (g.label ? kLabel : 0) | (g.turned ? kTurned : 0);
}

}  // namespace

std::optional<PackedGlyphs> pack_glyphs(const std::vector<shape::Glyph>& glyphs, std::size_t start,
                                        const std::vector<std::uint32_t>& styles) {
  constexpr std::size_t kMost = (std::size_t{1} << PackedGlyphs::Own::kPosBits) - 1;
  constexpr std::size_t kMostAdvances = std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1;
  const std::size_t n = glyphs.size();
  PackedGlyphs out;
  out.glyphs.resize(n);
  PackedGlyphs::Own* const own = out.glyphs.data();
  const std::uint32_t* const style_of = styles.data();
  const std::size_t style_count = styles.size();
  const bool as_byte = flags_as_one_byte();
  DistinctDoubles& advances = DistinctDoubles::of_thread(kMostAdvances);
  DistinctDoubles::Lookup known = advances.lookup();
  // The glyph before, whose values the last shared entry holds (it made the entry or matched it).
  const shape::Glyph* before = nullptr;
  std::uint32_t before_style = 0;
  // What few glyphs add to the lists beside their own entries is added out of the loop's line, and
  // the glyphs are read through a pointer taken once: with the lists' growth inline the loop held
  // too much to keep its own values in registers, and loaded them from the stack at every glyph.
  const shape::Glyph* const data = glyphs.data();
  const auto add_shared = [&out](const shape::Glyph& g, std::uint32_t style, std::size_t i) __attribute__((noinline)) {
    out.shared.push_back(
        {g.run, style, g.rtl, static_cast<std::uint16_t>(g.glyph_id >> 16), static_cast<std::uint32_t>(i), g.source});
  };
  const auto add_rare = [&out](const shape::Glyph& g, std::size_t i) __attribute__((noinline)) {
    if (g.text_len >= PackedGlyphs::Own::kLongText) out.long_texts.push_back({static_cast<std::uint32_t>(i), g.text_len});
    if ((bits_of(g.x_offset) | bits_of(g.y_offset) | bits_of(g.hang)) != 0)
      out.offsets.push_back({static_cast<std::uint32_t>(i), g.x_offset, g.y_offset, g.hang});
  };
  for (std::size_t i = 0; i < n; ++i) {
    const shape::Glyph& g = data[i];
    if (g.text_pos < start || g.text_pos - start > kMost || g.style >= style_count ||
        g.ch >= (char32_t{1} << PackedGlyphs::Own::kChBits) || g.break_after >= (1u << PackedGlyphs::Own::kBreakBits))
      return std::nullopt;
    const std::uint32_t style = style_of[g.style];
    if (!before || style != before_style || !shares(*before, g)) {
      // A style is checked where it differs from the glyph before's, which was checked already.
      if (style == kNoStyle) return std::nullopt;
      add_shared(g, style, i);
    }
    before = &g;
    before_style = style;
    std::size_t advance = known.find(g.advance);
    if (advance == DistinctDoubles::Lookup::npos) {
      const std::optional<std::size_t> added = advances.index(g.advance);
      if (!added) return std::nullopt;
      advance = *added;
      known = advances.lookup();
    }
    PackedGlyphs::Own& o = own[i];
    const std::uint32_t len = g.text_len < PackedGlyphs::Own::kLongText ? static_cast<std::uint32_t>(g.text_len)
                                                                         : PackedGlyphs::Own::kLongText;
    o.place = static_cast<std::uint32_t>(g.text_pos - start) | len << PackedGlyphs::Own::kPosBits;
    o.glyph_low = static_cast<std::uint16_t>(g.glyph_id);
    o.advance = static_cast<std::uint16_t>(advance);
    const std::uint32_t flags = six_flags(g, as_byte);
    o.bits = static_cast<std::uint32_t>(g.ch) | std::uint32_t{g.break_after} << PackedGlyphs::Own::kChBits |
             flags << (PackedGlyphs::Own::kChBits + PackedGlyphs::Own::kBreakBits);
    if (len == PackedGlyphs::Own::kLongText || (bits_of(g.x_offset) | bits_of(g.y_offset) | bits_of(g.hang)) != 0)
      add_rare(g, i);
  }
  out.shared.shrink_to_fit();
  out.advances = advances.values();
  out.offsets.shrink_to_fit();
  out.long_texts.shrink_to_fit();
  return out;
}

std::size_t PackedGlyphs::stretch_at(std::size_t i) const noexcept {
  const auto after = std::partition_point(shared.begin(), shared.end(), [i](const Shared& sh) { return sh.first <= i; });
  return after == shared.begin() ? 0 : static_cast<std::size_t>(after - shared.begin()) - 1;
}

std::uint64_t PackedGlyphs::long_text_len(std::size_t i) const noexcept {
  const auto found = std::lower_bound(long_texts.begin(), long_texts.end(), i,
                                      [](const LongText& l, std::size_t at) { return l.glyph < at; });
  return found != long_texts.end() && found->glyph == i ? found->len : glyphs[i].short_len();
}

void unpack_glyphs(const PackedGlyphs& packed, std::size_t start, const std::vector<std::uint32_t>& styles,
                   std::vector<shape::Glyph>& out) {
  unpack_glyph_range(packed, start, styles, 0, packed.glyphs.size(), out, 0);
}

std::size_t packed_glyph_at(const PackedGlyphs& packed, std::size_t start, std::uint64_t pos) {
  return static_cast<std::size_t>(
      std::partition_point(packed.glyphs.begin(), packed.glyphs.end(),
                           [&](const PackedGlyphs::Own& o) { return start + o.text_pos() < pos; }) -
      packed.glyphs.begin());
}

bool packed_starts_unit(const PackedGlyphs& packed, std::size_t start, std::size_t i, std::uint64_t pos) {
  return i < packed.glyphs.size() && start + packed.glyphs[i].text_pos() == pos &&
         (packed.glyphs[i].flags() & kClusterTail) == 0;
}

bool packed_label(const PackedGlyphs::Own& o) { return (o.flags() & kLabel) != 0; }

void unpack_glyph_range(const PackedGlyphs& packed, std::size_t start, const std::vector<std::uint32_t>& styles,
                        std::size_t first, std::size_t last, std::vector<shape::Glyph>& out, std::size_t at) {
  // Every field of every glyph is written below, so the glyphs `out` holds already (a run reuses one
  // list from paragraph to paragraph) are overwritten in place rather than destroyed and made anew.
  out.resize(at + (last - first));
  auto offsets = std::lower_bound(packed.offsets.begin(), packed.offsets.end(), first,
                                  [](const PackedGlyphs::Offsets& o, std::size_t i) { return o.glyph < i; });
  auto long_text = std::lower_bound(packed.long_texts.begin(), packed.long_texts.end(), first,
                                    [](const PackedGlyphs::LongText& l, std::size_t i) { return l.glyph < i; });
  std::size_t stretch = first < last ? packed.stretch_at(first) : 0;
  const bool as_byte = flags_as_one_byte();
  for (std::size_t i = first; i < last; ++i) {
    const PackedGlyphs::Own& o = packed.glyphs[i];
    stretch = packed.stretch_of(i, stretch);
    const PackedGlyphs::Shared& sh = packed.shared[stretch];
    shape::Glyph& g = out[at + (i - first)];
    // Most glyphs already hold the record from the glyph before: copying the shared pointer anyway
    // would cost two atomic count changes per glyph.
    if (g.run != sh.run) g.run = sh.run;
    g.text_pos = start + o.text_pos();
    g.text_len = o.short_len();
    if (g.text_len == PackedGlyphs::Own::kLongText && long_text != packed.long_texts.end() && long_text->glyph == i)
      g.text_len = static_cast<std::size_t>((long_text++)->len);
    g.ch = o.ch();
    g.glyph_id = std::uint32_t{sh.glyph_high} << 16 | o.glyph_low;
    g.style = sh.style < styles.size() ? styles[sh.style] : 0;
    g.advance = packed.advances[o.advance];
    g.break_after = o.break_after();
    const std::uint8_t flags = o.flags();
    if (as_byte) {
      unsigned char* const b = flag_byte(g);
      *b = static_cast<unsigned char>((*b & ~(kSixFlags | kRtlBit)) | (flags & kSixFlags) | (sh.rtl ? kRtlBit : 0));
    } else {
      g.as_space = (flags & kAsSpace) != 0;
      g.no_justify = (flags & kNoJustify) != 0;
      g.cluster_tail = (flags & kClusterTail) != 0;
      g.kashida = (flags & kKashida) != 0;
      g.label = (flags & kLabel) != 0;
      g.turned = (flags & kTurned) != 0;
      g.rtl = sh.rtl;
    }
    g.source = sh.source;
    if (offsets != packed.offsets.end() && offsets->glyph == i) {
      g.x_offset = offsets->x_offset;
      g.y_offset = offsets->y_offset;
      g.hang = offsets->hang;
      ++offsets;
    } else {
      g.x_offset = g.y_offset = g.hang = 0;
    }
  }
}

PackedMatch packed_match(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs,
                         const std::vector<std::uint32_t>* styles) {
  if (packed.glyphs.size() != glyphs.size()) return PackedMatch::none;
  bool styled = styles != nullptr;
  auto offsets = packed.offsets.begin();
  auto long_text = packed.long_texts.begin();
  std::size_t stretch = 0;
  const bool as_byte = flags_as_one_byte();
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const PackedGlyphs::Own& o = packed.glyphs[i];
    stretch = packed.stretch_of(i, stretch);
    const PackedGlyphs::Shared& sh = packed.shared[stretch];
    std::uint64_t text_len = o.short_len();
    if (text_len == PackedGlyphs::Own::kLongText && long_text != packed.long_texts.end() && long_text->glyph == i)
      text_len = (long_text++)->len;
    const shape::Glyph& g = glyphs[i];
    const std::uint8_t flags = o.flags();
    const shape::RunMetrics& run = sh.run ? *sh.run : shape::kNoRunMetrics;
    if (g.text_pos != start + o.text_pos() || g.text_len != text_len || g.ch != o.ch() ||
        g.glyph_id != (std::uint32_t{sh.glyph_high} << 16 | o.glyph_low) ||
        !same_bits(g.advance, packed.advances[o.advance]) || g.break_after != o.break_after() ||
        six_flags(g, as_byte) != (flags & kSixFlags) || g.rtl != sh.rtl ||
        g.source.upright != sh.source.upright || !same_bits(g.source.x_offset, sh.source.x_offset) ||
        !same_bits(g.source.width, sh.source.width) || !same_bits(g.source.size, sh.source.size) ||
        (g.run != sh.run && !shape::same_bits(g.metrics(), run)))
      return PackedMatch::none;
    if (styled && (sh.style >= styles->size() || g.style != (*styles)[sh.style])) styled = false;
    double x = 0, y = 0, hang = 0;
    if (offsets != packed.offsets.end() && offsets->glyph == i) {
      x = offsets->x_offset;
      y = offsets->y_offset;
      hang = offsets->hang;
      ++offsets;
    }
    if (!same_bits(g.x_offset, x) || !same_bits(g.y_offset, y) || !same_bits(g.hang, hang))
      return PackedMatch::none;
  }
  return styled ? PackedMatch::styled : PackedMatch::glyphs;
}

bool packed_as(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs) {
  return packed_match(packed, start, glyphs, nullptr) != PackedMatch::none;
}

bool packed_as(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs,
               const std::vector<std::uint32_t>& styles) {
  return packed_match(packed, start, glyphs, &styles) == PackedMatch::styled;
}

bool names_every_style(const PackedGlyphs& packed, const std::vector<std::uint32_t>& styles) {
  return std::all_of(packed.shared.begin(), packed.shared.end(),
                     [&styles](const PackedGlyphs::Shared& sh) { return sh.style < styles.size(); });
}

bool renames_into(const PackedGlyphs& packed, const std::vector<std::uint32_t>& earlier_styles,
                  const std::vector<std::uint32_t>& styles) {
  return std::all_of(packed.shared.begin(), packed.shared.end(), [&](const PackedGlyphs::Shared& sh) {
    return sh.style < earlier_styles.size() && earlier_styles[sh.style] < styles.size() &&
           styles[earlier_styles[sh.style]] != kNoStyle;
  });
}

std::optional<PackedGlyphs> pack_glyphs(const std::vector<shape::Glyph>& glyphs, std::size_t start,
                                        const std::vector<std::uint32_t>& styles,
                                        std::shared_ptr<PackedGlyphs> earlier,
                                        const std::vector<std::uint32_t>& earlier_styles, bool known_same) {
  if (!earlier || !renames_into(*earlier, earlier_styles, styles) ||
      (!known_same && !packed_as(*earlier, start, glyphs, earlier_styles)))
    return pack_glyphs(glyphs, start, styles);
  // The same glyphs, so the same stretches share an entry: each entry's style is renamed, and two
  // styles are never renamed alike (both tables hold each style once), as packing anew would name it.
  std::vector<std::uint32_t> renamed(earlier_styles.size(), kNoStyle);
  for (std::size_t s = 0; s < earlier_styles.size(); ++s)
    if (earlier_styles[s] < styles.size()) renamed[s] = styles[earlier_styles[s]];
  PackedGlyphs out = earlier.use_count() == 1 ? std::move(*earlier) : *earlier;
  for (PackedGlyphs::Shared& sh : out.shared) sh.style = renamed[sh.style];
  return out;
}

PreparedCache::Made PreparedCache::made_of(const Document& document, const fonts::FontDb* database) {
  Made m;
  m.styles = document.styles;
  m.database = database;
  m.font_scope = document.font_scope;
  m.advanced_type = document.settings.advanced_type;
  m.glyph_fallback = document.settings.glyph_fallback;
  for (const Condition& c : document.conditions)
    if (!c.visible) m.hidden_conditions.push_back(c.name);
  std::size_t h = document.hyphenation_exceptions.size();
  for (const std::string& word : document.hyphenation_exceptions)
    h = h * 1099511628211u ^ std::hash<std::string>{}(word);
  m.hyphenation_exceptions = h;
  return m;
}

namespace {

std::atomic<std::size_t> budget_of_new{PreparedCache::kBudget};

// Whether paragraph `p` over `range` of the story, its runs walked from `place`, has the text, the
// runs over it (cut as cache_key cuts them) and the format of the entry.
bool has_key_of(const Story& story, std::size_t p, TextRange range, shape::RunPlace place,
                const CachedParagraph& entry) {
  if (std::string_view(story.text).substr(range.start, range.end - range.start) != entry.text) return false;
  if (!same_para_format(story.para_format(p), entry.format)) return false;
  const std::vector<CharRun>& chars = story.chars;
  std::size_t at = place.start, n = 0;
  for (std::size_t i = place.index; i < chars.size() && at < range.end; ++i) {
    const CharRun& r = chars[i];
    const std::size_t end = at + r.len;
    if (end > range.start) {
      if (n == entry.runs.size()) return false;
      const CharRun& kept = entry.runs[n++];
      if (kept.len != std::min(end, range.end) - std::max(at, range.start) || !same_char_format(kept, r))
        return false;
    }
    at = end;
  }
  return n == entry.runs.size();
}

}  // namespace

std::size_t PreparedCache::set_budget(std::size_t bytes) noexcept { return budget_of_new.exchange(bytes); }

EntryStyles PreparedCache::share_styles(std::vector<RunStyle> styles) {
  if (!last_styles_.shared() || last_styles_.list() != styles)
    last_styles_ = EntryStyles(std::make_shared<const std::vector<RunStyle>>(std::move(styles)));
  return last_styles_;
}

bool PreparedCache::spent() noexcept {
  if (bytes_ < budget_) return false;
  refused_ = true;
  return true;
}

PreparedCache::PreparedCache(const Document& document, const fonts::FontDb* database)
    : made_(made_of(document, database)), budget_(budget_of_new.load()) {
  static std::atomic<std::uint64_t> lineages{0};
  lineage_ = ++lineages;
}

std::shared_ptr<PreparedCache> PreparedCache::following(const Document& document, const fonts::FontDb* database,
                                                        const Story& story,
                                                        const std::shared_ptr<const PreparedCache>& earlier) {
  auto out = std::make_shared<PreparedCache>(document, database);
  if (!earlier || !(earlier->made_ == out->made_)) return out;
  out->lineage_ = earlier->lineage_;
  out->budget_ = earlier->budget_;  // so that a join, keeping fewer entries, always has room for them
  out->since_joined_ = earlier->since_joined_ + 1;
  out->refused_ = earlier->refused_;
  // A paragraph left unkept for the budget has them all joined, which lets go of the entries no
  // paragraph has the key of any more; but not more often than every kDepth compositions, so that a
  // story whose paragraphs' entries pass the budget does not join them on every keystroke.
  const bool join_all = earlier->refused_ && out->since_joined_ >= kDepth;
  if (earlier->depth_ + 1 < kDepth && !join_all) {
    out->below_ = earlier;
    out->depth_ = earlier->depth_ + 1;
    out->bytes_ = earlier->bytes_;
    return out;
  }
  // Joined. The newest layers are merged into one above the rest: the kDepth / 2 newest always (each
  // holds what one composition made), then each next layer while what is merged holds at least half
  // its bytes. So a layer below holds more than twice the bytes of all above it, an entry is walked
  // again only once the layers above it have grown to its layer's size, and the lowest layer (most
  // often every paragraph of the story's first composition) is not walked on every join: a join costs
  // what the compositions since made, not the story.
  std::vector<const PreparedCache*> layers;  // newest first
  for (const PreparedCache* layer = earlier.get(); layer; layer = layer->below_.get()) layers.push_back(layer);
  std::size_t merged = 0, m = 0;
  for (; m < layers.size(); ++m) {
    const std::size_t own = layers[m]->own_bytes();
    if (m >= kDepth / 2 && merged < own - own / 2) break;
    merged += own;
  }
  // Once the merge reaches the lowest layer, or the entries hold most of the budget, or a paragraph
  // went unkept for it, they are all joined into one, without those no paragraph of the story has the
  // key of (entries of texts edited away since, or of runs or formats changed since): the newest entry
  // of a key first.
  if (!join_all && m < layers.size() && earlier->bytes_ < out->budget_ - out->budget_ / 4) {
    out->below_ = layers[m - 1]->below_;
    out->depth_ = layers[m]->depth_ + 1;
    out->bytes_ = layers[m]->bytes_;
    for (std::size_t i = 0; i < m; ++i)
      for (const auto& [hash, entry] : layers[i]->entries_) out->add(hash, entry);
    return out;
  }
  out->since_joined_ = 0;
  out->refused_ = false;
  struct Paragraph {
    std::size_t p;
    TextRange range;
    shape::RunPlace runs;  // the first run that ends after its start
  };
  std::unordered_multimap<std::size_t, Paragraph> paragraphs;
  const std::vector<TextRange> ranges = story.para_ranges();
  shape::RunPlace place;
  for (std::size_t p = 0; p < ranges.size(); ++p) {
    const TextRange range = ranges[p];
    if (range.start >= range.end) continue;
    place = shape::run_place(story.chars, place, range.start);
    const std::string_view text = std::string_view(story.text).substr(range.start, range.end - range.start);
    paragraphs.emplace(std::hash<std::string_view>{}(text), Paragraph{p, range, place});
  }
  for (const PreparedCache* layer : layers)
    for (const auto& [hash, entry] : layer->entries_) {
      const auto [first, last] = paragraphs.equal_range(hash);
      if (std::any_of(first, last, [&](const auto& at) {
            return has_key_of(story, at.second.p, at.second.range, at.second.runs, *entry);
          }))
        out->add(hash, entry);
    }
  return out;
}

std::shared_ptr<const CachedParagraph> PreparedCache::find(std::size_t hash, const CachedParagraph& key) const {
  const auto [word, bit] = filter_bit(hash);
  for (const PreparedCache* layer = this; layer; layer = layer->below_.get()) {
    if ((layer->filter_[word] & bit) == 0) continue;
    const auto [first, last] = layer->entries_.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (same_key(*it->second, key)) return it->second;
  }
  return nullptr;
}

std::shared_ptr<const CachedParagraph> PreparedCache::add(std::size_t hash,
                                                          std::shared_ptr<const CachedParagraph> entry) {
  if (bytes_ + entry->bytes > budget_) {
    refused_ = true;
    return nullptr;
  }
  if (std::shared_ptr<const CachedParagraph> held = find(hash, *entry)) return held;
  bytes_ += entry->bytes;
  const auto [word, bit] = filter_bit(hash);
  filter_[word] |= bit;
  entries_.emplace(hash, entry);
  return entry;
}

namespace {

// What a key reads of the frame its paragraph is prepared in: whether the frame is vertical, and the
// step of the baseline grid its lines align to.
std::pair<bool, std::optional<double>> frame_key(const Run& run, const attrs::ParaProps& para, std::size_t frame) {
  std::optional<double> grid_step;
  if (frame < run.specs.size() && run.specs[frame].baseline_grid && para.grid_align == attrs::GridAlign::allLines)
    grid_step = run.specs[frame].baseline_grid->increment;
  return {!run.specs.empty() && run.specs[frame].vertical, grid_step};
}

// What the paragraph's page numbers and text variables show in `frame`, as its shaping context gives
// them (prepare.cpp's shaping_context): the page's name, and the values of the variables.
std::string shown_page_name(const Run& run, std::size_t frame) {
  if (run.options.page_name) return *run.options.page_name;
  return run.specs.empty() ? std::string() : run.specs[frame].page_name;
}
std::vector<std::string> shown_variables(const Run& run, std::size_t frame) {
  const auto& values = run.variables_in(frame);
  return values ? *values : std::vector<std::string>();
}
bool same_variables(const Run& run, std::size_t frame, const std::vector<std::string>& values) {
  const auto& now = run.variables_in(frame);
  return now ? *now == values : values.empty();
}

// Which page-value markers the paragraph text holds, and how many cross-reference markers; none when
// it holds another character from U+E000 on (whose UTF-8 starts with 0xEE or 0xEF) but a text anchor,
// which shows nothing: the other markers (notes, objects, breaks) show what the paragraph's place in
// the story gives them. A cross-reference shows the text the run found for it, which the key holds.
struct PageMarks {
  bool page = false;
  bool variables = false;
  std::size_t xrefs = 0;
};
std::optional<PageMarks> page_marks(std::string_view text) {
  PageMarks out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0xEE) continue;
    std::size_t at = i;
    const char32_t c = utf8::next_code_point(text, at);
    if (c == shape::CURRENT_PAGE_MARK)
      out.page = true;
    else if (c >= story::FIRST_VARIABLE && c < story::FIRST_VARIABLE + 256)
      out.variables = true;
    else if (c == story::XREF_MARK)
      ++out.xrefs;
    else if (c != story::ANCHOR_MARK)
      return std::nullopt;
    i = at - 1;
  }
  return out;
}

// The texts the run shows for the cross-reference markers in [from, to) of its story, in order, as
// shaping_context gives them; none unless each of the `count` markers there has one.
std::optional<std::vector<std::string>> xref_texts_in(const Run& run, std::size_t from, std::size_t to,
                                                      std::size_t count) {
  std::vector<std::string> out;
  if (count == 0) return out;
  const std::vector<std::size_t>& marks = run.xref_marks;
  for (auto it = std::lower_bound(marks.begin(), marks.end(), from); it != marks.end() && *it < to; ++it) {
    const auto k = static_cast<std::size_t>(it - marks.begin());
    if (k >= run.xref_texts.size()) return std::nullopt;
    out.push_back(run.xref_texts[k]);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// Whether the run shows `texts` for the cross-reference markers over `range` of its story, in order:
// xref_texts_in's answer compared, without copying the texts.
bool shows_xrefs(const Run& run, TextRange range, const std::vector<std::string>& texts) {
  const std::vector<std::size_t>& marks = run.xref_marks;
  std::size_t n = 0;
  for (auto it = std::lower_bound(marks.begin(), marks.end(), range.start); it != marks.end() && *it < range.end;
       ++it, ++n) {
    const auto k = static_cast<std::size_t>(it - marks.begin());
    if (n >= texts.size() || k >= run.xref_texts.size() || run.xref_texts[k] != texts[n]) return false;
  }
  return n == texts.size();
}

// The runs over [from, to) as shaping reads them, cut to it, walked from `place` (the first run that
// ends after `from`): text no run covers takes the default format.
std::vector<CharRun> runs_over(const std::vector<CharRun>& chars, shape::RunPlace place, std::size_t from,
                               std::size_t to) {
  std::vector<CharRun> out;
  std::size_t at = place.start;
  for (std::size_t i = place.index; i < chars.size() && at < to; ++i) {
    const CharRun& r = chars[i];
    const std::size_t end = at + r.len;
    if (end > from) out.emplace_back(r.format(), std::min(end, to) - std::max(at, from));
    at = end;
  }
  return out;
}

// The run's style indices as an entry's own, numbered by their first interning in `interned`, the
// styles the entry's `styles` (shared with the entry made before where they are equal); kNoStyle for
// a style not interned there.
std::vector<std::uint32_t> own_styles_of(Run& run, const std::vector<std::uint32_t>& interned, EntryStyles& styles) {
  std::vector<std::uint32_t> local(run.style_table.size(), kNoStyle);
  std::vector<RunStyle> own;
  for (const std::uint32_t s : interned) {
    if (s >= local.size() || local[s] != kNoStyle) continue;
    local[s] = static_cast<std::uint32_t>(own.size());
    own.push_back(run.style_table[s]);
  }
  styles = run.own_prepared->share_styles(std::move(own));
  return local;
}

}  // namespace

bool stands_for_key(const Run& run, std::size_t p, const styles::ResolvedPara& resolved, std::size_t frame,
                    const CachedParagraph& entry) {
  if (!run.own_prepared || entry.lineage != run.own_prepared->lineage()) return false;
  if (run.nesting != 0 || (p == 0 && run.options.label)) return false;
  if (entry.page_name && *entry.page_name != shown_page_name(run, frame)) return false;
  if (entry.variables && !same_variables(run, frame, *entry.variables)) return false;
  if (!entry.xrefs.empty() && !shows_xrefs(run, run.ranges[p], entry.xrefs)) return false;
  return frame_key(run, resolved.para, frame) == std::pair(entry.vertical, entry.grid_step);
}

std::optional<CachedParagraph> cache_key(Run& run, std::size_t p, const styles::ResolvedPara& resolved,
                                         std::size_t frame, std::size_t& hash) {
  const attrs::ParaProps& para = resolved.para;
  const Story& story = run.story;
  const TextRange range = run.ranges[p];
  if (run.nesting != 0) return std::nullopt;
  if (range.start >= range.end || range.end > story.text.size()) return std::nullopt;
  const ParaFormat& format = story.para_format(p);
  if (format.table || para.list_type != attrs::ListType::none || !para.nested_line_styles.empty() ||
      !para.grep_styles.empty() || (p == 0 && run.options.label))
    return std::nullopt;
  const std::string_view text = std::string_view(story.text).substr(range.start, range.end - range.start);
  const std::optional<PageMarks> marks = page_marks(text);
  if (!marks) return std::nullopt;

  CachedParagraph key;
  key.text = text;
  key.format = format;
  std::tie(key.vertical, key.grid_step) = frame_key(run, para, frame);
  if (marks->page) key.page_name = shown_page_name(run, frame);
  if (marks->variables) key.variables = shown_variables(run, frame);
  if (marks->xrefs) {
    std::optional<std::vector<std::string>> shown = xref_texts_in(run, range.start, range.end, marks->xrefs);
    if (!shown) return std::nullopt;
    key.xrefs = std::move(*shown);
  }
  // The walk over the runs starts at the first that ends after the paragraph's start, found from
  // where the previous paragraph left it.
  run.runs_at = shape::run_place(story.chars, run.runs_at, range.start);
  key.runs = runs_over(story.chars, run.runs_at, range.start, range.end);
  hash = std::hash<std::string_view>{}(text);
  return key;
}

std::optional<CachedParagraph> part_key(const Run& run, std::size_t p, std::size_t from, std::size_t to,
                                        const shape::SubstCtx& context, std::size_t& hash) {
  const Story& story = run.story;
  if (!run.own_prepared || run.nesting != 0 || from >= to || to > story.text.size()) return std::nullopt;
  // A text going on from the page before shows what no key tells.
  if (context.continued && context.continued->first >= from && context.continued->first < to) return std::nullopt;
  const std::string_view text = std::string_view(story.text).substr(from, to - from);
  const std::optional<PageMarks> marks = page_marks(text);
  if (!marks) return std::nullopt;
  CachedParagraph key;
  key.part = true;
  key.text = text;
  key.format = story.para_format(p);
  key.vertical = context.vertical;
  if (marks->page) key.page_name = context.page_name;
  if (marks->variables) key.variables = context.variables ? *context.variables : std::vector<std::string>();
  if (marks->xrefs) {
    // As the context shows them: each marker there has its text.
    for (auto it = context.xrefs.lower_bound(from); it != context.xrefs.end() && it->first < to; ++it)
      key.xrefs.push_back(it->second);
    if (key.xrefs.size() != marks->xrefs) return std::nullopt;
  }
  key.runs = runs_over(story.chars, shape::run_place(story.chars, context.runs_from, from), from, to);
  hash = std::hash<std::string_view>{}(text);
  return key;
}

void keep_part(Run& run, CachedParagraph&& key, std::size_t hash, const std::vector<shape::Glyph>& glyphs,
               std::size_t from, const std::vector<std::uint32_t>& interned) {
  if (!run.own_prepared || run.own_prepared->spent()) return;
  auto entry = std::make_shared<CachedParagraph>(std::move(key));
  entry->lineage = run.own_prepared->lineage();
  // A glyph whose style the shaping did not intern keeps the part out: packing finds none for it.
  const std::vector<std::uint32_t> local = own_styles_of(run, interned, entry->styles);
  std::optional<PackedGlyphs> packed = pack_glyphs(glyphs, from, local);
  if (!packed) return;
  entry->glyphs = std::move(*packed);
  entry->bytes = entry_bytes(*entry);
  run.own_prepared->add(hash, std::move(entry));
}

std::vector<std::uint32_t> intern_part_styles(Run& run, const CachedParagraph& entry) {
  std::vector<std::uint32_t> styles;
  styles.reserve(entry.styles.size());
  for (const RunStyle& s : entry.styles) styles.push_back(run.style_table.intern(s));
  return styles;
}

void take_from_cache(Run& run, TextRange range, const std::shared_ptr<const CachedParagraph>& entry, Prepared& out,
                     bool packed) {
  // The list `out` held before (cleared by its preparation) gives its room: no allocation per paragraph.
  std::vector<std::uint32_t> styles = std::move(out.interned);
  styles.clear();
  styles.reserve(entry->styles.size());
  for (const RunStyle& s : entry->styles) styles.push_back(run.style_table.intern(s));
  if (!packed) {
    const bool keeps = run.options.keep_prepared_again && (run.span_budget > 0 || run.split_budget > 0) &&
                       entry->glyphs.glyphs.size() <= Run::kTakenGlyphs;
    const auto same = [&](const Run::TakenGlyphs& t) {
      return t.entry == entry && t.start == range.start && t.styles == styles;
    };
    const auto taken = keeps ? std::find_if(run.taken_glyphs.begin(), run.taken_glyphs.end(), same)
                             : run.taken_glyphs.end();
    if (taken != run.taken_glyphs.end() && taken->glyphs) {
      out.glyphs.share(taken->glyphs);
    } else {
      unpack_glyphs(entry->glyphs, range.start, styles, out.glyphs.overwrite());
      // Taken the first time, it is only noted: its glyphs stay the preparation's own, to be changed
      // in place, unless it is taken again.
      if (taken != run.taken_glyphs.end()) {
        taken->glyphs = out.glyphs.shareable();
      } else if (keeps) {
        if (run.taken_glyphs.size() >= Run::kTaken) run.taken_glyphs.erase(run.taken_glyphs.begin());
        run.taken_glyphs.push_back({entry, range.start, styles, nullptr});
      }
    }
  }
  out.packed = packed;
  copy_values(entry->prepared, out);
  if (out.drop_cap) {
    place_glyphs(out.drop_cap->glyphs, range.start, styles);
    out.drop_cap->end += range.start;
  }
  out.source = entry;
  out.from_cache = true;
  out.interned = std::move(styles);
  // The lines an earlier paragraph of this run taken from the entry laid out. (A resumed run takes
  // its lines from the earlier composition instead.)
  if (!run.resumed && !out.drop_cap) {
    if (const auto found = run.entry_lines.find(entry.get()); found != run.entry_lines.end()) {
      if (found->second.entry.lock() == entry)
        out.laid = found->second.laid;
      else
        run.entry_lines.erase(found);
    }
  }
}

bool laid_before(const Run& run, const std::shared_ptr<const CachedParagraph>& entry) {
  const auto found = run.entry_lines.find(entry.get());
  return found != run.entry_lines.end() && found->second.entry.lock() == entry;
}

void keep_laid(Run& run, const std::shared_ptr<const CachedParagraph>& entry, const Prepared& prepared) {
  if (!entry || !prepared.from_cache || run.resumed || prepared.drop_cap || prepared.laid.empty()) return;
  Run::EntryLines& kept = run.entry_lines[entry.get()];
  kept.entry = entry;
  kept.laid = prepared.laid;
}

std::shared_ptr<const CachedParagraph> keep_prepared(Run& run, TextRange range, Prepared& prepared) {
  // A balancing search may set the paragraph again from this preparation: its glyphs unpacked first.
  if (run.search && prepared.ahead_packed && prepared.ahead_glyphs) {
    unpack_glyphs(*prepared.ahead_glyphs, range.start, prepared.ahead_styles, prepared.glyphs.overwrite());
    prepared.ahead_packed = false;
  }
  // Whatever happens below, the helper's packing is of no use after.
  std::shared_ptr<PackedGlyphs> ahead = std::move(prepared.ahead_glyphs);
  // Left packed, the glyphs are read from the packing below (the preparation ends here).
  const bool left_packed = std::exchange(prepared.ahead_packed, false) && ahead;
  if (!run.own_prepared) return nullptr;
  if (!prepared.source) return prepared.kept_first;
  if (prepared.from_cache) return prepared.source;
  const CachedParagraph& source = *prepared.source;
  const std::size_t hash = std::hash<std::string_view>{}(source.text);
  if (run.own_prepared->spent()) return nullptr;
  // Kept already on an earlier try: the first entry of a key stays.
  if (std::shared_ptr<const CachedParagraph> held = run.own_prepared->find(hash, source)) return held;
  auto entry = std::make_shared<CachedParagraph>();
  entry->lineage = run.own_prepared->lineage();
  entry->text = source.text;
  entry->runs = source.runs;
  entry->format = source.format;
  entry->vertical = source.vertical;
  entry->grid_step = source.grid_step;
  entry->page_name = source.page_name;
  entry->variables = source.variables;
  entry->xrefs = source.xrefs;
  const std::vector<std::uint32_t> local = own_styles_of(run, prepared.interned, entry->styles);
  const auto own_style = [&](std::uint32_t style) { return style < local.size() && local[style] != kNoStyle; };
  const auto own_styles = [&](const std::vector<shape::Glyph>& glyphs) {
    return std::all_of(glyphs.begin(), glyphs.end(), [&](const shape::Glyph& g) { return own_style(g.style); });
  };
  // A glyph whose style its preparation did not intern came from elsewhere: such a paragraph is not kept.
  if (left_packed) {
    // Each glyph's style as unpacking names it.
    const std::vector<std::uint32_t>& styles = prepared.ahead_styles;
    // Every stretch is some glyph's (its first glyph's), so looking at each stretch looks at every glyph.
    if (!std::all_of(ahead->shared.begin(), ahead->shared.end(), [&](const PackedGlyphs::Shared& sh) {
          return sh.style < styles.size() && own_style(styles[sh.style]);
        }))
      return nullptr;
    // The packing is kept whole, its styles renamed, where it can be; packed anew from its glyphs otherwise.
    if (!renames_into(*ahead, prepared.ahead_styles, local))
      unpack_glyphs(*ahead, range.start, prepared.ahead_styles, prepared.glyphs.overwrite());
  }
  // The glyphs themselves are not walked for it here: packing them anew finds none for such a style,
  // and the helper's packing is kept only where every stretch's style is renamed into `local`.
  if (prepared.drop_cap && !own_styles(prepared.drop_cap->glyphs)) return nullptr;
  std::optional<PackedGlyphs> packed =
      pack_glyphs(prepared.glyphs, range.start, local, std::move(ahead), prepared.ahead_styles, prepared.ahead_as_taken);
  if (!packed) return nullptr;
  entry->glyphs = std::move(*packed);
  PreparedValues& kept = entry->prepared;
  copy_values(prepared, kept);
  const std::size_t back = 0 - static_cast<std::size_t>(range.start);
  if (kept.drop_cap) {
    place_glyphs(kept.drop_cap->glyphs, back, local);
    kept.drop_cap->end -= range.start;
  }
  entry->bytes = entry_bytes(*entry);
  return run.own_prepared->add(hash, std::move(entry));
}

}  // namespace qv::compose::detail
