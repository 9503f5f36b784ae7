// The composed text of frames as real text: backgrounds, tables, underlines, glyph runs with their
// embedded fonts and the story text they stand for, strikethroughs and placed notes; runs whose font
// cannot be embedded as outlines.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/composed.hpp"
#include "compose/vertical_glyph.hpp"
#include "doc/limits.hpp"
#include "doc/document.hpp"
#include "doc/items/stroke.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "color/swatch.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/document.hpp"
#include "pdf/exporter.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {

namespace {

// Runs take glyphs whose scales agree this closely. A glyph off its run's baseline (a mark the font
// sets above its base, a letter of a cursive join, a character moved by a baseline shift of its run
// style's) stays in the run under a text rise: were it a run apart, a cluster's text would be given
// by each of its runs. A filler stretches a letter on its own baseline only.
constexpr double kSameScale = 1e-9;
constexpr double kSameY = 1e-6;

// Whether a glyph at baseline offset `y` can be drawn within a run set at `ref`: by a finite rise.
bool can_rise(double y, double ref) { return std::isfinite(y - ref); }

// The slant of a run style's skew, as the run's text matrix takes it (its third entry).
double slant_of(const compose::RunStyle& rs) {
  const double skew = std::isfinite(rs.skew) ? rs.skew : 0.0;
  return skew == 0 ? 0.0 : -std::tan(skew * std::numbers::pi / 180);
}

// A glyph, or the values glyphs of a packed line share, that draws.
template <class G>
bool drawable(const G& g) {
  return g.visible && g.sx > 0 && g.sy > 0 && g.face != nullptr;
}

// Whether glyphs of shared values `g` go on with a run of a line without fillers in horizontal text
// begun by a glyph of `ref` (their ids apart): what frame_text's rule for unpacked glyphs asks.
bool joins(const compose::GlyphList::Shared& g, const compose::GlyphList::Shared& ref) {
  return drawable(g) && g.face == ref.face && g.style == ref.style && !(std::abs(g.sx - ref.sx) > kSameScale) &&
         !(std::abs(g.sy - ref.sy) > kSameScale) && can_rise(g.y, ref.y);
}

// Whether glyph `g` goes on with the cluster of glyph `before`, just before it on the line: every glyph
// of a cluster names the cluster's bytes.
template <class A, class B>
bool same_cluster(const A& before, const B& g) {
  return !before.filler && !g.filler && g.len > 0 && g.offset == before.offset && g.len == before.len;
}

// Whether filler glyph `f` (a tatweel over a kashida) stretches glyph `g`: the letter whose text ends
// where the kashida stands, drawn in the same face and style on the same baseline.
bool stretches(const compose::PlacedGlyph& f, const compose::PlacedGlyph& g) {
  return !g.filler && g.len > 0 && g.offset + g.len == f.offset && g.face == f.face && g.style == f.style &&
         std::abs(g.sy - f.sy) <= kSameScale && std::abs(g.y - f.y) <= kSameY;
}

// Composition puts a line's fillers after its letters. Each filler is moved to just after the letter
// it stretches, so that the two are drawn as one piece of the letter's text: an extractor then sees
// the letter reach across the kashida to its neighbour and keeps the word whole, where a gap as wide
// as the kashida would split it. Fillers whose letter is not found stay where they were. Linear in
// the line: the letters are indexed by where their text ends.
void place_fillers(std::vector<compose::PlacedGlyph>& glyphs) {
  if (std::none_of(glyphs.begin(), glyphs.end(), [](const compose::PlacedGlyph& g) { return g.filler; })) return;
  std::unordered_map<std::uint64_t, std::size_t> letter_ending_at;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    if (!glyphs[k].filler && glyphs[k].len > 0) letter_ending_at.insert_or_assign(glyphs[k].offset + glyphs[k].len, k);
  }
  std::vector<std::vector<std::size_t>> beside(glyphs.size());
  std::vector<std::size_t> unplaced;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    if (!glyphs[k].filler) continue;
    const auto owner = letter_ending_at.find(glyphs[k].offset);
    if (owner != letter_ending_at.end() && stretches(glyphs[k], glyphs[owner->second])) {
      beside[owner->second].push_back(k);
    } else {
      unplaced.push_back(k);
    }
  }
  // A filler goes on the side of its letter where it stands (before a right-to-left letter, whose
  // kashida is on its left), so that each piece is drawn in the order of its place on the line: an
  // extractor gives a span the box from its first glyph's start to its last glyph's end.
  std::vector<compose::PlacedGlyph> out;
  out.reserve(glyphs.size());
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    if (glyphs[k].filler) continue;
    for (const std::size_t f : beside[k]) {
      if (glyphs[f].x < glyphs[k].x) out.push_back(glyphs[f]);
    }
    out.push_back(glyphs[k]);
    for (const std::size_t f : beside[k]) {
      if (!(glyphs[f].x < glyphs[k].x)) out.push_back(glyphs[f]);
    }
  }
  for (const std::size_t f : unplaced) out.push_back(glyphs[f]);
  glyphs = std::move(out);
}

// The letter that filler `k` stretches, as place_fillers put them: the glyph after it and its fellow
// fillers, or the one before them (not before `from`); none when `k` is no filler or has no letter.
template <class Glyphs>
std::optional<std::size_t> stretched_letter(const Glyphs& glyphs, std::size_t k, std::size_t from = 0) {
  if (k >= glyphs.size() || !glyphs[k].filler) return std::nullopt;
  std::size_t next = k + 1;
  while (next < glyphs.size() && glyphs[next].filler) ++next;
  if (next < glyphs.size() && stretches(glyphs[k], glyphs[next])) return next;
  std::size_t prev = k;
  while (prev > from && glyphs[prev - 1].filler) --prev;
  if (prev > from && stretches(glyphs[k], glyphs[prev - 1])) return prev - 1;
  return std::nullopt;
}

// Story markers (tables, notes, anchors, ...) are private-use characters U+E000 to U+E1FF: in UTF-8
// EE 80 80 to EE 87 BF.
bool holds_marker(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xEE && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(bytes[i + 1]) <= 0x87) {
      return true;
    }
  }
  return false;
}

bool is_marker(char32_t c) { return c >= 0xE000 && c <= 0xE1FF; }

