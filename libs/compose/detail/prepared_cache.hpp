#pragma once
// Paragraphs as prepared for line setting, kept with a composed story so that its next composition
// (after an edit, see recompose_with_db) takes every paragraph the edit left alone from here instead
// of shaping, hyphenating and breaking it again: the lines after a pasted stretch, moved to other
// frames and line offsets, and the paragraphs around the edit of a story that is composed whole.
//
// An entry is found by what preparing a paragraph reads: its text, the character runs over it, its
// format, and of the frame it is set in whether it is vertical and the baseline grid its lines align
// to. Everything else preparation reads (the document's styles, settings and fonts, the options) is
// the same between two compositions a recomposition joins; a cache also names the style set and font
// database it was made under and serves no run under others. A paragraph holding page numbers or text
// variables is found by what they show in that frame too (the page's name, the variables' values), so
// that it is kept for the page it begins on and taken again only where they show the same. Paragraphs
// whose preparation reads more than these (markers of any other kind, list labels, nested line and
// GREP styles, tables, a label before the story) are not kept.
//
// Entries are held in a form that does not depend on the paragraph's place: glyphs count their text
// from the paragraph's start and name their run styles by the entry's own list, interned into the
// run's table in the order preparation interned them (so the table grows as a fresh preparation
// would grow it). They are shared between the caches of successive compositions.
#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compose/detail/prepare.hpp"
#include "compose/run_style.hpp"
#include "doc/doc_settings.hpp"
#include "doc/shared.hpp"
#include "doc/story/story.hpp"

namespace qv {
struct Document;
}

namespace qv::fonts {
class FontDb;
}

namespace qv::compose::detail {

// A prepared paragraph's glyphs held compactly: what runs of glyphs share (their face, style and
// metrics) once per stretch of glyphs sharing it, the rest per glyph, and the offsets and hangs that
// are rarely other than zero apart. Unpacked, they are the glyphs packed, bit for bit.
struct PackedGlyphs {
  struct Shared {
    std::shared_ptr<const shape::RunMetrics> run;  // the record of the stretch's first glyph
    std::uint32_t style = 0;
    bool rtl = false;
    std::uint16_t glyph_high = 0;  // the high half of the glyph ids
    std::uint32_t first = 0;       // the index of the stretch's first glyph
    shape::UprightBlock source;
  };
  // 12 bytes a glyph, of the 112 a shape::Glyph takes: a book's paragraphs hold some 700,000. A
  // paragraph's glyphs have few distinct advances (a sixth as many as glyphs in a book's text), so
  // each glyph names its advance in the paragraph's list of them; the stretch whose shared values a
  // glyph takes is the last one starting at or before it. Glyphs whose values do not fit (text more
  // than 16 MiB past the paragraph's start, a character past 21 bits, a break class past 5, more than
  // 65,536 distinct advances) are not packed at all. A cluster of kLongText bytes or more keeps its
  // length in `long_texts`.
  struct Own {
    static constexpr std::uint32_t kChBits = 21, kBreakBits = 5, kPosBits = 24;
    static constexpr std::uint32_t kLongText = 255;
    std::uint32_t place = 0;  // the text from the paragraph's start below kPosBits, its length above
    std::uint32_t bits = 0;   // the character, the break class above it, the flags above both
    std::uint16_t glyph_low = 0;  // the low half of the glyph id
    std::uint16_t advance = 0;    // index into `advances`
    std::uint32_t text_pos() const noexcept { return place & ((1u << kPosBits) - 1); }
    // The cluster's length in bytes, or kLongText when `long_texts` holds it.
    std::uint32_t short_len() const noexcept { return place >> kPosBits; }
    bool has_text() const noexcept { return short_len() != 0; }
    char32_t ch() const noexcept { return bits & ((1u << kChBits) - 1); }
    std::uint8_t break_after() const noexcept {
      return static_cast<std::uint8_t>((bits >> kChBits) & ((1u << kBreakBits) - 1));
    }
    std::uint8_t flags() const noexcept { return static_cast<std::uint8_t>(bits >> (kChBits + kBreakBits)); }
  };
  struct Offsets {
    std::uint32_t glyph = 0;
    double x_offset = 0, y_offset = 0, hang = 0;
  };
  struct LongText {
    std::uint32_t glyph = 0;
    std::uint64_t len = 0;
  };
  std::vector<Shared> shared;  // by their first glyph, the first from glyph 0
  std::vector<Own> glyphs;
  std::vector<double> advances;  // each distinct advance once (bit for bit), in the order first met
  std::vector<Offsets> offsets;  // by glyph, of those with any not +0
  std::vector<LongText> long_texts;  // by glyph, of those of kLongText bytes or more

