#pragma once
// The renderer's cache of placed glyph outlines, per composed frame: for every line, the outlines of
// its visible glyphs already scaled, skewed, turned and moved to their places, one path per run style
// (so a style's glyphs fill and stroke in one call), with the line's underline and strikethrough bars
// and its ink bounds. Coordinates are the frame's text coordinates in points, y down.
//
// A frame is known by the identity of the shared composed story and the frame's item id, never by
// contents: a recomposed story (a new shared value) misses, and the old entry ages out. An entry does
// not keep the composed story it was built from alive (a composed book is tens of megabytes, and every
// edit of it makes a new one, whose memory is best the old one's): it watches it, and once that has
// gone the entry is dropped, before any lookup could take another composition at the same address
// for it.
//
// A line's outlines are set on a baseline at y = 0 and drawn moved down to the line's (FrameGlyphs::
// on_zero): a line that only moved, as every line after one that gained or lost a line does, draws
// the same outlines wherever it went. So besides the frames the cache keeps the lines it built lately
// by what they draw (each glyph's face, id, place along the line and off the baseline, size and
// advance, and what of its run style the outlines and bars take), and a frame of a new composition
// takes the lines it holds again from there instead of outlining them anew. Both take the outlines
// through the same transform, so they draw the same bytes. Lines of a vertical frame, whose turned
// glyphs are placed by the baseline itself, keep the frame's coordinates and are not kept by line.
//
// A frame's lines are built as they are asked for, each in pieces of at most kPieceGlyphs glyphs: a
// render that shows a few lines of a frame (a patch after a keystroke, a page seen at its edge), or a
// little of a line far wider than its frame (one word of a megabyte, which composition sets on one
// line), outlines those pieces alone, and the others are added when a later render asks for them. So
// drawing costs what is shown, and no one build holds more than a piece's outlines.
//
// A cache belongs to one renderer and is used by the thread running its renders; it has no lock.
// A line once built never changes, and FrameGlyphs may be shared: one handed out stays valid after
// its entry is evicted, and lines built later are added to it in place.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/composed.hpp"
#include "doc/ids.hpp"
#include "geom/bezpath.hpp"
#include "geom/rect.hpp"
#include "render/raster.hpp"

namespace qv::fonts {
class FontDb;
}

namespace qv::text {

// An underline or strikethrough bar.
struct Bar {
  std::string color;  // swatch name
  float tint = 1;
  Rect rect;
  friend bool operator==(const Bar&, const Bar&) = default;
};

// The glyphs of one line are outlined in pieces of this many (the last may hold fewer).
inline constexpr std::size_t kPieceGlyphs = 512;

// The pieces of a line: one for a line of at most kPieceGlyphs glyphs (an empty one for none), else
// one per kPieceGlyphs glyphs begun.
std::size_t piece_count(const compose::Line& line);

// One piece of a frame's lines: line `line`, its glyphs from `piece` × kPieceGlyphs on.
struct PieceRef {
  std::size_t line = 0;
  std::size_t piece = 0;
};

// The outlines of one piece of a line, in the frame's text coordinates (or set on y = 0: FrameGlyphs).
struct LineGlyphs {
  // The union of the style paths' boxes, each grown by its style's stroke weight (unless the stroke
  // is "[None]"), and of the bars; none when the line has neither outlines nor bars.
  std::optional<Rect> bounds;
  // One path per run style (index into the story's run_styles), in order of first occurrence.
  std::vector<std::pair<std::uint32_t, BezPath>> paths;
  // What the rasteriser finds of each path before it fills it, in the order of `paths`, found once
  // so that a line kept and drawn again costs no look over its points (raster::Context::fill_held_path).
  std::vector<raster::HeldFacts> facts;
  std::vector<Bar> underlines;
  std::vector<Bar> strikes;
  std::uint64_t glyph_count = 0;  // glyphs whose outlines went into `paths`
};

struct FrameGlyphs {
  std::vector<std::size_t> first;  // of each line of the frame, its first piece; then the pieces in all
  // The pieces of every line, in order; none until built. A piece may be another frame's too.
  std::vector<std::shared_ptr<const LineGlyphs>> pieces;
  std::uint64_t cost = 0;  // path elements in all paths of the pieces built
  // Whether the pieces are set on a baseline at y = 0 (a horizontal frame's), their paths, bars and
  // bounds drawn moved down to their line's baseline; else they stand where they are drawn.
  bool on_zero = false;

  const LineGlyphs& piece(PieceRef p) const { return *pieces[first[p.line] + p.piece]; }
};

// The placed outlines and bars of the line's glyphs [begin, end) (both clamped to its glyphs).
// `vertical` is the frame's; glyphs set sideways in vertical text get their quarter turn
// (compose::vertical_xf).
LineGlyphs build_line(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                      bool vertical, std::size_t begin = 0, std::size_t end = SIZE_MAX);

class GlyphCache {
 public:
  // Past `evict_above` path elements in all, or past `most_entries` frames, entries not used in the
  // current generation are dropped, least recently used first, until the total is at most `evict_to`
  // and the frames at most half `most_entries`; when every entry left was used in this generation
  // (a page of thousands of frames), none is looked for again until the generation moves. Entries
  // whose composition has gone are dropped at the first lookup of a generation that misses.
  struct Limits {
    std::uint64_t evict_above = 2'000'000;
    std::uint64_t evict_to = 1'000'000;
    std::size_t most_entries = 1024;
    // The lines kept by what they draw: past this many path elements in all (with a quarter of one
    // for each glyph of the lines' lists they hold), the least recently used go (a few screens of
    // dense text; lines a frame holds stay with it).
    std::uint64_t lines_above = 600'000;
    std::uint64_t lines_to = 300'000;
  };