bool on_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The clusters of a run's `n` glyphs in `o` whose glyphs are its characters one for one, in order: a
// letter (or its joining form) and the marks typed after it, each mark drawn from its own character
// in the font's map (a font with no precomposed letter, a fathatan over an alef). Each glyph is given
// its own character rather than the cluster's text as a whole: an extractor then reads each through
// the font's map, as it reads a letter alone, and keeps the mark with its letter, where it sets an
// /ActualText span apart from the letters around it as a word of its own (a mark moved back over its
// letter ends the span short of the letter's end). Other clusters (a character drawn as two glyphs,
// glyphs in an order other than their characters') keep their text as one.
void split_clusters(std::string_view text, const std::map<std::uint32_t, char32_t>& chars, Glyph* o, std::size_t n) {
  for (std::size_t k = 0; k + 1 < n;) {
    std::size_t j = k + 1;
    while (j < n && o[j].text_start == o[k].text_start && o[j].text_end == o[k].text_end) ++j;
    const std::size_t start = o[k].text_start, end = o[k].text_end;
    if (j - k > 1 && start < end && end <= text.size()) {
      bool one_for_one = true;
      std::size_t at = start;
      for (std::size_t m = k; m < j && one_for_one; ++m) {
        if (at >= end) {
          one_for_one = false;
          break;
        }
        const char32_t c = utf8::next_code_point(text, at);
        // The first glyph is the letter, in whatever form (a joining form the map reaches from a
        // presentation form, or not at all); every glyph after it must be drawn from its character.
        // A mark drawn ahead of its letter (an Indic vowel sign) breaks the pairing there.
        if (m == k) continue;
        const auto found = chars.find(o[m].id);
        one_for_one = found != chars.end() && found->second == c && at <= end;
      }
      if (one_for_one && at == end) {
        at = start;
        for (std::size_t m = k; m < j; ++m) {
          o[m].text_start = at;
          utf8::next_code_point(text, at);
          o[m].text_end = at;
        }
      }
    }
    k = j;
  }
}

// A run's glyphs as the PDF writer takes them, `out` one for each, and the text they stand for in
// `text` (both lists cleared first): a glyph's pen advance is the x to the next glyph (its own
// advance for the last) in ems of `unit` points; its text is its story bytes where they are whole
// characters holding no marker, else what its font maps the glyph from (the lowest character in
// `chars`), else its cluster's or the glyph before's, else U+FFFD; a filler stands for nothing, or
// for the letter it stretches, whose run scale `first_sx` its own scale is taken against. A glyph off
// the run's baseline `base_y` is raised to its own (Glyph::rise) and its pen moved back by what the
// run's `slant` moves a raised origin, so that its origin stands where the layout put it. With
// `told`, the glyphs of the first glyph's cluster stand for no text (Exporter::run). Kept out of
// Exporter::run: inside it, the per-glyph values went to the stack and back at every glyph of a
// book for want of registers.
[[gnu::noinline]] void glyph_texts(std::span<const compose::PlacedGlyph> glyphs, std::string_view story_text, double unit,
                                   double first_sx, double base_y, double slant, bool told,
                                   const std::map<std::uint32_t, char32_t>& chars, std::string& text,
                                   std::vector<Glyph>& out) {
  text.clear();
  const std::size_t n = glyphs.size();
  std::size_t told_until = 0;
  if (told) {
    while (told_until < n && (told_until == 0 || same_cluster(glyphs[told_until - 1], glyphs[told_until]))) ++told_until;
  }
  out.resize(n);
  Glyph* const o = out.data();
  // Where glyph k's pen stands: its origin, moved back by what the slant moves it when raised (none
  // on the run's baseline, where the difference is exactly 0).
  const auto pen_x = [&](std::size_t k) __attribute__((always_inline)) {
    return glyphs[k].x - slant * (glyphs[k].y - base_y);
  };
  // text.size(), changed only by the appends below.
  std::size_t base = 0;
  // Story bytes of neighbouring glyphs stand side by side in the story (a line's text runs on from
  // glyph to glyph), so they are appended as one piece: `held` is the story range appended last and
  // not written to `text` yet, which is as if it were.
  std::size_t held_from = 0, held_to = 0;
  const auto flush = [&] {
    text.append(story_text.substr(held_from, held_to - held_from));
    base = text.size();
    held_from = held_to = 0;
  };
  const auto append_char = [&](char32_t c) {
    utf8::append(text, c);
    base = text.size();
  };
  bool prev_from_story = false;
  bool any_stretching = false;  // fillers that take the range of the letter they stretch
  for (std::size_t k = 0; k < n; ++k) {
    // Nearly every glyph: a letter whose story bytes go on from those held. They start where the held
    // ones end, a character boundary already checked, and a single byte holds no marker, so of the
    // tests below only its end's is left. Such letters are taken in a loop of their own, what they
    // read and change held in registers (the lambdas above keep `held` in memory); its text position
    // is its story offset moved by what `text` holds before the held bytes.
    if (held_to != held_from) {
      const char* const story = story_text.data();
      const std::size_t story_size = story_text.size();
      const std::size_t shift = base - held_from;
      std::size_t to = held_to;
      const std::size_t from = k;
      for (; k < n; ++k) {
        const compose::PlacedGlyph& g = glyphs[k];
        if (g.filler || g.offset != to || g.len - 1 >= story_size - to) break;
        const std::size_t end = to + g.len;
        if (end != story_size && (static_cast<unsigned char>(story[end]) & 0xC0) == 0x80) break;
        if (g.len != 1 && holds_marker(story_text.substr(to, g.len))) break;
        Glyph& w = o[k];
        w.id = g.gid;
        w.scale = 1;
        w.rise = to_f32(base_y - g.y);
        const double dx = k + 1 < n ? pen_x(k + 1) - pen_x(k) : g.advance;
        w.advance = to_f32(dx / unit);
        w.text_start = to + shift;
        w.text_end = end + shift;
        to = end;
      }
      held_to = to;
      if (k != from) prev_from_story = true;
      if (k == n) break;
    }
    const compose::PlacedGlyph& g = glyphs[k];
    Glyph& w = o[k];
    w.id = g.gid;
    w.scale = 1;
    w.rise = to_f32(base_y - g.y);
    const double dx = k + 1 < n ? pen_x(k + 1) - pen_x(k) : g.advance;
    w.advance = to_f32(dx / unit);
    const bool in_text = g.offset <= story_text.size() && g.len <= story_text.size() - g.offset;
    bool from_story = false;
    if (k < told_until) {
      w.text_start = w.text_end = 0;  // the run before gave the cluster's text
    } else if (g.filler && stretched_letter(glyphs, k)) {
      // A tatweel over a kashida beside the letter it stretches (place_fillers put it there) is part
      // of that letter's text: the two are one /ActualText span of the letter, which reaches across
      // the kashida, so the word is extracted whole and without a U+0640. The range is the letter's,
      // set once the letter's is known; the tatweel keeps its own horizontal scale within the run.
      w.scale = to_f32(g.sx / first_sx);
      w.text_start = w.text_end = 0;
      any_stretching = true;
    } else if (g.filler) {
      // Room composition filled stands for no text of the story: an empty range, written as an empty
      // /ActualText span, or the tatweel's U+0640 would be extracted inside the word.
      w.text_start = w.text_end = base + (held_to - held_from);
    } else if (g.len > 0 && k > 0 && prev_from_story && g.offset == glyphs[k - 1].offset &&
               g.len == glyphs[k - 1].len) {
      // A further glyph of the cluster before (a mark, the second part of a split letter): every glyph
      // of a cluster names the cluster's bytes, which are its text once, whatever glyphs draw them.
      w.text_start = o[k - 1].text_start;
      w.text_end = o[k - 1].text_end;
      from_story = true;
    } else if (in_text && g.len > 0 && on_boundary(story_text, g.offset) && on_boundary(story_text, g.offset + g.len) &&
               !holds_marker(story_text.substr(g.offset, g.len))) {
      if (held_to != held_from && g.offset != held_to) flush();
      if (held_to == held_from) held_from = held_to = g.offset;
      w.text_start = base + (held_to - held_from);
      held_to += g.len;
      w.text_end = base + (held_to - held_from);
      from_story = true;
    } else if (g.len == 0 && k > 0 && g.offset == glyphs[k - 1].offset && prev_from_story) {
      w.text_start = o[k - 1].text_start;
      w.text_end = o[k - 1].text_end;
      from_story = true;  // the cluster goes on
    } else if (const auto c = chars.find(g.gid); c != chars.end()) {
      flush();
      w.text_start = base;
      append_char(c->second);
      w.text_end = base;
    } else if (k > 0) {
      w.text_start = o[k - 1].text_start;
      w.text_end = o[k - 1].text_end;
    } else {
      flush();
      w.text_start = base;
      append_char(U'\uFFFD');
      w.text_end = base;
    }
    prev_from_story = from_story;
  }
  flush();
  split_clusters(text, chars, o, n);
  if (!any_stretching) return;
  for (std::size_t k = 0; k < n; ++k) {
    if (!glyphs[k].filler) continue;
    if (const std::optional<std::size_t> letter = stretched_letter(glyphs, k)) {
      o[k].text_start = o[*letter].text_start;
      o[k].text_end = o[*letter].text_end;
    }
  }
}