  // The index of the stretch glyph i takes its shared values from: for a walk in glyph order, the
  // stretch `from` (that of a glyph before it) or one after.
  std::size_t stretch_of(std::size_t i, std::size_t from = 0) const noexcept {
    while (from + 1 < shared.size() && shared[from + 1].first <= i) ++from;
    return from;
  }
  // The same found by search, for a glyph read on its own.
  std::size_t stretch_at(std::size_t i) const noexcept;
  // Glyph i's cluster length in bytes.
  std::uint64_t text_len(std::size_t i) const noexcept {
    const std::uint32_t len = glyphs[i].short_len();
    return len < Own::kLongText ? len : long_text_len(i);
  }
  std::uint64_t long_text_len(std::size_t i) const noexcept;
};

// The glyphs packed, their text counted from `start` and their styles renamed by `styles`; none when
// they do not fit the packed form or `styles` renames a glyph's style to kNoStyle (below).
std::optional<PackedGlyphs> pack_glyphs(const std::vector<shape::Glyph>& glyphs, std::size_t start,
                                        const std::vector<std::uint32_t>& styles);
// The same, taken from `earlier` (the glyphs packed before, their text from `start` on, with the
// style indices of another table, `earlier_styles` giving each one's index in the glyphs' table) when
// it unpacks to the glyphs bit for bit, their styles too: its styles renamed, and its storage moved
// when nothing else holds it. Packed anew otherwise. Either way the result is what packing them gives.
// `known_same`: the glyphs are known to be `earlier` unpacked through `earlier_styles` (unpack_glyphs),
// unchanged since, so that only the styles' names are checked, not every glyph.
std::optional<PackedGlyphs> pack_glyphs(const std::vector<shape::Glyph>& glyphs, std::size_t start,
                                        const std::vector<std::uint32_t>& styles,
                                        std::shared_ptr<PackedGlyphs> earlier,
                                        const std::vector<std::uint32_t>& earlier_styles, bool known_same = false);
// A style index that names no style, in a list of renamings.
inline constexpr std::uint32_t kNoStyle = 0xFFFFFFFFu;
// The glyphs unpacked, their text from `start` on and their styles renamed by `styles`.
void unpack_glyphs(const PackedGlyphs& packed, std::size_t start, const std::vector<std::uint32_t>& styles,
                   std::vector<shape::Glyph>& out);
// The glyphs [first, last) of `packed` unpacked so into `out` from index `at` on, `out` cut or grown
// to end with them; the glyphs it holds there already are overwritten in place.
void unpack_glyph_range(const PackedGlyphs& packed, std::size_t start, const std::vector<std::uint32_t>& styles,
                        std::size_t first, std::size_t last, std::vector<shape::Glyph>& out, std::size_t at);
// The index of the first packed glyph whose text (from `start` on) begins at or after `pos`, the
// glyphs running in text order; and whether the glyph at `i` begins a unit (no cluster's tail) at `pos`.
std::size_t packed_glyph_at(const PackedGlyphs& packed, std::size_t start, std::uint64_t pos);
bool packed_starts_unit(const PackedGlyphs& packed, std::size_t start, std::size_t i, std::uint64_t pos);
// Whether the packed glyph is one of the paragraph's list label.
bool packed_label(const PackedGlyphs::Own& o);
// Whether unpacking `packed` with its text from `start` on would give `glyphs` bit for bit, every field
// but the style index (which unpacking renames): one pass, with nothing unpacked.
bool packed_as(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs);
// packed_as, the style index of every glyph too, as `styles` renames the packed one (an index it
// does not hold never matches).
bool packed_as(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs,
               const std::vector<std::uint32_t>& styles);
// Both in one pass: whether unpacking `packed` gives `glyphs` bit for bit but the style index (glyphs),
// and their style indices too as `styles` renames the packed ones (styled); with no `styles`, glyphs at
// most.
enum class PackedMatch : std::uint8_t { none, glyphs, styled };
PackedMatch packed_match(const PackedGlyphs& packed, std::size_t start, std::span<const shape::Glyph> glyphs,
                         const std::vector<std::uint32_t>* styles);
// Whether `styles` names every style index of `packed`: then unpacking through them gives glyphs that
// packed_as finds, their styles included, to be `packed`.
bool names_every_style(const PackedGlyphs& packed, const std::vector<std::uint32_t>& styles);
// Whether every style index of `packed` has a name in `styles` once `earlier_styles` renames it: then
// pack_glyphs can keep that packing (given the same glyphs), its styles renamed.
bool renames_into(const PackedGlyphs& packed, const std::vector<std::uint32_t>& earlier_styles,
                  const std::vector<std::uint32_t>& styles);

// The run styles of an entry, read as a list. Entries whose lists are equal share one (most of a
// story's paragraphs are set in the same few styles, and a style takes some 400 bytes): a list is
// never changed once an entry holds it.
class EntryStyles {
 public:
  EntryStyles() = default;
  explicit EntryStyles(std::shared_ptr<const std::vector<RunStyle>> list) : list_(std::move(list)) {}
  const std::vector<RunStyle>& list() const noexcept { return list_ ? *list_ : none(); }
  auto begin() const noexcept { return list().begin(); }
  auto end() const noexcept { return list().end(); }
  std::size_t size() const noexcept { return list().size(); }
  bool empty() const noexcept { return list().empty(); }
  const RunStyle& operator[](std::size_t i) const noexcept { return list()[i]; }
  const std::shared_ptr<const std::vector<RunStyle>>& shared() const noexcept { return list_; }