  GlyphCache() = default;
  explicit GlyphCache(Limits limits) : limits_(limits) {}

  // The glyphs of `frame`, which must be one of the story's frames: the cached ones when this story
  // value and frame id were built before (nothing else is compared), with the pieces listed in
  // `pieces` (pieces the frame's lines lack are passed over) built now from the process-wide font
  // database where they were not yet. Never fails.
  std::shared_ptr<const FrameGlyphs> get(const compose::ComposedRef& story, const compose::FrameText& frame,
                                         std::span<const PieceRef> pieces);
  // The same with every piece of the lines listed in `lines` (indexes into the frame's lines).
  std::shared_ptr<const FrameGlyphs> get(const compose::ComposedRef& story, const compose::FrameText& frame,
                                         std::span<const std::size_t> lines);
  // The same with every line of the frame built.
  std::shared_ptr<const FrameGlyphs> get(const compose::ComposedRef& story, const compose::FrameText& frame);

  // The renderer advances the generation once per render; entries used in the current generation
  // are never evicted.
  void advance_generation() { ++generation_; }
  std::uint64_t generation() const { return generation_; }
  std::uint64_t total_cost() const { return total_cost_; }
  std::size_t size() const { return entries_.size(); }
  // Entries looked at by the sweeps for gone compositions and by eviction, in all: what the cache's
  // upkeep costs, which grows with the entries dropped and the generations, never with the entries
  // kept times the misses.
  std::uint64_t looked_over() const { return looked_over_; }
  bool contains(const compose::ComposedStory* story, ItemId frame) const { return entries_.contains({story, frame}); }
  // Pieces a frame took from the lines kept instead of building them, in all; and the lines kept now,
  // with their cost (path elements, and a quarter of one a glyph of the lists they hold).
  std::uint64_t lines_reused() const { return lines_reused_; }
  std::size_t lines_kept() const { return lines_.size(); }
  std::uint64_t lines_cost() const { return lines_cost_; }

 private:
  using Key = std::pair<const compose::ComposedStory*, ItemId>;
  struct Entry {
    std::weak_ptr<const compose::ComposedStory> story;  // whether the composition keyed by address lives
    std::shared_ptr<FrameGlyphs> glyphs;
    std::uint64_t used = 0;  // the generation in which the entry was last returned
    std::list<Key>::iterator place;  // in `recent`
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>{}(k.first) ^ (std::hash<ItemId>{}(k.second) * 0x9E3779B97F4A7C15ull);
    }
  };

  void evict();
  // Drops the entries whose composition has gone.
  void drop_gone();

  // What of a run style a piece's outlines and bars take: its skew, bars and stroke (the bounds).
  struct Look {
    double skew = 0;
    bool warichu = false;
    bool underline = false, strike = false, stroked = false;
    std::string underline_color, strike_color;
    double underline_offset = 0, underline_weight = 0, strike_offset = 0, strike_weight = 0, stroke_weight = 0;
    float underline_tint = 1, strike_tint = 1;
    friend bool operator==(const Look&, const Look&) = default;
  };
  // A line's piece kept by what it draws: the line's glyphs (shared with its composition, which keeps
  // their faces alive, so that no other face takes a kept one's address), the piece's glyphs
  // [begin, end), the look of each style they name (none past the story's styles) and the outlines.
  struct KeptLine {
    std::uint64_t hash = 0;
    compose::GlyphList glyphs;
    std::size_t begin = 0, end = 0;
    std::vector<std::pair<std::uint32_t, std::optional<Look>>> looks;
    std::shared_ptr<const LineGlyphs> built;
    std::uint64_t cost = 0;
  };
  // The outlines of piece `begin` of a horizontal frame's line: the kept ones when a line drawing the
  // same was built lately, else built now and kept.
  std::shared_ptr<const LineGlyphs> line_piece(const fonts::FontDb& db, const compose::ComposedStory& story,
                                               const compose::Line& line, std::size_t begin, std::size_t end);

  // Drops one entry, from both the map and `recent_`.
  void erase(std::unordered_map<Key, Entry, KeyHash>::iterator it);

  std::unordered_map<Key, Entry, KeyHash> entries_;
  // The keys of all entries, the one returned last first: eviction takes from the back, so a miss
  // costs the entries it drops and no look over the others. Entries of one generation stand before
  // those of any earlier one, so the back is used in the current generation only when all are.
  std::list<Key> recent_;
  std::uint64_t total_cost_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t looked_over_ = 0;
  // The generation in which gone compositions were last looked for, and in which eviction last found
  // every entry in use (none when never).
  std::optional<std::uint64_t> swept_in_;
  std::optional<std::uint64_t> full_in_;
  Limits limits_;
  // The lines kept, the one used last first, and where each is by its hash.
  std::list<KeptLine> lines_;
  std::unordered_multimap<std::uint64_t, std::list<KeptLine>::iterator> line_index_;
  std::uint64_t lines_cost_ = 0;
  std::uint64_t lines_reused_ = 0;
};

}  // namespace qv::text