// What the packed run from `at` on reads of its glyphs' ends, as tagged_run reads them.
struct PackedEnds {
  double first_x = 0;
  double last_x = 0;
  double last_advance = 0;
  std::uint64_t first_offset = 0;
  // The story bytes the last glyph names, for the run after it to know whether it goes on with its
  // cluster.
  std::uint64_t last_offset = 0;
  std::uint64_t last_len = 0;
};

// The run of a line without fillers in horizontal text from glyph `at` on (drawable, of an id other
// than 0) as frame_text finds it among the glyphs unpacked, with its glyphs and text as glyph_texts
// gives them (in the first of `out`, which keeps its size from run to run): its glyph count, `at` moved
// past it. One pass over the packed glyphs finds the run and gives each glyph its text: a glyph's pen
// advance is the x to the next one's until the glyph after it is found not to go on with the run,
// when it is its own advance. Glyphs naming one shared value agree in everything the run's rule asks
// but their ids, so the rule is asked again only where that value changes; so do their baseline
// offset, and with it their rise and pen as glyph_texts gives them for the run's `slant`.
[[gnu::noinline]] std::size_t packed_run_texts(compose::GlyphList::Reader& at, std::string_view story_text, double unit,
                                               double slant, bool told, const std::map<std::uint32_t, char32_t>& chars,
                                               std::string& text, std::vector<Glyph>& out, PackedEnds& ends) {
  // A copy of the reader the loop walks: the caller's, known by reference, might lie under the
  // glyphs written as far as the compiler knows, and would be read again after each.
  compose::GlyphList::Reader r = at;
  const std::size_t room = r.size() - r.index();
  if (out.size() < room) out.resize(room);
  Glyph* const o = out.data();
  text.clear();
  const compose::GlyphList::Shared first = r.shared();
  std::uint32_t known = r.shared_index();
  bool known_joins = joins(first, first);
  // Of the glyph `r` is on: its rise, and how far its pen stands back from its origin.
  float rise = 0;
  double back = 0;
  ends.first_x = r.x();
  ends.first_offset = r.offset();
  const char* const story = story_text.data();
  const std::size_t story_size = story_text.size();
  // As in glyph_texts: `base` is text.size(), `held` the story range appended last and not written
  // to `text` yet.
  std::size_t base = 0;
  std::size_t held_from = 0, held_to = 0;
  const auto flush = [&] {
    text.append(story_text.substr(held_from, held_to - held_from));
    base = text.size();
    held_from = held_to = 0;
  };
  const auto append_char = [&](char32_t c) {
    utf8::append(text, c);
    base = text.size();
  };
  bool prev_from_story = false;
  std::uint64_t prev_offset = 0, prev_len = 0;
  std::size_t k = 0;
  // Whether the glyph `r` has stepped on to goes on with the run.
  const auto goes_on = [&]() __attribute__((always_inline)) {
    if (r.done()) return false;
    if (const std::uint32_t index = r.shared_index(); index != known) {
      known = index;
      const compose::GlyphList::Shared& s = r.shared();
      known_joins = joins(s, first);
      rise = to_f32(first.y - s.y);
      back = slant * (s.y - first.y);
    }
    return known_joins && r.gid() != 0;
  };
  for (;;) {
    if (held_to != held_from) {
      // Nearly every glyph: a letter whose story bytes go on from those held, whose start is a
      // character boundary already checked. In a loop of their own, as in glyph_texts, what they
      // read and change held in registers.
      const std::size_t shift = base - held_from;
      std::size_t to = held_to;
      const std::size_t from = k;
      bool last = false;
      for (;;) {
        const std::uint64_t offset = r.offset();
        const std::uint64_t len = r.len();
        if (offset != to || len - 1 >= story_size - to) break;
        const std::size_t end = to + len;
        if (end != story_size && (static_cast<unsigned char>(story[end]) & 0xC0) == 0x80) break;
        if (len != 1 && holds_marker(story_text.substr(to, len))) break;
        const std::uint32_t gid = r.gid();
        const double x = r.x();
        const double pen = x - back;
        const double advance = r.advance();
        Glyph& w = o[k];
        w.id = gid;
        w.scale = 1;
        w.rise = rise;
        w.text_start = to + shift;
        w.text_end = end + shift;
        prev_offset = offset;
        prev_len = len;
        to = end;
        r.next();
        ++k;
        if (!goes_on()) {
          w.advance = to_f32(advance / unit);
          ends.last_x = x;
          ends.last_advance = advance;
          ends.last_offset = offset;
          ends.last_len = len;
          last = true;
          break;
        }
        w.advance = to_f32((r.x() - back - pen) / unit);
      }
      held_to = to;
      if (k != from) prev_from_story = true;
      if (last) break;
    }
    const std::uint64_t offset = r.offset();
    const std::uint64_t len = r.len();
    const std::uint32_t gid = r.gid();
    const double x = r.x();
    const double pen = x - back;
    const double advance = r.advance();
    Glyph& w = o[k];
    w.id = gid;
    w.scale = 1;
    w.rise = rise;
    bool from_story = false;
    if (told && (k == 0 || (len > 0 && offset == prev_offset && len == prev_len))) {
      w.text_start = w.text_end = 0;  // the cluster the run before gave the text of, as in glyph_texts
    } else if (len > 0 && k > 0 && prev_from_story && offset == prev_offset && len == prev_len) {
      w.text_start = o[k - 1].text_start;  // the cluster goes on, as in glyph_texts
      w.text_end = o[k - 1].text_end;
      from_story = true;
    } else if (offset <= story_size && len <= story_size - offset && len > 0 && on_boundary(story_text, offset) &&
               on_boundary(story_text, offset + len) && !holds_marker(story_text.substr(offset, len))) {
      if (held_to != held_from && offset != held_to) flush();
      if (held_to == held_from) held_from = held_to = offset;
      w.text_start = base + (held_to - held_from);
      held_to += len;
      w.text_end = base + (held_to - held_from);
      from_story = true;
    } else if (len == 0 && k > 0 && offset == prev_offset && prev_from_story) {
      w.text_start = o[k - 1].text_start;
      w.text_end = o[k - 1].text_end;
      from_story = true;  // the cluster goes on
    } else if (const auto c = chars.find(gid); c != chars.end()) {
      flush();
      w.text_start = base;
      append_char(c->second);
      w.text_end = base;
    } else if (k > 0) {
      w.text_start = o[k - 1].text_start;
      w.text_end = o[k - 1].text_end;
    } else {
      flush();
      w.text_start = base;
      append_char(U'\uFFFD');
      w.text_end = base;
    }
    if (!(told && (k == 0 || (len > 0 && offset == prev_offset && len == prev_len)))) told = false;
    prev_from_story = from_story;
    prev_offset = offset;
    prev_len = len;
    r.next();
    ++k;
    if (!goes_on()) {
      w.advance = to_f32(advance / unit);
      ends.last_x = x;
      ends.last_advance = advance;
      ends.last_offset = offset;
      ends.last_len = len;
      break;
    }
    w.advance = to_f32((r.x() - back - pen) / unit);
  }
  flush();
  split_clusters(text, chars, o, k);
  at = r;
  return k;
}