 private:
  static const std::vector<RunStyle>& none() noexcept {
    static const std::vector<RunStyle> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<RunStyle>> list_;
};

struct CachedParagraph {
  std::string text;
  std::vector<CharRun> runs;  // cut to the paragraph, in order
  ParaFormat format;
  bool vertical = false;
  std::optional<double> grid_step;
  // What its page numbers show (the page's name), when it holds one; what its text variables show
  // (the values of all of them), when it holds one.
  std::optional<std::string> page_name;
  std::optional<std::vector<std::string>> variables;
  // What its cross-references show, in text order (empty when it holds none).
  std::vector<std::string> xrefs;
  // A part of a paragraph as preparing it again on another page shapes it (prepare_part_here): the
  // text and runs are the part's, and only the glyphs are kept.
  bool part = false;
  EntryStyles styles;  // in the order preparation interned them
  // Its glyphs, their text counted from the paragraph's start and their styles indices into `styles`;
  // the rest of the preparation without glyphs, bidirectional levels, substitution context, laid
  // lines or measured metrics, a drop cap's glyphs held as the glyphs are.
  PackedGlyphs glyphs;
  PreparedValues prepared;
  std::size_t bytes = 0;
  std::uint64_t lineage = 0;  // of the cache that first kept it (PreparedCache::lineage)
};

// The entries a composition keeps: those it made or took itself, over the cache of the composition
// before it (which it holds), so that what the earlier compositions kept stays found without being
// copied. Every kDepth compositions the newest layers are joined into one (see following), and now and
// then all of them, keeping only entries some paragraph of the story then has the whole key of (its
// text, the runs over it and its format). A composition that left a paragraph unkept for the budget
// has the next one join them all, at most once every kDepth compositions: entries for runs or formats
// changed since do not hold the budget for long.
class PreparedCache {
 public:
  // The most bytes of entries a cache holds with those below it; past them, no paragraph is kept.
  static constexpr std::size_t kBudget = std::size_t{64} << 20;
  static constexpr std::size_t kDepth = 32;
  // Sets the budget of the caches made from now on (kBudget unless set) and gives the one before: for
  // tests, which show what happens at the budget without preparing 64 MiB of paragraphs.
  static std::size_t set_budget(std::size_t bytes) noexcept;

  PreparedCache(const Document& document, const fonts::FontDb* database);

  // The cache for a composition of `story` after the one that kept `earlier` (none for a first one,
  // or when the earlier one was made under other styles, settings or fonts).
  static std::shared_ptr<PreparedCache> following(const Document& document, const fonts::FontDb* database,
                                                  const Story& story,
                                                  const std::shared_ptr<const PreparedCache>& earlier);

  // The entry kept under the key, or null.
  std::shared_ptr<const CachedParagraph> find(std::size_t hash, const CachedParagraph& key) const;
  // Keeps the entry (unless one under its key is kept already, or the budget is spent); the one kept
  // under its key now, or null.
  std::shared_ptr<const CachedParagraph> add(std::size_t hash, std::shared_ptr<const CachedParagraph> entry);
  // The bytes of the entries held, with those below.
  std::size_t bytes() const noexcept { return bytes_; }
  // Whether the budget is spent, noting then that a paragraph goes unkept for it.
  bool spent() noexcept;
  // Whether the budget is not spent yet, noting nothing.
  bool has_room() const noexcept { return bytes_ < budget_; }
  // The styles as an entry holds them: the list the entry kept before holds when it is equal.
  EntryStyles share_styles(std::vector<RunStyle> styles);
  // Caches that follow one another under the same styles, settings and fonts share a lineage, and
  // each holds every entry the cache it follows held whose key (text, runs and format) is a
  // paragraph's of its story (joining drops only others, and a join never spends the budget). So the entry an earlier
  // composition of the lineage kept or took for a paragraph the edits since left alone is the one a
  // look-up here finds for it, in a frame prepared alike.
  std::uint64_t lineage() const noexcept { return lineage_; }