struct RuleRect {
  std::string color;
  float tint = 1;
  qv::Rect rect;
  double offset = 0;
  double weight = 0;
};

}  // namespace

namespace text {

std::vector<Rule> text_rules(const compose::ComposedStory& story, const compose::FrameText& frame, bool underline) {
  // Only glyphs of a run style with the rule draw one: most stories have none, and walking every
  // glyph of the frame for nothing cost more than the rest of its rules.
  if (std::none_of(story.run_styles.begin(), story.run_styles.end(),
                   [&](const compose::RunStyle& rs) { return underline ? rs.underline : rs.strike; }))
    return {};
  std::vector<RuleRect> rules;
  for (const compose::Line& line : frame.lines) {
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (!g.visible || g.style >= story.run_styles.size()) continue;
      const compose::RunStyle& rs = story.run_styles[g.style];
      if (!(underline ? rs.underline : rs.strike)) continue;
      const double offset = underline ? rs.underline_offset : rs.strike_offset;
      const double weight = underline ? rs.underline_weight : rs.strike_weight;
      const std::string& color = underline ? rs.underline_color : rs.strike_color;
      const float tint = underline ? rs.underline_tint : rs.strike_tint;
      const double y = line.baseline + (rs.warichu ? g.y : 0.0) + offset;
      const qv::Rect r{g.x, y - weight / 2, g.x + g.advance, y + weight / 2};
      if (!rules.empty()) {
        RuleRect& prev = rules.back();
        if (prev.offset == offset && prev.weight == weight && prev.tint == tint && prev.color == color &&
            std::abs(prev.rect.y0 - r.y0) < 1e-6 && std::abs(prev.rect.x1 - r.x0) <= 0.5) {
          prev.rect.x1 = r.x1;
          continue;
        }
      }
      rules.push_back({color, tint, r, offset, weight});
    }
  }
  std::vector<Rule> out;
  out.reserve(rules.size());
  for (RuleRect& r : rules) out.push_back({std::move(r.color), r.tint, r.rect});
  return out;
}

}  // namespace text

void Exporter::frame_text(Surface& surface, const compose::ComposedStory& story, const compose::FrameText& frame,
                          std::string_view story_text) {
  // Cells and notes hold composed stories of their own, which may hold further tables.
  const limits::Nesting level(nesting_);
  if (!level) return;

  draw_tables(surface, frame);

  auto draw_rules = [&](bool underline) {
    const std::vector<text::Rule> rules = text::text_rules(story, frame, underline);
    if (rules.empty()) return;
    artifact(surface, [&] {
      for (const text::Rule& rule : rules) {
        if (const auto color = swatch_color(rule.color, rule.tint)) fill_rect(surface, rule.rect, *color);
      }
    });
  };
  draw_rules(true);

  // Glyphs, as few runs as the rules allow. Runs are handed on as spans of the line's glyphs,
  // unpacked into one list that every line of the frame reuses, and the frames after it: the
  // export's list, taken here and given back once the lines are drawn (a cell's or a note's text,
  // drawn in the meantime, finds none and makes its own).
  std::vector<compose::PlacedGlyph> glyphs = std::exchange(frame_glyphs_.list, {});
  for (const compose::Line& line : frame.lines) {
    // The glyphs count their bytes from their line's start.
    const std::string_view line_text = line.start <= story_text.size() ? story_text.substr(line.start) : std::string_view();
    // Nearly every line: drawn from its packed glyphs, without unpacking them.
    if (!frame.vertical && packed_line(surface, story.run_styles, line, line_text)) continue;
    line.glyphs.unpack_into(glyphs);
    place_fillers(glyphs);
    for (std::size_t i = 0; i < glyphs.size();) {
      const compose::PlacedGlyph& first = glyphs[i];
      if (!drawable(first)) {
        ++i;
        continue;
      }
      if (frame.vertical) {
        if (const auto turn = compose::vertical_xf(line.glyphs, first, line.baseline)) {
          surface.push_transform(to_transform(*turn));
          tagged_run(surface, story.run_styles, std::span(&first, 1), line.baseline, line_text, line.start);
          surface.pop();
          ++i;
          continue;
        }
      }
      // The run's scale is its letters': fillers beside a letter go with it whatever their own.
      const compose::PlacedGlyph& ref = glyphs[stretched_letter(glyphs, i).value_or(i)];
      std::size_t j = i + 1;
      if (first.gid != 0) {
        while (j < glyphs.size()) {
          const compose::PlacedGlyph& g = glyphs[j];
          const bool stretch = g.filler && stretched_letter(glyphs, j, i).has_value();
          if (g.gid == 0 || !drawable(g) || g.face != ref.face || g.style != ref.style ||
              (!stretch && std::abs(g.sx - ref.sx) > kSameScale) || std::abs(g.sy - ref.sy) > kSameScale ||
              !can_rise(g.y, ref.y) || (stretch && !(std::abs(g.y - ref.y) <= kSameY)) ||
              (frame.vertical && g.shaper_flag)) {
            break;
          }
          ++j;
        }
      }
      tagged_run(surface, story.run_styles, std::span(glyphs).subspan(i, j - i), line.baseline, line_text,
                 line.start, i > 0 && drawable(glyphs[i - 1]) && same_cluster(glyphs[i - 1], first));
      i = j;
    }
  }

  frame_glyphs_.list = std::move(glyphs);
  draw_rules(false);

  draw_notes(surface, frame);
}

void Exporter::into_sink(Surface& surface, std::vector<std::uint32_t>* into, const qv::Point& origin,
                         const std::function<void()>& draw) {
  if (into == nullptr) {
    artifact(surface, draw);
    return;
  }
  std::vector<std::uint32_t>* const sink = std::exchange(sink_, into);
  const std::optional<Affine> runs = run_to_spread_;
  if (run_to_spread_) run_to_spread_ = *run_to_spread_ * Affine::translate(origin.x, origin.y);
  draw();
  sink_ = sink;
  run_to_spread_ = runs;
}