 private:
  struct Made {
    Shared<styles::Styles> styles;
    const fonts::FontDb* database = nullptr;
    std::uint32_t font_scope = 0;
    AdvancedType advanced_type;
    bool glyph_fallback = false;
    std::vector<std::string> hidden_conditions;
    std::size_t hyphenation_exceptions = 0;  // their hash
    bool operator==(const Made&) const = default;
  };
  static Made made_of(const Document& document, const fonts::FontDb* database);
  // The bytes of the entries this layer holds itself.
  std::size_t own_bytes() const noexcept { return bytes_ - (below_ ? below_->bytes_ : 0); }
  Made made_;
  std::shared_ptr<const PreparedCache> below_;
  std::size_t depth_ = 0;  // caches below this one
  std::size_t budget_;
  // Compositions since the entries were last all joined (or the lineage began), and whether one of
  // them left a paragraph unkept for the budget since.
  std::size_t since_joined_ = kDepth;  // a lineage begins as if joined long before
  bool refused_ = false;
  std::uint64_t lineage_ = 0;
  std::unordered_multimap<std::size_t, std::shared_ptr<const CachedParagraph>> entries_;
  std::size_t bytes_ = 0;
  EntryStyles last_styles_;  // the styles of the entry made last (share_styles)
  // A bit for the hash of each entry this layer holds: a look-up walks past the layers that hold none
  // under its hash without probing their tables (they are many after a run of edits, and most look-ups
  // find their entry in the lowest).
  static constexpr std::size_t kFilterWords = 64;
  std::array<std::uint64_t, kFilterWords> filter_{};
  static std::pair<std::size_t, std::uint64_t> filter_bit(std::size_t hash) noexcept {
    const std::size_t bit = static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15u) >> 52);
    return {bit / 64 % kFilterWords, std::uint64_t{1} << (bit % 64)};
  }
};

// Attribute sets compare field by field; copies of one set share their storage and are equal at once.
bool same_attrs(const auto& a, const auto& b) { return a.shares_with(b) || a == b; }
inline bool same_char_format(const CharFormat& a, const CharFormat& b) {
  return a.style == b.style && same_attrs(a.over, b.over);
}
inline bool same_para_format(const ParaFormat& a, const ParaFormat& b) {
  return a.style == b.style && a.table == b.table && same_attrs(a.para, b.para) && same_attrs(a.chars, b.chars);
}

struct Run;

// The key of paragraph p as the run would prepare it in `frame`, hashed into `hash`; none when the
// paragraph is not kept. Moves the run's place in the story's character runs (Run::runs_at).
std::optional<CachedParagraph> cache_key(Run& run, std::size_t p, const styles::ResolvedPara& resolved,
                                         std::size_t frame, std::size_t& hash);

// Whether `entry`, kept or taken for paragraph p's text, runs and format by an earlier composition
// of the run's cache lineage, is the one cache_key and a look-up would find for p in `frame`.
bool stands_for_key(const Run& run, std::size_t p, const styles::ResolvedPara& resolved, std::size_t frame,
                    const CachedParagraph& entry);

// The key of the part [from, to) of paragraph p shaped in `context` (see CachedParagraph::part),
// hashed into `hash`; none when the part is not kept (it holds a marker other than page numbers and
// text variables, or the run has no cache).
std::optional<CachedParagraph> part_key(const Run& run, std::size_t p, std::size_t from, std::size_t to,
                                        const shape::SubstCtx& context, std::size_t& hash);
// Keeps the part's glyphs, shaped from `from` on with the run's styles `interned` as its shaping
// interned them, under `key` (nothing when the budget is spent or they do not pack).
void keep_part(Run& run, CachedParagraph&& key, std::size_t hash, const std::vector<shape::Glyph>& glyphs,
               std::size_t from, const std::vector<std::uint32_t>& interned);
// The run's style index of each of the part entry's styles, interned into the run's table as its
// shaping interned them.
std::vector<std::uint32_t> intern_part_styles(Run& run, const CachedParagraph& entry);

// Takes paragraph p's preparation from the entry into `out`: the glyphs (left in the entry when
// `packed`, see Prepared::packed), values and breaks, its run styles interned into the run's table.
// What preparing does beside (the substitution context, the footnote numbers, the bidirectional
// levels, the list counter, note_prepared) the caller does.
void take_from_cache(Run& run, TextRange range, const std::shared_ptr<const CachedParagraph>& entry,
                     Prepared& out, bool packed = false);

}  // namespace qv::compose::detail