void Exporter::draw_tables(Surface& surface, const compose::FrameText& frame) {
  // In a tagged story's own frame (not inside a cell or note of it) cells are tagged; inside one,
  // a nested table's text goes where its cell's or note's text goes.
  const bool top = current_story.has_value() && sink_ == nullptr;
  const bool inner = sink_ != nullptr;
  const auto fills = [&](const compose::table::TableFrag& frag) {
    for (const compose::Deco& deco : frame.decos) {
      if (&frag != frame.tables.data()) break;  // the decorations once, with the first table
      if (const auto color = swatch_color(deco.color, deco.tint)) fill_rect(surface, deco.rect, *color);
    }
    for (const compose::table::PlacedCell& cell : frag.cells) {
      if (!cell.fill) continue;
      if (const auto color = swatch_color(*cell.fill, cell.fill_tint)) fill_rect(surface, cell.rect, *color);
    }
  };
  const auto cell_text = [&](const compose::table::PlacedCell& cell) {
    surface.push_transform(Transform::translate(to_f32(cell.origin.x), to_f32(cell.origin.y)));
    frame_text(surface, *cell.text, cell.text->frames.front(),
               cell.source ? std::string_view(*cell.source) : std::string_view());
    surface.pop();
  };
  const auto cell_graphic = [&](const compose::table::PlacedCell& cell) {
    const auto clip = Path::from_rect({to_f32(cell.rect.x0), to_f32(cell.rect.y0), to_f32(cell.rect.x1),
                                       to_f32(cell.rect.y1)});
    if (!clip) return;
    surface.push_clip(*clip, FillRule::NonZero);
    surface.push_transform(Transform::translate(to_f32(cell.rect.x0), to_f32(cell.rect.y0)));
    graphic(surface, *cell.graphic);
    surface.pop();
    surface.pop();
  };
  const auto strokes = [&](const compose::table::TableFrag& frag) {
    for (const compose::table::StrokeSeg& seg : frag.strokes) {
      const auto color = swatch_color(seg.color, seg.tint);
      if (!color) continue;
      PathBuilder b;
      b.move_to({to_f32(seg.x0), to_f32(seg.y0)});
      b.line_to({to_f32(seg.x1), to_f32(seg.y1)});
      const auto line = b.finish();
      if (!line) continue;
      pdf::Stroke st;
      st.paint = *color;
      st.width = to_f32(seg.weight);
      st.miter_limit = 10;
      st.join = LineJoin::Miter;
      st.cap = LineCap::Square;
      if (seg.kind.kind() == StrokeType::Kind::dotted) {
        st.dash = Dash{{0, 2 * st.width}, 0};
        st.cap = LineCap::Round;
      } else if (const auto* dashed = seg.kind.get_if<StrokeType::Dashed>()) {
        std::vector<float> array;
        for (const double v : dashed->pattern) array.push_back(std::isnan(v) ? 0.0f : std::max(to_f32(v), 0.0f));
        if (std::any_of(array.begin(), array.end(), [](float v) { return v > 0; })) {
          if (array.size() % 2 == 1) array.insert(array.end(), array.begin(), array.end());
          st.dash = Dash{std::move(array), 0};
          st.cap = LineCap::Butt;
        }
      }
      surface.stroke_path(*line, st);
    }
  };

  if (!top && !inner) {
    // Untagged, or a frame drawn as an artifact: backgrounds, cell contents and strokes as they are.
    if (frame.decos.empty() && frame.tables.empty()) return;
    artifact(surface, [&] {
      for (const compose::Deco& deco : frame.decos) {
        if (const auto color = swatch_color(deco.color, deco.tint)) fill_rect(surface, deco.rect, *color);
      }
      for (const compose::table::TableFrag& frag : frame.tables) {
        for (const compose::table::PlacedCell& cell : frag.cells) {
          if (!cell.fill) continue;
          if (const auto color = swatch_color(*cell.fill, cell.fill_tint)) fill_rect(surface, cell.rect, *color);
        }
        for (const compose::table::PlacedCell& cell : frag.cells) {
          if (cell.text && !cell.text->frames.empty()) {
            cell_text(cell);
          } else if (cell.graphic) {
            cell_graphic(cell);
          }
        }
        strokes(frag);
      }
    });
    return;
  }
  if (frame.tables.empty()) {
    if (!frame.decos.empty()) artifact(surface, [&] {
      for (const compose::Deco& deco : frame.decos) {
        if (const auto color = swatch_color(deco.color, deco.tint)) fill_rect(surface, deco.rect, *color);
      }
    });
    return;
  }
  // Tagged: the same drawing in the same order, the cells' text as their cells' content.
  for (const compose::table::TableFrag& frag : frame.tables) {
    const bool filled = (&frag == frame.tables.data() && !frame.decos.empty()) ||
                        std::any_of(frag.cells.begin(), frag.cells.end(), [](const auto& c) { return c.fill.has_value(); });
    if (filled) artifact(surface, [&] { fills(frag); });
    TableTag* tag = nullptr;
    if (top) {
      auto [it, added] = table_tags.try_emplace({*current_story, frag.table});
      if (added) it->second.para = paragraph_of(*current_story, static_cast<std::size_t>(frag.marker));
      tag = &it->second;
    }
    for (const compose::table::PlacedCell& cell : frag.cells) {
      if (cell.text && !cell.text->frames.empty()) {
        std::vector<std::uint32_t>* into = sink_;
        if (tag != nullptr) into = cell.repeated ? nullptr : &tag->cells[{cell.row, cell.col}];
        into_sink(surface, into, cell.origin, [&] { cell_text(cell); });
      } else if (cell.graphic) {
        artifact(surface, [&] { cell_graphic(cell); });
      }
    }
    if (!frag.strokes.empty()) artifact(surface, [&] { strokes(frag); });
  }
}

void Exporter::draw_notes(Surface& surface, const compose::FrameText& frame) {
  if (frame.notes.empty()) return;
  const auto draw = [&](const compose::PlacedNote& note) {
    surface.push_transform(Transform::translate(to_f32(note.origin.x), to_f32(note.origin.y)));
    frame_text(surface, *note.composed, note.composed->frames.front(),
               note.source ? std::string_view(*note.source) : std::string_view());
    surface.pop();
  };
  if (!current_story || sink_ != nullptr) {
    artifact(surface, [&] {
      for (const compose::PlacedNote& note : frame.notes) {
        if (note.composed && !note.composed->frames.empty()) draw(note);
      }
    });
    return;
  }
  const StoryId story = *current_story;
  for (const compose::PlacedNote& note : frame.notes) {
    if (!note.composed || note.composed->frames.empty()) continue;
    NoteKey key{story, 0, 0, 0, note.index};
    if (note.cell) key = NoteKey{story, note.cell->table + 1, note.cell->row, note.cell->col, note.index};
    auto [it, added] = note_tags.try_emplace(key);
    if (added) {
      // A story's note stands with the paragraph of its marker, a cell's with its table's paragraph.
      std::size_t at = 0;
      if (note.cell) {
        const auto table = table_tags.find({story, note.cell->table});
        it->second.para = table != table_tags.end() ? table->second.para : 0;
      } else {
        auto [marks, fresh] = note_marks_.try_emplace(story);
        if (fresh) {
          if (const Story* s = doc.story(story)) {
            for (std::size_t p = story::find_char(s->text, story::FOOTNOTE_MARK, 0); p != std::string::npos;
                 p = story::find_char(s->text, story::FOOTNOTE_MARK, p + 3)) {
              marks->second.push_back(p);
            }
          }
        }
        if (note.index < marks->second.size()) at = marks->second[static_cast<std::size_t>(note.index)];
        it->second.para = paragraph_of(story, at);
      }
    }
    into_sink(surface, &it->second.marks, note.origin, [&] { draw(note); });
  }
}

bool Exporter::packed_line(Surface& surface, const std::vector<compose::RunStyle>& styles, const compose::Line& line,
                           std::string_view line_text) {
  using Reader = compose::GlyphList::Reader;
  Reader r(line.glyphs);
  for (const compose::GlyphList::Shared& s : r.shared_values()) {
    if (s.filler) return false;
  }
  // Runs as frame_text makes them of the unpacked glyphs: from each drawable glyph on, while the
  // glyphs that follow draw alike; a glyph of id 0 runs alone.
  // The story bytes of the glyph drawn last, when it is the glyph before: a run whose first glyph
  // names the same goes on with its cluster, whose text that run gave.
  bool drawn_before = false;
  std::uint64_t drawn_offset = 0, drawn_len = 0;
  const auto told = [&] { return drawn_before && r.len() > 0 && r.offset() == drawn_offset && r.len() == drawn_len; };
  while (!r.done()) {
    const compose::GlyphList::Shared& first = r.shared();
    if (!drawable(first)) {
      drawn_before = false;
      r.next();
      continue;
    }
    if (r.gid() == 0) {
      const compose::PlacedGlyph g = r.glyph();
      tagged_run(surface, styles, std::span(&g, 1), line.baseline, line_text, line.start, told());
      drawn_before = true;
      drawn_offset = g.offset;
      drawn_len = g.len;
      r.next();
      continue;
    }
    // The run's glyphs and text are made before it is drawn, which reads them only: what making them
    // asks of the face (its size, its characters) changes nothing written.
    const Reader from = r;
    PackedEnds found;
    const double slant = first.style < styles.size() ? double(to_f32(slant_of(styles[first.style]))) : 0.0;
    const std::size_t count = packed_run_texts(r, line_text, first.sx * first.face->units_per_em(), slant, told(),
                                               chars_of(*first.face), run_text_.list, run_glyphs_.list, found);
    drawn_before = true;
    drawn_offset = found.last_offset;
    drawn_len = found.last_len;
    const RunEnds ends{found.first_x, found.last_x, found.last_advance, found.first_offset};
    marked_run(surface, ends, line.baseline, line.start,
               [&] { packed_run(surface, styles, from, count, line.baseline, line_text); });
  }
  return true;
}

void Exporter::tagged_run(Surface& surface, const std::vector<compose::RunStyle>& styles,
                          std::span<const compose::PlacedGlyph> glyphs, double baseline, std::string_view story_text,
                          std::size_t line_start, bool told) {
  if (glyphs.empty()) {
    run(surface, styles, glyphs, baseline, story_text, told);
    return;
  }
  const RunEnds ends{glyphs.front().x, glyphs.back().x, glyphs.back().advance, glyphs.front().offset};
  marked_run(surface, ends, baseline, line_start, [&] { run(surface, styles, glyphs, baseline, story_text, told); });
}

template <class Draw>
void Exporter::marked_run(Surface& surface, const RunEnds& ends, double baseline, std::size_t line_start,
                          Draw&& draw) {
  if (!current_story && sink_ == nullptr) {
    draw();
    return;
  }
  // A run outside the sheet (its baseline beyond the bleed box) is this sheet's drawing of a frame
  // shown on another sheet as well; its text belongs to the other sheet's paragraphs.
  bool on_sheet = true;
  if (run_to_spread_) {
    const qv::Rect line_box{std::min(ends.first_x, ends.last_x), baseline - 1,
                            std::max(ends.first_x, ends.last_x) + std::abs(ends.last_advance), baseline + 1};
    on_sheet = detail::meets(detail::map_box(*run_to_spread_, line_box), cull);
  }
  const std::optional<MarkId> id = surface.push_marked(on_sheet ? Marked::Span : Marked::Artifact);
  draw();
  surface.pop();
  if (!id) return;
  if (sink_ != nullptr) {
    sink_->push_back(id->value);
    return;
  }
  const std::size_t para = paragraph_of(*current_story, static_cast<std::size_t>(line_start + ends.first_offset));
  const std::pair<StoryId, std::size_t> key{*current_story, para};
  if (marks_ == nullptr || key != marks_key_) {
    marks_ = &para_marks[key];
    marks_key_ = key;
  }
  marks_->push_back(id->value);
}

std::optional<Exporter::RunSetting> Exporter::run_setting(const std::vector<compose::RunStyle>& styles, double head_x,
                                                          const compose::PlacedGlyph& first, double baseline) {
  if (first.style >= styles.size() || !first.face) return std::nullopt;
  RunSetting set;
  set.style = &styles[first.style];
  const compose::RunStyle& rs = *set.style;
  set.fill = swatch_color(rs.fill, rs.fill_tint);
  if (rs.stroke != swatch::kNone && rs.stroke_weight > 0) set.stroke_color = swatch_color(rs.stroke, rs.stroke_tint);
  if (!set.fill && !set.stroke_color) return std::nullopt;

  const fonts::FontFace& face = *first.face;
  const double hscale = first.sx / first.sy;
  const double slant = slant_of(rs);
  set.transform = Transform{to_f32(hscale), 0, to_f32(slant), 1, to_f32(head_x), to_f32(baseline + first.y)};
  set.x = head_x;
  set.y = baseline + first.y;
  set.size = first.sy * face.units_per_em();
  return set;
}

const std::map<std::uint32_t, char32_t>& Exporter::chars_of(const fonts::FontFace& face) {
  auto& chars = glyph_chars[face.id()];
  if (!chars) {
    auto map = std::make_shared<std::map<std::uint32_t, char32_t>>();
    for (const auto& [c, g] : face.chars()) {
      if (!is_marker(c)) map->emplace(g, c);  // sorted by character: the lowest one stays
    }
    chars = std::move(map);
  }
  return *chars;
}

void Exporter::draw_run(Surface& surface, const RunSetting& set, const EmbeddedFont& embedded,
                        std::span<const Glyph> glyphs) {
  std::optional<pdf::Stroke> st;
  if (set.stroke_color) {
    st.emplace();
    st->paint = *set.stroke_color;
    st->width = to_f32(set.style->stroke_weight);
    st->miter_limit = 10;
    st->cap = LineCap::Butt;
    st->join = LineJoin::Miter;
  }
  const TextPlacement at{set.transform.a, set.transform.b, set.transform.c, set.transform.d, set.x, set.y};
  surface.draw_glyphs_at(at, embedded, to_f32(set.size), glyphs, run_text_.list, set.fill,
                         st ? &*st : nullptr);
}

void Exporter::run(Surface& surface, const std::vector<compose::RunStyle>& styles,
                   std::span<const compose::PlacedGlyph> glyphs, double baseline, std::string_view story_text,
                   bool told) {
  if (glyphs.empty()) return;
  // The run starts where its first glyph stands, and takes its scale and style from its first letter:
  // a filler drawn ahead of the letter it stretches has a scale of its own.
  const compose::PlacedGlyph& head = glyphs.front();
  const compose::PlacedGlyph& first = glyphs[stretched_letter(glyphs, 0).value_or(0)];
  const std::optional<RunSetting> set = run_setting(styles, head.x, first, baseline);
  if (!set) return;
  const fonts::FontFace& face = *first.face;
  const Transform& m = set->transform;
  const double stroke_weight = set->style->stroke_weight;

  // A missing glyph (id 0) is drawn with its font too, so that it keeps the character it stands for
  // (search and copy find the text); the viewer draws the font's own missing-glyph shape. A font whose
  // missing glyph is empty gets the box drawn as an outline as well, its text drawn over it unseen.
  std::shared_ptr<const EmbeddedFont> embedded = font(face);
  if (!embedded && first.gid != 0) {
    warn("font `" + face.family() + " " + face.style() + "` could not be embedded; its text was drawn as outlines");
  }
  if (!embedded) {
    if (first.gid == 0) note_missing(face, glyphs, story_text, missing_outlined);
    outline_run(surface, glyphs, m, set->fill, set->stroke_color, set->size, stroke_weight);
    return;
  }
  if (first.gid == 0) {
    note_missing(face, glyphs, story_text, missing_glyphs);
    auto [empty, fresh] = empty_notdef_.try_emplace(face.id(), false);
    if (fresh) empty->second = face.outline(0).empty();
    if (empty->second) outline_run(surface, glyphs, m, set->fill, set->stroke_color, set->size, stroke_weight);
  }

  // What each glyph stands for, in one buffer, built in lists kept from one run to the next.
  glyph_texts(glyphs, story_text, first.sx * face.units_per_em(), first.sx, first.y, double(m.c), told, chars_of(face),
              run_text_.list, run_glyphs_.list);
  draw_run(surface, *set, *embedded, run_glyphs_.list);
}

void Exporter::packed_run(Surface& surface, const std::vector<compose::RunStyle>& styles,
                          compose::GlyphList::Reader from, std::size_t count, double baseline,
                          std::string_view story_text) {
  // As run() draws the same glyphs unpacked, their glyphs and text made already (packed_run_texts):
  // with no filler, the run's first glyph is its first letter.
  const compose::PlacedGlyph first = from.glyph();
  const std::optional<RunSetting> set = run_setting(styles, first.x, first, baseline);
  if (!set) return;
  const fonts::FontFace& face = *first.face;
  std::shared_ptr<const EmbeddedFont> embedded = font(face);
  if (!embedded) {
    // Drawn as outlines, from its glyphs whole: run() warns and draws them so.
    std::vector<compose::PlacedGlyph> glyphs;
    glyphs.reserve(count);
    for (; glyphs.size() < count; from.next()) glyphs.push_back(from.glyph());
    run(surface, styles, glyphs, baseline, story_text);
    return;
  }
  draw_run(surface, *set, *embedded, std::span(run_glyphs_.list).first(count));
}

void Exporter::note_missing(const fonts::FontFace& face, std::span<const compose::PlacedGlyph> glyphs,
                            std::string_view story_text, std::map<std::string, std::vector<char32_t>>& into) {
  std::vector<char32_t>& chars = into[face.family() + " " + face.style()];
  for (const compose::PlacedGlyph& g : glyphs) {
    if (g.gid != 0 || g.len == 0 || g.offset > story_text.size() || g.len > story_text.size() - g.offset) continue;
    const std::string_view piece = story_text.substr(g.offset, g.len);
    for (std::size_t at = 0; at < piece.size();) {
      const char32_t c = utf8::next_code_point(piece, at);
      if (is_marker(c)) continue;
      const auto it = std::lower_bound(chars.begin(), chars.end(), c);
      if (it == chars.end() || *it != c) chars.insert(it, c);
    }
  }
}

void Exporter::outline_run(Surface& surface, std::span<const compose::PlacedGlyph> glyphs, const Transform& transform,
                           const std::optional<Color>& fill, const std::optional<Color>& stroke_color, double size,
                           double stroke_weight) {
  if (glyphs.empty() || !glyphs.front().face) return;
  if (ahead) {
    missed = true;
    return;
  }
  const fonts::FontFace& face = *glyphs.front().face;
  const double scale = size / face.units_per_em();
  const double hscale = glyphs.front().sx / glyphs.front().sy;
  const fonts::FontDb& db = fonts::FontDb::global();
  BezPath all;
  for (const compose::PlacedGlyph& g : glyphs) {
    const auto outline = db.outline(face, g.gid);
    if (!outline) continue;
    BezPath placed = *outline;
    // A glyph off the run's baseline is moved down by its offset, and back by what the transform's
    // slant moves it there, so that its origin is where the layout put it.
    const double dy = g.y - glyphs.front().y;
    const double dx = g.x - glyphs.front().x - (dy != 0 ? double(transform.c) * dy : 0.0);
    placed.apply_affine(Affine::translate(dx / hscale, dy) * Affine::scale(scale, scale));
    all.elements.insert(all.elements.end(), placed.elements.begin(), placed.elements.end());
  }
  const std::optional<Path> path = to_path(all);
  if (!path) return;
  std::optional<Fill> f;
  if (fill) f = Fill{*fill};
  std::optional<pdf::Stroke> st;
  if (stroke_color) {
    st.emplace();
    st->paint = *stroke_color;
    st->width = to_f32(stroke_weight);
    st->miter_limit = 10;
    st->cap = LineCap::Butt;
    st->join = LineJoin::Miter;
  }
  surface.push_transform(transform);
  surface.draw_path(*path, f ? &*f : nullptr, st ? &*st : nullptr);
  surface.pop();
}

std::shared_ptr<const EmbeddedFont> Exporter::font(const fonts::FontFace& face) {
  const auto found = fonts.find(face.id());
  if (found != fonts.end()) return found->second;
  std::shared_ptr<const EmbeddedFont> made;
  // Faces whose licence forbids embedding are drawn as outlines, as are faces the writer refuses.
  if (writer != nullptr && !face.restricted_licence() && !face.weak_from_this().expired()) {
    FontProgram program;
    program.bytes = face.bytes();
    program.owner = face.weak_from_this().lock();
    program.index = face.index();
    for (const auto& c : face.coords()) program.coords.push_back({c.tag, c.value});
    program.whole = face.no_subsetting();  // its licence forbids subsetting
    if (auto taken = writer->add_font(program)) made = std::make_shared<const EmbeddedFont>(*taken);
  }
  fonts.emplace(face.id(), made);
  return made;
}

}  // namespace qv::pdf
