// Composing a story again after an edit from where the edit begins (recompose_with_db) gives what
// composing it whole gives, frame digests and damage included, and does only the work the edit asks
// for.
//
// The random run makes 500 edits in each of its 20 stories, most of them next to where frames,
// paragraphs and lines begin, and carries a few stories on to where an edit once failed in them
// (kFailedAt). The stories are two rounds of the ten kinds, each round a test of its own so that the
// rounds run beside each other and beside the other tests. QV_RECOMPOSE_EDITS=N makes N edits in each
// story (more for a longer search, fewer for a quick one), and QV_RECOMPOSE_SEED=S runs story S alone.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/detail/prepared_cache.hpp"
#include "compose/detail/resume.hpp"
#include "compose/detail/run.hpp"
#include "compose/frame_spec.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "doc_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::plain_fonts;
using test::spread_of;
using test::wrap_item;

// The first difference between two compositions of one story, for a failure message; empty when
// they are equal, their frame digests too.
std::string difference(const ComposedStory& a, const ComposedStory& b) {
  if (a.overset != b.overset) return "overset";
  if (a.run_styles != b.run_styles) return "run styles";
  if (a.frames.size() != b.frames.size()) return "frame count";
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    const FrameText& x = a.frames[f];
    const FrameText& y = b.frames[f];
    const std::string at = "frame " + std::to_string(f) + ": ";
    // Equal frames, nearly all of them, are compared once; a walk names the first difference.
    if (!(x == y)) {
      if (x.lines.size() != y.lines.size()) return at + "line count";
      for (std::size_t i = 0; i < x.lines.size(); ++i)
        if (!(x.lines[i] == y.lines[i]))
          return at + "line " + std::to_string(i) + " (start " + std::to_string(x.lines[i].start) + " against " +
                 std::to_string(y.lines[i].start) + ")";
      if (!(x.decos == y.decos)) return at + "decorations";
      if (!(x.objects == y.objects)) return at + "objects";
      if (!(x.tables == y.tables)) return at + "tables";
      if (x.start != y.start || x.end != y.end || x.depth != y.depth) return at + "range or depth";
      return at + "other values";
    }
    // Taken as the line is set, and brought along by a line taken from an earlier composition.
    for (std::size_t i = 0; i < x.lines.size(); ++i)
      if (x.lines[i].glyph_digest.value != y.lines[i].glyph_digest.value ||
          x.lines[i].caret_form.value != y.lines[i].caret_form.value)
        return at + "line " + std::to_string(i) + ": glyph digest or caret form";
    if (x.digest.value != y.digest.value) return at + "digest";
  }
  return "";
}

// The whole compositions of the stories a random run went through lately, kept for a story it comes
// back to (an edit that wrote nothing, a return to an older state): composing one whole again gives
// the same composition, and composing whole is half of what the run spends. A story is the same
// when its text, formats and runs carry the stamps they had (the stamps are never reused, so equal
// stamps are equal contents), its frames, direction and orientation are the ones it had and its
// notes, tables and objects are the very records it had (its change counter only rides along); the
// kept copy holds those records, so none of them can be written in place meanwhile.
class Wholes {
 public:
  // The frames of `doc`, which every story met is composed in.
  explicit Wholes(const Document& doc) : specs(frame_specs(doc, StoryId{1})) { kept_.reserve(kLimit); }
  const ComposedStory* find(const Story& story) const {
    for (const Kept& k : kept_)
      if (same(k.story, story)) return &k.whole;
    return nullptr;
  }
  // The kept copy, which stands until the next keep. Once full, the oldest is written over in its
  // place: erasing it from the front moved the 31 others, stories and compositions, on every keep.
  const ComposedStory& keep(const Story& story, ComposedStory whole) {
    if (kept_.size() < kLimit) return kept_.emplace_back(Kept{story, std::move(whole)}).whole;
    Kept& oldest = kept_[oldest_];
    oldest_ = (oldest_ + 1) % kLimit;
    oldest.story = story;
    oldest.whole = std::move(whole);
    return oldest.whole;
  }
  const std::vector<FrameSpec> specs;
  std::size_t reused = 0;

 private:
  // As many as a run's history of states reaches back (eight states kept about every third edit).
  static constexpr std::size_t kLimit = 32;
  struct Kept {
    Story story;
    ComposedStory whole;
  };
  static bool same(const Story& a, const Story& b) {
    return a.state() == b.state() && a.id == b.id && a.frames == b.frames && a.direction == b.direction &&
           a.vertical == b.vertical && a.tables == b.tables && a.notes == b.notes && a.endnotes == b.endnotes &&
           a.anchors == b.anchors && a.xrefs == b.xrefs && a.index_refs == b.index_refs && a.objects == b.objects &&
           a.editorial == b.editorial && a.link == b.link;
  }
  std::vector<Kept> kept_;
  std::size_t oldest_ = 0;  // once full, the next to be written over
};

// Recomposes `after` from `before` and checks it against the whole composition: equal values and
// frame digests, and the same frames damaged against `composed`. Gives the recomposition. With
// `wholes`, the whole composition of a story met lately is taken from there, and kept there when new.
ComposedStory check_recompose(const Document& doc, const Story& before, const ComposedStory& composed,
                              const Story& after, const std::string& what, Wholes* wholes = nullptr) {
  const std::vector<FrameSpec> own_specs = wholes ? std::vector<FrameSpec>{} : frame_specs(doc, StoryId{1});
  const std::vector<FrameSpec>& specs = wholes ? wholes->specs : own_specs;
  ComposeOptions options;
  options.shape_ahead = false;  // a few short paragraphs: nothing to hand to helpers
  const ComposedStory* kept = wholes ? wholes->find(after) : nullptr;
  if (kept) ++wholes->reused;
  ComposedStory fresh;
  if (!kept) {
    fresh = compose_with_db(doc, after, specs, options, plain_fonts());
    if (wholes) kept = &wholes->keep(after, std::move(fresh));
  }
  const ComposedStory& whole = kept ? *kept : fresh;
  ComposedStory again = recompose_with_db(doc, after, specs, options, plain_fonts(), before, composed);
  const std::string diff = difference(again, whole);
  const CompositionWork w = composition_work(again);
  EXPECT_EQ(diff, "") << what << " (resumed at " << w.resumed_at.value_or(9999) << ", settled at "
                      << w.settled_at.value_or(9999) << ", " << w.settled_frames << " frames on)";
  EXPECT_EQ(cache::Cache::changed_frames(composed, again), cache::Cache::changed_frames(composed, whole)) << what;
  // The same from `before` with its text written in place since, as a keystroke writes it while the
  // composition cache keeps the story: it reads as `after`'s text, under its own stamp, and the
  // stretch written says what it held.
  if (const std::optional<std::vector<TextEdit>> edits = after.text_edits_since(before.text.stamp());
      edits && edits->size() == 1 && edits->front().replaced().size() == 1 && !before.text.shares_with(after.text)) {
    Story written_over = before;
    Tracked<std::string> text = after.text;
    text.set_stamp(before.text.stamp());
    written_over.text = text;
    const TextReplaced stretch = edits->front().replaced().front();
    const ComposedStory from_written =
        recompose_with_db(doc, after, specs, options, plain_fonts(), written_over, composed, &stretch);
    EXPECT_EQ(difference(from_written, whole), "") << what << " (from the text written in place)";
  }
  return again;
}

// ---- Random edits ----

// The kinds of story the random edits run on.
struct StoryKind {
  const char* name;
  bool notes = false;
  bool objects = false;
  bool wraps = false;
  bool columns = false;   // frames of two columns
  bool spans = false;     // paragraphs that span or split the columns
  bool lists = false;     // numbered paragraphs of a named list
  bool drop_caps = false;
  bool keeps = false;
  bool chapters = false;  // twelve frames on facing pages, paragraphs starting the next frame or page
  bool overset = false;   // more text than the frames hold
  bool page_values = false;  // page numbers and a text variable of the section's last page in the text
  // Long paragraphs (showing those with page_values), over frames of four pages, some under the
  // single-line composer: showing them, they are prepared again on each page they run on to, in parts;
  // else broken on over their frames from one preparation.
  bool long_paragraphs = false;
  std::uint64_t spreads = 0;  // spreads of two frames, when not the kind's own count
  // Now and then a word wider than the frames (digits, or words run together, some paragraphs not
  // hyphenated), cut where the lines end, under every breaker.
  bool long_words = false;
  // The document's baseline grid, and every other spread's frames a grid of their own of another
  // step; most paragraphs align all their lines to it, and drop caps go two to five lines deep.
  bool grids = false;
  // Footnotes of one to fifteen words at about every other paragraph from the start, numbered from
  // a restart as `restart` says (sections every third page): edits go next to their references,
  // insert and delete references, and edit the notes' own texts.
  bool footnotes = false;
  NoteRestart restart = NoteRestart::never;
  // Numbered paragraphs of the unnamed list, some starting again at a number of their own.
  bool unnamed_lists = false;
  double spanning = 0.1;  // the chance of a paragraph spanning or splitting the columns, with `spans`
};

const std::vector<std::string> kWords = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog",
                                         "while", "seven", "wizards", "quietly", "hex", "my", "jolly", "box",
                                         "of", "pale", "yellow", "zinc", "extraordinarily"};

class Edits {
 public:
  Edits(std::uint32_t seed, const StoryKind& kind) : rng_(seed), kind_(kind) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
      out += (i ? " " : "") + (kind_.long_words && chance(0.08) ? long_word() : kWords[below(kWords.size())]);
    return out;
  }
  std::string long_word() {
    std::string out;
    if (chance(0.5)) {
      for (std::size_t n = 40 + below(80); n > 0; --n) out += static_cast<char>('0' + below(10));
    } else {
      for (std::size_t n = 4 + below(6); n > 0; --n) out += kWords[below(kWords.size())];
    }
    return out;
  }

  Document document() {
    Document doc;
    TextFrameOptions options;
    if (kind_.columns) {
      options.columns = 2;
      options.gutter = 10;
    }
    std::vector<std::uint64_t> frames;
    const std::uint64_t spreads = kind_.spreads ? kind_.spreads : kind_.chapters ? 6 : kind_.long_paragraphs ? 4 : 2;
    for (std::uint64_t spread = 0; spread < spreads; ++spread) {
      std::vector<Item> items;
      for (std::uint64_t k = 0; k < 2; ++k) {
        const std::uint64_t id = 10 + 2 * spread + k;
        // Chapters: a frame on each page of a facing pair; else two frames on one page.
        const Rect r = kind_.chapters ? Rect{40 + 600.0 * k, 40, 320 + 600.0 * k, 200}
                                      : Rect{40, 40 + 300.0 * k, 320, 200 + 300.0 * k};
        TextFrameOptions own = options;
        if (kind_.grids && spread % 2 == 1) own.baseline_grid = FrameBaselineGrid{5, 9};
        items.push_back(frame_item(id, 1, r, own));
        frames.push_back(id);
      }
      if (kind_.wraps) items.push_back(wrap_item(90 + spread, {150, 60, 260, 120}));
      Spread s = spread_of(kind_.chapters ? 2 : 1, std::move(items), spread + 1);
      if (kind_.chapters) {
        s.pages[0].side = PageSide::left;
        s.pages[1].side = PageSide::right;
      }
      doc.spreads.push_back(share(std::move(s)));
    }
    if (kind_.grids) doc.settings.baseline_grid.increment = 16;
    if (kind_.footnotes) {
      doc.footnote_options.restart = kind_.restart;
      doc.footnote_options.space_before = 4;
      doc.footnote_options.space_between = 2;
      if (kind_.restart == NoteRestart::section)
        for (std::size_t page = 0; page < 2 * spreads; page += 3) doc.sections.emplace_back().start = page;
    }
    if (kind_.page_values) {
      // A section every third page, so that the variable shows another value every few pages.
      for (std::size_t page = 0; page < 2 * spreads; page += 3) doc.sections.emplace_back().start = page;
      TextVariable last;
      last.name = "Last Page";
      last.kind = VarKind::LastPageNumber{true};
      doc.text_variables = {last};
    }
    Story story = test::story_of(1, "", frames);
    story.insert(0, paragraphs(kind_.overset ? 30 + below(10) : 8 + below(10)));
    for (std::size_t p = 0; p < story.paras.size(); ++p) restyle(story.paras[p]);
    if (kind_.footnotes) {
      std::vector<std::size_t> at;
      for (const TextRange& r : story.para_ranges())
        if (chance(0.5)) at.push_back(r.start + below(r.end - r.start + 1));
      for (auto it = at.rbegin(); it != at.rend(); ++it) story.insert_note(*it, words(1 + below(15)), ParaFormat{});
    }
    add_story(doc, std::move(story));
    return doc;
  }

  std::string paragraphs(std::size_t n) {
    std::string out;
    for (std::size_t p = 0; p < n; ++p) {
      if (p) out += "\n";
      if (!kind_.long_paragraphs || chance(0.5)) {
        out += words(2 + below(10));
        continue;
      }
      // Some 60 to 300 words, the page number or the variable every 15 words or so.
      const std::size_t n_words = 60 + below(240);
      for (std::size_t w = 0; w < n_words; w += 15) {
        out += (w ? " " : "") + words(std::min<std::size_t>(15, n_words - w));
        if (kind_.page_values && chance(0.7)) out += chance(0.7) ? " \xEE\x80\x80" : " \xEE\x84\x80";
      }
    }
    return out;
  }

  // A paragraph format as the kind allows.
  void restyle(ParaFormat& f) {
    f = ParaFormat{};
    if (chance(0.3)) f.para.edit().space_before = static_cast<double>(below(12));
    if (chance(0.2)) f.chars.edit().size = 8.0 + static_cast<double>(below(10));
    if (chance(0.15)) f.para.edit().align = attrs::Align::leftJustified;
    if (chance(kind_.chapters ? 0.2 : 0.05)) {
      constexpr attrs::StartParagraph kStarts[] = {attrs::StartParagraph::nextFrame, attrs::StartParagraph::nextPage,
                                                   attrs::StartParagraph::nextOddPage};
      f.para.edit().start_paragraph = kind_.chapters ? kStarts[below(3)] : attrs::StartParagraph::nextFrame;
    }
    if (kind_.keeps && chance(0.3)) {
      f.para.edit().keep_with_next = 1;
      f.para.edit().keep_lines_together = true;
    }
    if (kind_.drop_caps && chance(kind_.grids ? 0.6 : 0.2)) {
      f.para.edit().drop_cap_lines = kind_.grids ? 2 + static_cast<std::uint32_t>(below(4)) : 2;
      f.para.edit().drop_cap_chars = 1;
    }
    if (kind_.grids && chance(0.7)) f.para.edit().grid_align = attrs::GridAlign::allLines;
    if (kind_.lists && chance(0.4)) {
      f.para.edit().list_type = attrs::ListType::numbers;
      f.para.edit().list_name = "steps";
    }
    if (kind_.unnamed_lists && chance(0.4)) {
      f.para.edit().list_type = attrs::ListType::numbers;
      if (chance(0.2)) f.para.edit().start_at = static_cast<std::uint32_t>(1 + below(5));
    }
    if (kind_.long_paragraphs && chance(0.3)) f.para.edit().composer = attrs::Composer::singleLine;
    // Broken on over their frames, their lines carry whether the line before ended hyphenated (and
    // how tight it was) across the frame's end: often justified, at most one hyphen in a row.
    if (kind_.long_paragraphs && !kind_.page_values) {
      if (chance(0.5)) f.para.edit().hyph_limit = 1;
      if (chance(0.4)) f.para.edit().align = attrs::Align::leftJustified;
    }
    if (kind_.long_words) {
      if (chance(0.5)) f.para.edit().hyphenate = false;
      if (chance(0.2)) f.para.edit().composer = attrs::Composer::singleLine;
      if (chance(0.2)) f.para.edit().balance_ragged = true;
    }
    if (kind_.spans && chance(kind_.spanning))
      f.para.edit().span_columns = chance(0.5) ? attrs::SpanColumns::span(2) : attrs::SpanColumns::split(2);
  }

  // A footnote reference inserted or deleted, or a note's own text edited (typed into, cut short, or
  // given words enough to take other lines).
  void footnote_edit(Story& story, const ComposedStory& composed) {
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.3 || story.notes.empty()) {
      story.insert_note(place(story, composed), words(1 + below(15)), ParaFormat{});
      return;
    }
    const std::size_t k = below(story.notes.size());
    if (r < 0.5) {
      std::size_t m = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK);
      for (std::size_t i = 0; i < k && m != std::string::npos; ++i)
        m = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK, m + 3);
      if (m == std::string::npos) return;
      // The marker alone, or with the words around it.
      const std::size_t from = chance(0.6) ? m : m - std::min<std::size_t>(m, below(12));
      story.delete_(from, std::min(story.text.size(), m + 3 + (chance(0.6) ? 0 : below(12))));
      return;
    }
    Footnote* note = story.note_mut(story.notes[k]->id);
    if (!note) return;
    Story& text = note->text;
    const std::size_t at = below(text.text.size() + 1);
    if (r < 0.75)
      text.insert(at, (at > 0 ? " " : "") + words(1 + below(chance(0.3) ? 20 : 3)));
    else if (text.text.size() > 1)
      text.delete_(at >= text.text.size() ? text.text.size() - 1 : at,
                   std::min(text.text.size(), at + 1 + below(30)));
  }

  // A place in the text: next to where a frame's text, a paragraph or a line begins (where edits
  // change where the rest goes), or anywhere.
  std::size_t place(const Story& story, const ComposedStory& composed) {
    const auto near = [&](std::uint64_t at) {
      const std::size_t p = static_cast<std::size_t>(at) + below(7);
      return std::min(p >= 3 ? p - 3 : p, story.text.size());
    };
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    // Before, between and after footnote references.
    if (kind_.footnotes && chance(0.4) && !story.notes.empty()) {
      std::vector<std::size_t> refs;
      for (std::size_t m = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK); m != std::string::npos;
           m = qv::story::find_char(story.text, qv::story::FOOTNOTE_MARK, m + 3))
        refs.push_back(m);
      if (!refs.empty()) {
        const std::size_t m = refs[below(refs.size())];
        // Just before the marker, just after it, or a few bytes either side.
        return chance(0.5) ? m + (chance(0.5) ? 0 : 3) : std::min(near(m), story.text.size());
      }
    }
    if (r < 0.3 && !composed.frames.empty()) return near(composed.frames[below(composed.frames.size())].start);
    if (r < 0.5) {
      const std::vector<TextRange> ranges = story.para_ranges();
      const TextRange range = ranges[below(ranges.size())];
      return near(chance(0.5) ? range.start : range.end);
    }
    if (r < 0.6 && !composed.frames.empty()) {
      const FrameText& f = composed.frames[below(composed.frames.size())];
      if (!f.lines.empty()) return near(f.lines[below(f.lines.size())].start);
    }
    return below(story.text.size() + 1);
  }

  // One random edit of the story.
  void edit(Story& story, const ComposedStory& composed) {
    if (kind_.footnotes && chance(0.35)) return footnote_edit(story, composed);
    const std::size_t at = place(story, composed);
    if (kind_.page_values && chance(0.1)) {
      story.insert(at, chance(0.5) ? "\xEE\x80\x80 " : "\xEE\x84\x80 ");  // the page number or the variable
      return;
    }
    switch (below(10)) {
      case 0:
      case 1: story.insert(at, words(1 + below(2)) + " "); break;  // typing
      case 2: story.delete_(at, at + 1 + below(chance(0.3) ? 120 : 8)); break;  // deleting
      case 3: story.insert(at, "\n" + (kind_.long_paragraphs && chance(0.5) ? paragraphs(1) : words(3 + below(kind_.chapters ? 60 : 20)))); break;  // pasting a paragraph
      case 4: restyle(story.paras[story.para_at(at)]); break;       // a paragraph's style
      case 5: {                                                      // deleting a paragraph break
        const std::size_t nl = story.text.find('\n', at);
        if (nl != std::string::npos) story.delete_(nl, nl + 1);
        break;
      }
      case 6: {  // a character format
        const double size = 9.0 + static_cast<double>(below(6));
        story.format_chars(at, at + 1 + below(20), [&](CharFormat& f) { f.over.edit().size = size; });
        break;
      }
      case 7:
        if (kind_.notes && chance(0.5))
          story.insert_endnote(at, words(3), ParaFormat{});
        else if (kind_.notes)
          story.insert_note(at, words(3), ParaFormat{});
        else
          story.insert(at, words(1));
        break;
      case 8:
        if (kind_.objects) {
          Item box = test::shape_item(500 + below(100), {0, 0, 10.0 + static_cast<double>(below(20)), 12});
          story.insert_object(at, AnchoredObject(std::move(box), AnchorPosition{}));
        } else {
          story.insert(at, "\xEE\x80\x83");  // a frame break
        }
        break;
      default: story.replace(at, at + below(4), words(1)); break;
    }
  }

 private:
  std::mt19937 rng_;
  StoryKind kind_;
};

const std::vector<StoryKind> kKinds = {
    {"plain"},
    {"footnotes and endnotes", true},
    {"anchored objects", false, true},
    {"text wrap", false, false, true},
    {"two columns", false, false, false, true},
    {"spans and splits", false, false, false, true, true},
    {"named lists and drop caps", false, false, false, false, false, true, true},
    {"keeps, running over", false, false, false, false, false, false, false, true, false, true},
    {"chapters", false, false, false, false, false, false, false, false, true, false, true},
    {"everything", true, true, true, true, true, true, true, true, true, false, true},
};

std::size_t edits_per_story() {
  const char* given = std::getenv("QV_RECOMPOSE_EDITS");
  const long n = given ? std::strtol(given, nullptr, 10) : 0;
  return n > 0 ? static_cast<std::size_t>(n) : 500;
}

// The one story QV_RECOMPOSE_SEED names, or none for all.
std::uint32_t only_seed() {
  const char* given = std::getenv("QV_RECOMPOSE_SEED");
  const long n = given ? std::strtol(given, nullptr, 10) : 0;
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The stories: each round runs every kind once, seeds 10 × round + 1 to 10 × round + 10.
constexpr std::uint32_t kRounds = 2;

// Stories carried on past the edits of the others, each to just past an edit that once failed in it.
struct FailedAt {
  std::uint32_t seed;
  bool strays;
  std::size_t edit;
};
constexpr FailedAt kFailedAt[] = {
    // A resumed run began at a paragraph that now joined the split region of the one before it.
    {16, true, 1226},
};

std::size_t edits_for(std::uint32_t seed, bool strays, std::size_t per_story) {
  for (const FailedAt& f : kFailedAt)
    if (f.seed == seed && f.strays == strays) per_story = std::max(per_story, f.edit + 1);
  return per_story;
}

// What a round of random edits did.
struct RandomRun {
  std::size_t edits = 0, journalled = 0, resumed = 0, settled = 0, shifted = 0, set = 0, taken = 0, lines = 0, packed = 0;
  std::size_t replayed = 0, replayed_on = 0, unprepared = 0;
  std::size_t reused = 0;  // whole compositions compared against taken from Wholes
  std::size_t again = 0;   // bytes prepared again on the pages paragraphs ran on to
  std::size_t inside = 0;  // edits whose rest was taken over inside the edited paragraph
  std::size_t cut = 0;     // lines that end between two letters or digits without a hyphen
};

// A round's ten stories under random edits: after every edit the composition resumed from the one
// before equals the story composed whole, and the records chain on from edit to edit. With `strays`,
// some edits also go past the story's edit journal: a copy of the story edited apart from the one
// composed, a return to an older state, a write the journal does not see.
// The stories of seeds [first, last], each of kinds[(seed - 1) % kinds.size()], as random_edits runs them.
// `also`, when given, checks each composition further (with the document, the story composed, its
// whole composition from nothing that the composition was checked against, and the edit's name).
using AlsoCheck = std::function<void(const Document&, const Story&, const ComposedStory& composed,
                                     const ComposedStory& whole, const std::string&)>;
RandomRun random_edits_of(bool strays, std::uint32_t first, std::uint32_t last, const std::vector<StoryKind>& kinds,
                          std::size_t per_story, const AlsoCheck& also = {}) {
  RandomRun out;
  const std::uint32_t only = only_seed();
  for (std::uint32_t seed = first; seed <= last; ++seed) {
    if (only != 0 && seed != only) continue;
    const StoryKind& kind = kinds[(seed - 1) % kinds.size()];
    Edits random(seed, kind);
    const Document doc = random.document();
    Story before = *doc.story(StoryId{1});
    ComposeOptions options;
    options.shape_ahead = false;
    Wholes wholes(doc);
    ComposedStory composed = compose_with_db(doc, before, wholes.specs, options, plain_fonts());
    wholes.keep(before, composed);
    const int failures = ::testing::Test::HasFailure() ? 1 : 0;
    std::vector<Story> history;  // earlier states, to go back to
    const std::size_t edits = edits_for(seed, strays, per_story);
    for (std::size_t step = 0; step < edits && ::testing::Test::HasFailure() == (failures != 0); ++step) {
      const std::string what =
          std::string(kind.name) + ": seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story after = before;
      random.edit(after, composed);
      if (strays) {
        const std::size_t way = random.below(6);
        if (way == 0) {
          Story sibling = before;
          random.edit(sibling, composed);
          composed = check_recompose(doc, before, composed, sibling, what + " (a copy edited apart)", &wholes);
          before = std::move(sibling);
        } else if (way == 1 && !history.empty()) {
          after = history[random.below(history.size())];
        } else if (way == 2) {
          const std::size_t at = after.text.find('e', random.below(after.text.size() + 1));
          if (at != std::string::npos) after.text[at] = 'x';
        }
        if (random.chance(0.3)) history.push_back(before);
        if (history.size() > 8) history.erase(history.begin());
      }
      out.journalled += after.changes_since(before.state()) ? 1 : 0;
      composed = check_recompose(doc, before, composed, after, what, &wholes);
      if (also) {
        // Kept by the check just made, which compared the composition with it.
        if (const ComposedStory* whole = wholes.find(after))
          also(doc, after, composed, *whole, what);
        else
          ADD_FAILURE() << what << ": no whole composition kept";
      }
      const CompositionWork work = composition_work(composed);
      out.resumed += work.resumed_at ? 1 : 0;
      out.settled += work.settled_at ? 1 : 0;
      out.shifted += work.settled_frames != 0 ? 1 : 0;
      out.set += work.paragraphs_set;
      out.taken += work.prepared_taken;
      out.lines += work.lines_taken;
      out.packed += work.left_packed;
      out.again += work.prepared_again_bytes;
      out.inside += work.settled_inside ? 1 : 0;
      out.replayed += composed.resume.held ? composed.resume.held->replayed : 0;
      out.replayed_on += composed.resume.held ? composed.resume.held->replayed_on : 0;
      out.unprepared += composed.resume.held ? composed.resume.held->unprepared : 0;
      for (const FrameText& f : composed.frames)
        for (const Line& l : f.lines)
          out.cut += !l.hyphenated && l.start < l.end && l.end < after.text.size() &&
                     std::isalnum(static_cast<unsigned char>(after.text[l.end - 1])) &&
                     std::isalnum(static_cast<unsigned char>(after.text[l.end]));
      ++out.edits;
      before = std::move(after);
    }
    out.reused += wholes.reused;
  }
  std::printf(
      "%zu edits (%zu told by the journal): %zu resumed, %zu settled, %zu of those frames on or back; %zu "
      "paragraphs set, %zu of them taken as prepared, %zu lines as laid out, %zu paragraphs set without "
      "unpacking them, %zu from their earlier lines in one pass (%zu of those on into the next column, %zu "
      "not prepared); %zu taken over inside the edited paragraph; %zu whole compositions of a story met "
      "before reused\n",
      out.edits, out.journalled, out.resumed, out.settled, out.shifted, out.set, out.taken, out.lines, out.packed,
      out.replayed, out.replayed_on, out.unprepared, out.inside, out.reused);
  return out;
}

RandomRun random_edits(bool strays, std::uint32_t round) {
  return random_edits_of(strays, 10 * round + 1, 10 * round + 10, kKinds, edits_per_story());
}

// The counts a round is held to are of the mix of kinds: one story alone (QV_RECOMPOSE_SEED) is
// checked against the whole composition only.
class RecomposeRandom : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    const std::uint32_t only = only_seed();
    if (only != 0 && (only - 1) / 10 != GetParam()) GTEST_SKIP() << "story " << only << " is in another round";
  }
};

TEST_P(RecomposeRandom, EditsGiveTheWholeComposition) {
  const RandomRun run = random_edits(false, GetParam());
  if (only_seed() != 0) return;
  // Most edits resume, many settle before the story's end, and some of those a frame or more on; a
  // good part of the paragraphs set again are taken as prepared before (about half over 60 edits a
  // story, a sixth to a fifth over 500: the stories whose compositions correct themselves resume
  // rather than being composed whole, which took most of their paragraphs as prepared and set three
  // times as many), and some of their lines as laid out (some paragraphs all of them, so that their
  // glyphs stay packed). Most edits are told by the story's journal rather than found by comparing
  // the texts. The shares of settled edits and prepared paragraphs are those of the default count:
  // the stories grow under the edits and lose paragraph breaks (at 2,000 edits a story, 13 to 18 KB
  // in a few long paragraphs, most of it overset), where fewer edits can settle or find their
  // paragraph prepared.
  EXPECT_GT(run.resumed, run.edits / 2);
  EXPECT_GT(run.journalled, run.edits / 3);
  EXPECT_GT(run.settled, run.edits / 5);
  EXPECT_GT(run.taken, run.set / 6);
  EXPECT_GT(run.shifted, 0u);
  EXPECT_GT(run.lines, 0u);
  EXPECT_GT(run.packed, 0u);
  EXPECT_GT(run.replayed, 0u);
  EXPECT_GT(run.replayed_on, 0u);
  EXPECT_LE(run.replayed_on, run.replayed);
  EXPECT_GT(run.unprepared, 0u);
  EXPECT_LE(run.unprepared, run.replayed);
}

TEST_P(RecomposeRandom, EditsPastTheJournalGiveTheWholeComposition) {
  const RandomRun run = random_edits(true, GetParam());
  if (only_seed() != 0) return;
  EXPECT_GT(run.resumed, run.edits / 3);
  EXPECT_LT(run.journalled, run.edits);
}

// Stories holding footnotes, in one column and in two, numbered on through the story or again on
// each page, spread or section: typing and deleting before, between and after the references,
// references inserted and deleted, the notes' own texts edited, lines moving on to the next column
// or frame with their notes. After every edit the composition resumed from the one before equals the
// story composed whole; most edits resume from the footnote state where they begin, and many take the
// rest over once the lines and the notes' state are the earlier run's again. (Seeds of their own.)
const std::vector<StoryKind>& footnote_kinds() {
  static const std::vector<StoryKind> kinds = {
      {.name = "footnotes in two columns, numbered on", .columns = true, .spreads = 3, .footnotes = true},
      {.name = "footnotes numbered again on each page", .spreads = 3, .footnotes = true, .restart = NoteRestart::page},
      {.name = "footnotes in two columns, numbered again on each spread",
       .columns = true,
       .keeps = true,
       .spreads = 3,
       .footnotes = true,
       .restart = NoteRestart::spread},
      {.name = "footnotes numbered again in each section", .spreads = 3, .footnotes = true, .restart = NoteRestart::section},
  };
  return kinds;
}

TEST(RecomposeRandomNotes, EditsBesideFootnotesGiveTheWholeComposition) {
  const std::vector<StoryKind>& kinds = footnote_kinds();
  std::size_t placed = 0;
  const RandomRun run = random_edits_of(false, 201, 204, kinds, edits_per_story(),
                                        [&](const Document&, const Story&, const ComposedStory& composed,
                                            const ComposedStory&, const std::string&) {
                                          for (const FrameText& f : composed.frames) placed += f.notes.size();
                                        });
  if (only_seed() != 0) return;
  EXPECT_GT(placed, run.edits);
  EXPECT_GT(run.resumed, run.edits * 3 / 4);
  EXPECT_GT(run.settled, run.edits / 4);
}

// ---- Compositions through the first frames, taken from the whole one ----

// The corrections a composition's record counts (Resume::span_total, split_total, keep_total).
std::array<std::uint64_t, 3> corrections(const ComposedStory& c) {
  const detail::Resume* r = c.resume.held.get();
  return r ? std::array<std::uint64_t, 3>{r->span_total, r->split_total, r->keep_total} : std::array<std::uint64_t, 3>{};
}

// Composes `story` through its first `n` frames from `whole`, a composition of it through them all
// (compose_through_with_db), and from nothing, and checks them equal, frame digests too, the first
// counting no fewer corrections; and the same from `from_nothing`, the story composed whole from
// nothing (one composition serves every count of frames checked), counting as many. An edit in the
// middle of the text recomposed from the first equals the edited story composed through those frames
// from nothing. Gives whether the first took paragraphs over from `whole` (it began setting them
// after the story's first).
bool check_through(const Document& doc, const Story& story, const ComposedStory& whole,
                   const ComposedStory& from_nothing, std::size_t n, const std::string& what) {
  ComposeOptions options;
  options.shape_ahead = false;
  const std::vector<FrameSpec> all = frame_specs(doc, StoryId{1});
  const auto specs =
      std::make_shared<const std::vector<FrameSpec>>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  const ComposedStory cut = compose_through_with_db(doc, story, specs, options, plain_fonts(), whole);
  const std::string at = what + ", through " + std::to_string(n) + " frames";
  const ComposedStory fresh = compose_with_db(doc, story, *specs, options, plain_fonts());
  EXPECT_EQ(difference(cut, fresh), "") << at;
  for (std::size_t k = 0; k < 3; ++k) EXPECT_GE(corrections(cut)[k], corrections(fresh)[k]) << at << ", count " << k;
  const ComposedStory from_fresh =
      compose_through_with_db(doc, story, specs, options, plain_fonts(), from_nothing);
  EXPECT_EQ(difference(from_fresh, fresh), "") << at << ", from the whole composition made from nothing";
  EXPECT_EQ(corrections(from_fresh), corrections(fresh)) << at << ", from the whole composition made from nothing";
  Story edited = story;
  edited.insert(story.text.size() / 2, "more words ");
  const ComposedStory again = recompose_with_db(doc, edited, *specs, options, plain_fonts(), story, cut);
  EXPECT_EQ(difference(again, compose_with_db(doc, edited, *specs, options, plain_fonts())), "") << at << ", then an edit";
  return composition_work(cut).resumed_at.value_or(0) > 0;
}

// Stories of eight to twelve frames with more text than those hold, under random edits: after every
// edit the story composed through its first three, five and all but one of its frames, taken from the
// composition resumed after the edit, equals the same composed from nothing, and resumes alike after
// a further edit. The plain kinds, the columns balanced by spans and splits, the keeps and the page
// and frame starts are mostly taken over, up to a few frames before the last; a story whose layout
// reads past its frames (footnotes, endnotes, anchored objects) is composed from nothing.
TEST(ComposeThrough, TheFirstFramesTakenFromTheWholeCompositionAreThoseComposedFromNothing) {
  struct Kind {
    StoryKind kind;
    bool taken;  // most compositions through the first frames are taken from the whole one
  };
  const std::vector<Kind> kinds = {
      {{.name = "plain", .overset = true, .spreads = 4}, true},
      {{.name = "spans and splits", .columns = true, .spans = true, .overset = true, .spreads = 4}, true},
      {{.name = "keeps", .keeps = true, .overset = true, .spreads = 4}, true},
      {{.name = "chapters", .chapters = true, .overset = true}, true},
      {{.name = "lists, drop caps, wraps", .wraps = true, .lists = true, .drop_caps = true, .overset = true,
        .spreads = 4},
       true},
      {{.name = "long paragraphs", .long_paragraphs = true}, true},
      {{.name = "notes and objects", .notes = true, .objects = true, .overset = true, .spreads = 4}, false},
      {{.name = "footnotes", .overset = true, .spreads = 4, .footnotes = true}, false},
  };
  std::vector<StoryKind> story_kinds;
  for (const Kind& k : kinds) story_kinds.push_back(k.kind);
  std::map<std::string, std::pair<std::size_t, std::size_t>> taken;  // by kind: taken, checked
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 20, 1);
  random_edits_of(false, 1, static_cast<std::uint32_t>(kinds.size()), story_kinds, per_story,
                  [&](const Document& doc, const Story& story, const ComposedStory& composed,
                      const ComposedStory& from_nothing, const std::string& what) {
                    const std::size_t frames = composed.frames.size();
                    const std::string name = what.substr(0, what.find(':'));
                    for (const std::size_t n : {std::size_t{3}, std::size_t{5}, frames - 1}) {
                      taken[name].first += check_through(doc, story, composed, from_nothing, n, what) ? 1 : 0;
                      ++taken[name].second;
                    }
                  });
  if (only_seed() != 0) return;
  for (const Kind& k : kinds) {
    const auto [cut, checked] = taken[k.kind.name];
    if (k.taken)
      EXPECT_GT(cut, checked / 2) << k.kind.name;
    else
      EXPECT_EQ(cut, 0u) << k.kind.name;
  }
}

// Whether frame `a` of a composition styled by `sa` draws as frame `b` of one styled by `sb`, read
// field by field, exactly: each line's baseline, left edge, end and keep mark and each glyph's id,
// place and style (the style itself, not its index), the decorations, the table fragments, and each
// footnote's label, place, area, column and cell with its text's first frame read the same way. The
// text offsets (the table markers' among them) and the notes' indexes take no part. A frame holding
// anchored objects counts as drawn otherwise: those are drawn from the document.
bool draws_alike(const FrameText& a, const std::vector<RunStyle>& sa, const FrameText& b, const std::vector<RunStyle>& sb) {
  if (!a.objects.empty() || !b.objects.empty() || a.lines.size() != b.lines.size() || !(a.decos == b.decos) ||
      a.tables.size() != b.tables.size() || a.notes.size() != b.notes.size())
    return false;
  for (std::size_t i = 0; i < a.tables.size(); ++i) {
    table::TableFrag moved = b.tables[i];
    moved.marker = a.tables[i].marker;
    if (!(a.tables[i] == moved)) return false;
  }
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const Line& la = a.lines[i];
    const Line& lb = b.lines[i];
    if (la.baseline != lb.baseline || la.left != lb.left || la.end_x != lb.end_x ||
        la.keep_violation != lb.keep_violation || la.glyphs.size() != lb.glyphs.size())
      return false;
    for (std::size_t g = 0; g < la.glyphs.size(); ++g) {
      const PlacedGlyph ga = la.glyphs[g];
      const PlacedGlyph gb = lb.glyphs[g];
      if (ga.gid != gb.gid || ga.x != gb.x || ga.y != gb.y || ga.style >= sa.size() || gb.style >= sb.size() ||
          !(sa[ga.style] == sb[gb.style]))
        return false;
    }
  }
  for (std::size_t i = 0; i < a.notes.size(); ++i) {
    const PlacedNote& na = a.notes[i];
    const PlacedNote& nb = b.notes[i];
    if (na.label != nb.label || !(na.origin == nb.origin) || !(na.rect == nb.rect) || na.column != nb.column ||
        na.cell != nb.cell)
      return false;
    const bool draws_a = na.composed && !na.composed->frames.empty();
    const bool draws_b = nb.composed && !nb.composed->frames.empty();
    if (draws_a != draws_b) return false;
    if (draws_a && !draws_alike(na.composed->frames[0], na.composed->run_styles, nb.composed->frames[0],
                                nb.composed->run_styles))
      return false;
  }
  return true;
}

// The frames two compositions of a story draw differently, read frame by frame: frames of `after`
// that `before` has not or draws otherwise, and frames only `before` has.
std::set<std::uint64_t> frames_drawn_otherwise(const ComposedStory& before, const ComposedStory& after) {
  std::map<std::uint64_t, const FrameText*> earlier, later;
  for (const FrameText& f : before.frames) earlier.emplace(f.frame.value, &f);
  for (const FrameText& f : after.frames) later.emplace(f.frame.value, &f);
  std::set<std::uint64_t> out;
  for (const auto& [id, f] : later) {
    const auto it = earlier.find(id);
    if (it == earlier.end() || !draws_alike(*it->second, before.run_styles, *f, after.run_styles)) out.insert(id);
  }
  for (const auto& [id, f] : earlier)
    if (!later.contains(id)) out.insert(id);
  return out;
}

// After every edit beside footnotes, the frames changed_frames names against the composition before
// are the frames that draw differently, compared one by one: never fewer (the interface would leave
// a changed frame as it was), and no more where the two compositions' style lists agree (the frames
// after the edit, with their notes, are not drawn again). Many edits leave frames holding notes
// unnamed. (Seeds of their own.)
TEST(RecomposeRandomNotes, FramesNamedChangedAreThoseDrawnOtherwise) {
  std::string story_of;  // the story the composition before belongs to
  std::optional<ComposedStory> before;
  std::size_t compared = 0, named = 0, differing = 0, unnamed_with_notes = 0, note_changes = 0;
  const RandomRun run = random_edits_of(
      false, 211, 214, footnote_kinds(), edits_per_story() / 2,
      [&](const Document&, const Story&, const ComposedStory& composed, const ComposedStory&, const std::string& what) {
        const std::string story = what.substr(0, what.find(", edit"));
        if (before && story == story_of) {
          ++compared;
          const std::vector<ItemId> changed = cache::Cache::changed_frames(*before, composed);
          std::set<std::uint64_t> names;
          for (const ItemId f : changed) names.insert(f.value);
          const std::set<std::uint64_t> drawn = frames_drawn_otherwise(*before, composed);
          for (const std::uint64_t f : drawn) EXPECT_TRUE(names.contains(f)) << what << ": frame " << f << " unnamed";
          const std::size_t styles = std::min(before->run_styles.size(), composed.run_styles.size());
          if (std::equal(before->run_styles.begin(), before->run_styles.begin() + static_cast<std::ptrdiff_t>(styles),
                         composed.run_styles.begin())) {
            EXPECT_EQ(names, drawn) << what;
          }
          named += names.size();
          differing += drawn.size();
          for (const FrameText& f : composed.frames) {
            if (f.notes.empty()) continue;
            if (!names.contains(f.frame.value)) ++unnamed_with_notes;
            // A frame whose lines draw alike but whose notes do not.
            const FrameText* old = nullptr;
            for (const FrameText& o : before->frames)
              if (o.frame == f.frame) old = &o;
            if (old && drawn.contains(f.frame.value)) {
              FrameText lines_only = f;
              lines_only.notes = old->notes;
              note_changes += draws_alike(*old, before->run_styles, lines_only, composed.run_styles) ? 1 : 0;
            }
          }
        }
        story_of = story;
        before = composed;
      });
  if (only_seed() != 0) return;
  std::printf("%zu edits compared: %zu frames named, %zu drawn otherwise; %zu frames holding notes left unnamed, %zu "
              "named for their notes alone\n",
              compared, named, differing, unnamed_with_notes, note_changes);
  EXPECT_GT(compared, run.edits / 2);
  EXPECT_GT(unnamed_with_notes, compared);
  EXPECT_GT(note_changes, 0u);
}

// Long paragraphs showing page numbers and a variable, typed into and pasted over: each is kept as
// prepared on the page it begins on and prepared again, in parts, on each page it runs on to; after
// every edit the composition resumed from the one before equals the story composed whole. (Seeds of
// their own, so that the rounds' stories stay as they were.) Some of those paragraphs are taken as
// prepared before.
TEST(RecomposeRandomLong, EditsOfParagraphsShowingPageValuesGiveTheWholeComposition) {
  const std::vector<StoryKind> kinds = {{.name = "long paragraphs showing page values",
                                         .page_values = true,
                                         .long_paragraphs = true}};
  const RandomRun run = random_edits_of(false, 101, 103, kinds, edits_per_story());
  if (only_seed() != 0) return;
  EXPECT_GT(run.resumed, run.edits / 3);
  EXPECT_GT(run.taken, 0u);
  EXPECT_GT(run.again, 0u);
  // Some edits inside paragraphs under the single-line composer take the rest over at a later page.
  EXPECT_GT(run.inside, 0u);
}

// Long paragraphs showing page values in frames of two columns on facing pages, some of them
// spanning or splitting the columns, numbered and with drop caps: the balancing searches set them
// again through the pages they run on to, where the run takes their preparations there as it made
// them on an earlier try. After every edit the story composed whole so equals the story composed
// whole with every such preparation made afresh, as it equals the composition resumed from the one
// before. (Seeds of their own.)
TEST(RecomposeRandomLong, PreparationsKeptWhileBalancingGiveWhatPreparingAgainGives) {
  const std::vector<StoryKind> kinds = {{.name = "long paragraphs showing page values, balanced",
                                         .columns = true,
                                         .spans = true,
                                         .lists = true,
                                         .drop_caps = true,
                                         .chapters = true,
                                         .page_values = true,
                                         .long_paragraphs = true}};
  // Every try sets its region from its first paragraph's start, as those preparations are asked for
  // again there (a try going on inside the paragraph prepares it again only where the region begins).
  ComposeOptions again, afresh;
  again.shape_ahead = afresh.shape_ahead = false;
  again.resume_inside_paragraph = afresh.resume_inside_paragraph = false;
  afresh.keep_prepared_again = false;
  std::size_t kept = 0, compared = 0;
  const RandomRun run = random_edits_of(
      false, 121, 122, kinds, std::min<std::size_t>(edits_per_story(), 120),
      [&](const Document& doc, const Story& story, const ComposedStory&, const ComposedStory&,
          const std::string& what) {
        const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
        const ComposedStory whole = compose_with_db(doc, story, specs, again, plain_fonts());
        const std::size_t taken = composition_work(whole).again_kept;
        if (taken == 0) return;  // nothing taken: the same preparations either way
        kept += taken;
        ++compared;
        const ComposedStory made = compose_with_db(doc, story, specs, afresh, plain_fonts());
        EXPECT_EQ(difference(whole, made), "") << what;
        EXPECT_EQ(composition_work(made).again_kept, 0u) << what;
      });
  if (only_seed() != 0) return;
  std::printf("%zu whole compositions took %zu preparations again from earlier tries\n", compared, kept);
  EXPECT_GT(compared, run.edits / 10);
}

// Kinds of stories of spans, splits and chapters whose long paragraphs show page values, each as
// `set` changes that base.
StoryKind long_balanced_kind(const char* name, const std::function<void(StoryKind&)>& set) {
  StoryKind k{.name = name,
              .columns = true,
              .spans = true,
              .chapters = true,
              .page_values = true,
              .long_paragraphs = true,
              .spanning = 0.35};
  set(k);
  return k;
}

// Each kind's story for each seed, composed whole and after each of `edits` random edits, under
// `on` and under `off`: the two compositions are equal, `counted` of the one under `off` is 0 at
// every step, and summed over a kind's steps under `on` it is above 0 (printed as `counting`).
void on_and_off_compose_alike(const std::vector<StoryKind>& kinds, std::span<const std::uint32_t> seeds,
                              std::size_t edits, const ComposeOptions& on, const ComposeOptions& off,
                              std::size_t (*counted)(const ComposedStory&), const char* counting) {
  for (const StoryKind& k : kinds) {
    std::size_t total = 0;
    for (const std::uint32_t seed : seeds) {
      Edits random(seed, k);
      Document doc = random.document();
      for (std::size_t step = 0; step <= edits && !::testing::Test::HasFailure(); ++step) {
        const std::string what =
            std::string(k.name) + ": seed " + std::to_string(seed) + ", edit " + std::to_string(step);
        const Story& story = *doc.story(StoryId{1});
        const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
        const ComposedStory with = compose_with_db(doc, story, specs, on, plain_fonts());
        const ComposedStory without = compose_with_db(doc, story, specs, off, plain_fonts());
        EXPECT_EQ(difference(with, without), "") << what;
        EXPECT_EQ(counted(without), 0u) << what;
        total += counted(with);
        random.edit(*doc.story_mut(StoryId{1}), with);
      }
    }
    std::printf("%s: %zu %s\n", k.name, total, counting);
    EXPECT_GT(total, 0u) << k.name << ": none " << counting;
  }
}

// Stories whose long paragraphs, prepared again on the pages they run on to while balanced columns
// are searched, read more than the page's values there: footnote numbers (numbered on, or again on
// each page), the frames' own baseline grids sizing drop caps, the unnamed list's counter, text wrap
// beside the columns, anchored objects and endnotes. Each composed whole, and after each of a few
// random edits, equals the story composed with every such preparation made afresh.
TEST(RecomposeRandomLong, PreparationsKeptWhileBalancingReadAllThatPreparingReads) {
  const auto kind = long_balanced_kind;
  const std::vector<StoryKind> kinds = {
      kind("footnotes numbered on", [](StoryKind& k) { k.footnotes = true; }),
      kind("footnotes numbered again on each page",
           [](StoryKind& k) {
             k.footnotes = true;
             k.restart = NoteRestart::page;
           }),
      kind("drop caps on grids of two steps",
           [](StoryKind& k) {
             k.grids = true;
             k.drop_caps = true;
           }),
      kind("the unnamed list", [](StoryKind& k) { k.unnamed_lists = true; }),
      kind("named and unnamed lists, drop caps",
           [](StoryKind& k) {
             k.lists = true;
             k.unnamed_lists = true;
             k.drop_caps = true;
           }),
      kind("text wrap", [](StoryKind& k) { k.wraps = true; }),
      kind("anchored objects, endnotes",
           [](StoryKind& k) {
             k.objects = true;
             k.notes = true;
           }),
  };
  ComposeOptions on, afresh;
  on.shape_ahead = afresh.shape_ahead = false;
  // Every try sets its region from its first paragraph's start, where those preparations are asked for.
  on.resume_inside_paragraph = afresh.resume_inside_paragraph = false;
  afresh.keep_prepared_again = false;
  // Seeds whose stories put every kind's long paragraphs through balanced regions more than once.
  constexpr std::uint32_t kSeeds[] = {133, 136};
  on_and_off_compose_alike(
      kinds, kSeeds, 4, on, afresh,
      [](const ComposedStory& c) -> std::size_t { return composition_work(c).again_kept; },
      "preparations taken again");
}

// Kinds of stories whose balanced regions begin inside long paragraphs that began some frames or
// columns before, with all that a try going on there reads: split regions, list counters, drop caps,
// footnotes, anchored objects, endnotes and text wrap.
std::vector<StoryKind> inside_kinds() {
  const auto kind = long_balanced_kind;
  return {
      kind("spans and splits", [](StoryKind&) {}),
      kind("named lists, drop caps", [](StoryKind& k) {
        k.lists = true;
        k.drop_caps = true;
      }),
      kind("the unnamed list, keeps", [](StoryKind& k) {
        k.unnamed_lists = true;
        k.keeps = true;
      }),
      kind("footnotes numbered on", [](StoryKind& k) { k.footnotes = true; }),
      kind("footnotes numbered again on each page",
           [](StoryKind& k) {
             k.footnotes = true;
             k.restart = NoteRestart::page;
           }),
      kind("drop caps on grids of two steps",
           [](StoryKind& k) {
             k.grids = true;
             k.drop_caps = true;
           }),
      kind("anchored objects, endnotes, text wrap",
           [](StoryKind& k) {
             k.objects = true;
             k.notes = true;
             k.wraps = true;
           }),
  };
}

// Stories whose balanced regions begin inside long paragraphs that began some frames or columns
// before: each try of a search goes on from the run's state inside the paragraph where the region
// begins, keeping the lines before it, rather than setting the paragraph again from its start. The
// state holds all that the lines after it read: the cursor and its split region, the preparation for
// that page, the breaks, the footnotes placed and numbered, the list counters, the drop cap. Each
// story, composed whole and after each of a few random edits, equals the story composed with every
// try set from the paragraph's start.
TEST(RecomposeRandomLong, TriesGoingOnInsideAParagraphGiveWhatSettingItAgainGives) {
  const std::vector<StoryKind> kinds = inside_kinds();
  ComposeOptions on, whole;
  on.shape_ahead = whole.shape_ahead = false;
  whole.resume_inside_paragraph = false;
  constexpr std::uint32_t kSeeds[] = {133, 136, 141};
  on_and_off_compose_alike(
      kinds, kSeeds, 4, on, whole,
      [](const ComposedStory& c) -> std::size_t { return composition_work(c).resumed_inside; },
      "tries went on inside a paragraph");
}

// The same stories, each try going on inside its region's first paragraph taking the paragraph's
// preparation from the state kept there alone, without preparing the paragraph where it began: each,
// composed whole and after each of a few random edits, equals the story composed with every such try
// preparing it there first.
TEST(RecomposeRandomLong, TriesGoingOnInsideAParagraphNeedNotPrepareItWhereItBegan) {
  ComposeOptions on, prepared;
  on.shape_ahead = prepared.shape_ahead = false;
  prepared.inside_takes_preparation = false;
  constexpr std::uint32_t kSeeds[] = {133, 136, 141};
  on_and_off_compose_alike(
      inside_kinds(), kSeeds, 4, on, prepared,
      [](const ComposedStory& c) -> std::size_t { return composition_work(c).inside_unprepared; },
      "tries took the preparation inside a paragraph");
}

// Long paragraphs showing no page values, typed into and pasted over, in plain frames and in columns
// beside drop caps and keep options: each is broken on over the frames it runs on to from one
// preparation; after every edit the composition resumed from the one before equals the story
// composed whole. (Seeds of their own, so that the rounds' stories stay as they were.)
TEST(RecomposeRandomLong, EditsOfLongParagraphsGiveTheWholeComposition) {
  const std::vector<StoryKind> kinds = {
      {.name = "long paragraphs", .long_paragraphs = true},
      {.name = "long paragraphs in columns, beside drop caps and keeps",
       .columns = true,
       .drop_caps = true,
       .keeps = true,
       .long_paragraphs = true},
  };
  const RandomRun run = random_edits_of(false, 111, 113, kinds, edits_per_story());
  if (only_seed() != 0) return;
  EXPECT_GT(run.resumed, run.edits / 3);
  // Some edits inside paragraphs under the single-line composer take the rest over at a later frame.
  EXPECT_GT(run.inside, 0u);
}

// Long paragraphs showing page values beside drop caps, on grids of two steps, typed into and pasted
// over: a drop cap keeps the size it took on the page its paragraph begins on, and the lines beside
// it that run on to a page of the other grid stand beside it there; after every edit the composition
// resumed from the one before equals the story composed whole. (Seeds of their own.)
TEST(RecomposeRandomLong, EditsBesideDropCapsOnGridsOfTwoStepsGiveTheWholeComposition) {
  const std::vector<StoryKind> kinds = {{.name = "long paragraphs showing page values beside drop caps on two grids",
                                         .drop_caps = true,
                                         .page_values = true,
                                         .long_paragraphs = true,
                                         .grids = true}};
  // A drop cap's paragraph's lines after its first, as many as it is deep, start past the drop cap
  // drawn on its first line, in its frame and in the frames they run on to.
  std::size_t run_on = 0;  // such lines in a later frame than the drop cap's
  const auto beside_the_drop_cap = [&run_on](const Document&, const Story& story, const ComposedStory& composed,
                                             const ComposedStory&, const std::string& what) {
    const DropCap* drop = nullptr;
    std::size_t beside = 0, drop_frame = 0;  // the lines beside it still to come, and its frame
    for (std::size_t f = 0; f < composed.frames.size(); ++f)
      for (const Line& l : composed.frames[f].lines) {
        if (l.first_in_para) {
          drop = l.drop_cap ? &*l.drop_cap : nullptr;
          beside = drop ? story.paras[l.paragraph].para->drop_cap_lines.value_or(0) - 1 : 0;
          drop_frame = f;
          continue;
        }
        if (!drop || beside == 0) continue;
        --beside;
        run_on += f != drop_frame;
        ASSERT_FALSE(l.glyphs.size() == 0) << what << ": line at " << l.start;
        EXPECT_NEAR(l.glyphs.begin()->x - l.left, drop->rect.x1 - drop->rect.x0, 1e-9)
            << what << ": line at " << l.start << (f != drop_frame ? ", in a later frame" : "");
      }
  };
  const RandomRun run = random_edits_of(false, 121, 122, kinds, edits_per_story() / 2, beside_the_drop_cap);
  if (only_seed() != 0) return;
  EXPECT_GT(run.resumed, run.edits / 3);
  EXPECT_GT(run.again, 0u);
  EXPECT_GT(run_on, 0u);
  std::printf("%zu lines beside a drop cap in a later frame than the drop cap's\n", run_on);
}

// Words wider than the frames, typed, pasted, joined by deleting the spaces between them and cut
// apart again, in plain frames, in columns beside text wrap and in long paragraphs prepared in parts:
// after every edit the composition resumed from the one before equals the story composed whole.
// (Seeds of their own, so that the rounds' stories stay as they were.)
TEST(RecomposeRandomCut, EditsOfWordsWiderThanTheFramesGiveTheWholeComposition) {
  const std::vector<StoryKind> kinds = {
      {.name = "words wider than the frames", .long_words = true},
      {.name = "words wider than the columns, beside text wrap", .wraps = true, .columns = true, .long_words = true},
      {.name = "words wider than the frames in long paragraphs",
       .page_values = true,
       .long_paragraphs = true,
       .long_words = true},
  };
  const RandomRun run = random_edits_of(false, 201, 203, kinds, edits_per_story() / 2);
  if (only_seed() != 0) return;
  EXPECT_GT(run.resumed, run.edits / 3);
  EXPECT_GT(run.cut, run.edits);
}

INSTANTIATE_TEST_SUITE_P(Stories, RecomposeRandom, ::testing::Range(0u, kRounds),
                         [](const ::testing::TestParamInfo<std::uint32_t>& round) {
                           return "round" + std::to_string(round.param + 1);
                         });

// ---- Tables ----

// A table of `body` body rows under a header row, three columns of 60 pt, a few words a cell.
Table random_table(Edits& random, std::uint64_t key, std::uint32_t body) {
  Table t = Table::new_(key, body, 3, 1, 0, 180);
  t.options.repeat_header = random.chance(0.5);
  for (Cell& cell : t.cells) cell.text = Cell::with_text(random.words(1 + random.below(4)), ParaFormat{}).text;
  return t;
}

// One random edit of a table of the story: typing into a cell, emptying one, a new paragraph in one,
// or a row made taller or shorter; with `notes`, sometimes a footnote in a cell. With `rows`, the
// cell, row or merge lies in those rows (clipped to the table's).
void edit_table(Edits& random, Story& story, bool notes = false,
                std::pair<std::size_t, std::size_t> rows = {0, static_cast<std::size_t>(-1)}) {
  auto it = story.tables.edit().begin();
  std::advance(it, static_cast<std::ptrdiff_t>(random.below(story.tables.size())));
  Table& t = make_mut(it->second);
  const std::size_t cols = t.columns.size();
  const bool anywhere = rows.first == 0 && rows.second >= t.rows.size();
  const std::size_t to_row = std::min(rows.second, t.rows.size());
  const std::size_t from_row = std::min(rows.first, to_row - 1);
  const std::size_t slot = anywhere ? random.below(t.cells.size())
                                    : (from_row + random.below(to_row - from_row)) * cols + random.below(cols);
  Cell& cell = t.cells[slot];
  Story& text = cell.text.mut();
  if (notes && random.chance(0.3)) {
    text.insert_note(random.below(text.text.size() + 1), random.words(2), ParaFormat{});
    return;
  }
  switch (random.below(7)) {
    case 0:
    case 1: text.insert(random.below(text.text.size() + 1), random.words(1) + " "); break;
    case 2: text.delete_(0, text.text.size()); break;
    case 3: text.insert(text.text.size(), "\n" + random.words(1 + random.below(6))); break;
    case 4: {
      Row& row = t.rows[anywhere ? random.below(t.rows.size()) : slot / cols];
      row.height = 10.0 + static_cast<double>(random.below(60));
      row.mode = random.chance(0.5) ? RowHeightMode::atLeast : RowHeightMode::exactly;
      break;
    }
    case 5: {
      // How the cell is drawn: its fill, justification, an inset or one of its strokes.
      switch (random.below(4)) {
        case 0: cell.fill = random.chance(0.5) ? "[Black]" : qv::table::no_fill(); cell.fill_tint = 0.5f; break;
        case 1: cell.vj = random.chance(0.5) ? VerticalJustification::bottom : VerticalJustification::center; break;
        case 2: cell.insets[random.below(4)] = static_cast<double>(random.below(12)); break;
        default: {
          const std::size_t edge = random.below(4);
          cell.strokes[edge].weight = static_cast<double>(random.below(4));
          cell.stroke_defined[edge] = true;
          cell.stroke_priorities[edge] = static_cast<std::int32_t>(random.below(3));
          break;
        }
      }
      break;
    }
    default: {
      // Two neighbouring cells merged into one, or the column widths changed.
      if (random.chance(0.5) && t.rows.size() > 1) {
        const auto r = static_cast<std::uint32_t>(anywhere ? random.below(t.rows.size() - 1)
                                                            : std::min(slot / cols, t.rows.size() - 2));
        const auto c = static_cast<std::uint32_t>(random.below(t.columns.size()));
        std::uint64_t next_id = 9000;
        ASSERT_TRUE(t.merge(CellRange{r, c, r + 1, c}, next_id).has_value());
      } else {
        t.columns[random.below(t.columns.size())].width = 40.0 + static_cast<double>(random.below(40));
      }
      break;
    }
  }
}

// Words or a paragraph typed at the start of a random paragraph of the story, unless it is a table's.
void type_at_a_paragraph_start(Edits& random, Story& story) {
  const std::vector<TextRange> ranges = story.para_ranges();
  const std::size_t p = random.below(ranges.size());
  if (!story.paras[p].table) story.insert(ranges[p].start, random.words(1 + random.below(8)) + (random.chance(0.5) ? " " : "\n"));
}

// A story holding tables, whose rows can send the flow back, composed through its first frames is
// composed from nothing, and equals that.
TEST(ComposeThrough, AStoryHoldingTablesIsComposedFromNothing) {
  StoryKind kind{"tables"};
  kind.chapters = true;
  kind.overset = true;
  Edits random(7, kind);
  Document doc = random.document();
  Story story = *doc.story(StoryId{1});
  story.insert_table(story.para_ranges()[2].start, random_table(random, 7001, 20));
  ComposeOptions options;
  options.shape_ahead = false;
  const ComposedStory whole = compose_with_db(doc, story, frame_specs(doc, StoryId{1}), options, plain_fonts());
  const ComposedStory from_nothing =
      compose_with_db(doc, story, frame_specs(doc, StoryId{1}), options, plain_fonts());
  for (const std::size_t n : {3u, 5u, 11u})
    EXPECT_FALSE(check_through(doc, story, whole, from_nothing, n, "tables"));
}

// Stories holding tables under random edits of their text and of their tables' cells, rows and
// columns: every composition resumed from the one before equals the story composed whole, an edit of
// a cell mostly settles after its table instead of setting the rest of the story again, and in the
// single-column stories, whose first table is long enough to fill frames of its own, the frames
// holding a fragment the edit left alone are taken over as they were.
TEST(RecomposeTables, EditsGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  std::size_t edits = 0, resumed = 0, settled = 0, frames_shared = 0;
  // In story 144 a table kept with the next paragraph, another table, is moved on to the next frame
  // for it; it ends where it ended from its first frame, and the run must not take the rest over there.
  for (const std::uint32_t seed : {101u, 102u, 103u, 104u, 105u, 144u}) {
    StoryKind kind{"tables"};
    // Twelve frames, so that most of the text after the tables is placed.
    kind.chapters = true;
    kind.columns = seed % 2 == 1;
    kind.wraps = seed == 102;
    kind.spans = seed == 103 || seed == 105;
    kind.keeps = seed == 104 || seed == 105 || seed == 144;
    kind.notes = seed == 105;  // footnotes in the text and the cells, numbered again on each page
    Edits random(seed, kind);
    Document doc = random.document();
    if (kind.notes) doc.footnote_options.restart = NoteRestart::page;
    Story before = *doc.story(StoryId{1});
    std::uint64_t key = 7000;
    for (int k = 0; k < 2; ++k) {
      const std::vector<TextRange> ranges = before.para_ranges();
      const std::uint32_t body = k == 0 && !kind.columns ? 14 + static_cast<std::uint32_t>(random.below(16))
                                                         : 1 + static_cast<std::uint32_t>(random.below(5));
      before.insert_table(ranges[random.below(ranges.size())].start, random_table(random, ++key, body));
    }
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "tables: seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story after = before;
      const bool in_table = !after.tables.empty() && random.chance(0.6);
      if (in_table) {
        edit_table(random, after, kind.notes);
        // An undo or a command may change a table and another paragraph's format at once.
        ParaFormat& other = after.paras[random.below(after.paras.size())];
        if (!other.table && random.chance(0.2)) random.restyle(other);
      } else if (random.chance(0.05)) {
        const std::vector<TextRange> ranges = after.para_ranges();
        after.insert_table(ranges[random.below(ranges.size())].start,
                           random_table(random, ++key, 1 + static_cast<std::uint32_t>(random.below(4))));
      } else {
        random.edit(after, composed);
      }
      composed = check_recompose(doc, before, composed, after, what);
      const CompositionWork work = composition_work(composed);
      ++edits;
      resumed += work.resumed_at ? 1 : 0;
      settled += in_table && work.settled_at ? 1 : 0;
      frames_shared += work.table_frames_shared;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with tables: %zu resumed, %zu edits of a table settled after it, %zu frames "
              "of table fragments taken over\n",
              edits, resumed, settled, frames_shared);
  EXPECT_GT(resumed, edits / 2);
  EXPECT_GT(settled, 0u);
  EXPECT_GT(frames_shared, 0u);
}

// Stories holding tables with footnotes in their cells (and, in some, footnotes of the text too),
// numbered on through the story or again on each page or spread, in one column and in two, under
// random edits of the text and of the cells (typing, rows made taller, merges, footnotes added to
// cells): every composition resumed from the one before equals the story composed whole, and names
// as changed every frame that draws otherwise; most edits resume from the footnote state where they
// begin, cells' footnotes included, and many take the rest over. (Seeds of their own.)
TEST(RecomposeRandomNotes, EditsBesideFootnotesInTableCellsGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  std::size_t edits = 0, with_cell_notes = 0, resumed = 0, settled = 0;
  const auto cells_hold_notes = [](const Story& story) {
    for (const auto& [key, table] : story.tables)
      for (const Cell& cell : table->cells)
        if (!cell.text->notes.empty()) return true;
    return false;
  };
  for (const std::uint32_t seed : {301u, 302u, 303u, 304u, 305u, 306u}) {
    StoryKind kind{"tables with footnotes in their cells"};
    kind.chapters = true;
    kind.columns = seed % 2 == 0;
    kind.footnotes = seed >= 304;
    Edits random(seed, kind);
    Document doc = random.document();
    doc.footnote_options.restart = seed % 3 == 0 ? NoteRestart::page : seed % 3 == 1 ? NoteRestart::never : NoteRestart::spread;
    Story before = *doc.story(StoryId{1});
    std::uint64_t key = 7000;
    for (int k = 0; k < 2; ++k) {
      const std::vector<TextRange> ranges = before.para_ranges();
      Table t = random_table(random, ++key, 2 + static_cast<std::uint32_t>(random.below(k == 0 ? 14 : 4)));
      for (std::size_t n = 0; n < 3; ++n) {
        Story& text = t.cells[random.below(t.cells.size())].text.mut();
        text.insert_note(random.below(text.text.size() + 1), random.words(1 + random.below(3)), ParaFormat{});
      }
      before.insert_table(ranges[random.below(ranges.size())].start, std::move(t));
    }
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = std::string(kind.name) + ": seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story after = before;
      if (!after.tables.empty() && random.chance(0.5))
        edit_table(random, after, true);
      else
        random.edit(after, composed);
      const ComposedStory again = check_recompose(doc, before, composed, after, what);
      const std::vector<ItemId> changed = cache::Cache::changed_frames(composed, again);
      for (const std::uint64_t f : frames_drawn_otherwise(composed, again))
        EXPECT_NE(std::find(changed.begin(), changed.end(), ItemId{f}), changed.end()) << what << ": frame " << f;
      const CompositionWork work = composition_work(again);
      ++edits;
      if (cells_hold_notes(before) && cells_hold_notes(after)) {
        ++with_cell_notes;
        resumed += work.resumed_at ? 1 : 0;
        settled += work.settled_at ? 1 : 0;
      }
      composed = again;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with footnotes in table cells: %zu resumed, %zu settled\n", with_cell_notes, resumed,
              settled);
  if (only_seed() != 0) return;
  EXPECT_GT(with_cell_notes, edits / 2);
  EXPECT_GT(resumed, with_cell_notes / 2);
  EXPECT_GT(settled, with_cell_notes / 10);
}

// Stories holding one long table that runs through their frames, its header rows repeated in each,
// under random edits of its cells and rows (typing, emptying, new lines that make rows taller, rows
// made taller or shorter, cells drawn otherwise, merges) and now and then of the text around it: every
// composition resumed from the one before equals the story composed whole, and many edits take the
// rest of the table and of the story over from the first frame whose rows go on as they went.
TEST(RecomposeTables, EditsOfATableThroughTheFramesGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  const struct Case {
    std::uint32_t seed;
    bool columns;          // frames of two columns
    std::uint32_t footers;  // footer rows, repeated at the foot of each fragment
    bool last;              // the table ends the story
    bool centred;           // frames justified vertically
  } cases[] = {
      {121, false, 0, false, false},
      {122, true, 0, false, false},
      {123, false, 1, false, false},
      {124, true, 2, true, false},
      {125, false, 0, true, true},
  };
  std::size_t edits = 0, in_table = 0, settled = 0, passed = 0, relaid = 0;
  for (const Case& c : cases) {
    StoryKind kind{"a table through the frames"};
    kind.chapters = true;
    kind.columns = c.columns;
    Edits random(c.seed, kind);
    Document doc = random.document();
    if (c.centred)
      for (Shared<Spread>& spread : doc.spreads) {
        Spread s = *spread;
        for (Shared<Item>& item : s.items) {
          Item it = *item;
          if (TextFrame* text = it.content.text()) text->options.vertical_justification = VerticalJustification::center;
          item = share(std::move(it));
        }
        spread = share(std::move(s));
      }
    Story before = *doc.story(StoryId{1});
    // Rows enough for several frames, not more than the story's hold.
    const std::uint32_t body = (c.columns ? 40 : 24) + static_cast<std::uint32_t>(random.below(8));
    Table t = Table::new_(7001, body, 3, 1 + c.seed % 2, c.footers, 180);
    t.options.repeat_header = true;
    t.options.repeat_footer = c.footers > 0;
    for (Cell& cell : t.cells) cell.text = Cell::with_text(random.words(1), ParaFormat{}).text;
    if (c.last) {
      before.insert_table(before.text.size(), std::move(t));
      before.delete_(before.text.size() - 1, before.text.size());  // the empty paragraph after it
    } else {
      const std::vector<TextRange> ranges = before.para_ranges();
      before.insert_table(ranges[ranges.size() / 2].start, std::move(t));
    }
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    // The table is placed whole, through several frames.
    std::size_t fragments = 0;
    bool ended = false;
    for (const FrameText& f : composed.frames)
      for (const table::TableFrag& frag : f.tables) {
        ++fragments;
        ended = ended || frag.last;
      }
    ASSERT_TRUE(ended) << c.seed;
    ASSERT_GT(fragments, 4u) << c.seed;
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "a table through the frames: seed " + std::to_string(c.seed) + ", edit " + std::to_string(step);
      Story after = before;
      const bool cell = random.chance(0.85);
      if (cell) {
        edit_table(random, after);
      } else {
        type_at_a_paragraph_start(random, after);
      }
      composed = check_recompose(doc, before, composed, after, what);
      ++edits;
      in_table += cell ? 1 : 0;
      settled += composition_work(composed).table_rows_settled > 0 ? 1 : 0;
      passed += composition_work(composed).table_fragments_passed > 0 ? 1 : 0;
      relaid += composition_work(composed).table_fragments_relaid > 0 ? 1 : 0;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with a table through their frames, %zu in the table: %zu took the rest "
              "over inside the table, %zu passed frames of it at once, %zu made a fragment from the earlier "
              "one\n",
              edits, in_table, settled, passed, relaid);
  EXPECT_GT(settled, in_table / 10);
  EXPECT_GT(relaid, in_table / 20);
}

// Stories holding a table of 200 body rows under repeated header rows (in one with a repeated footer
// row too) that runs through some thirty frames, edited mostly far down it, in the cells and rows from
// row 140 to 160 (typing, emptying, new lines, rows made taller or shorter, cells drawn otherwise,
// merges), now and then anywhere in it, and in the text around it: every composition resumed from the
// one before equals the story composed whole, and most edits far down the table in frames of one
// column pass the frames before the edited rows at once, their fragments and frames taken as they
// were, instead of entering each.
TEST(RecomposeTables, EditsFarDownALongTableGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 10, 1);
  const struct Case {
    std::uint32_t seed;
    std::uint32_t headers;  // repeated in each fragment
    std::uint32_t footers;  // repeated at the foot of each fragment
    bool columns;           // frames of two columns
  } cases[] = {
      {131, 1, 0, false},
      {132, 2, 1, false},
      {133, 1, 0, true},
  };
  std::size_t edits = 0, far = 0, passed = 0, relaid = 0;
  for (const Case& c : cases) {
    StoryKind kind{"a long table"};
    kind.chapters = true;
    kind.columns = c.columns;
    kind.spreads = 24;
    Edits random(c.seed, kind);
    Document doc = random.document();
    Story before = *doc.story(StoryId{1});
    Table t = Table::new_(7101, 200, 3, c.headers, c.footers, 180);
    t.options.repeat_header = true;
    t.options.repeat_footer = c.footers > 0;
    for (Cell& cell : t.cells) cell.text = Cell::with_text(random.words(1), ParaFormat{}).text;
    const std::vector<TextRange> ranges = before.para_ranges();
    before.insert_table(ranges[ranges.size() / 2].start, std::move(t));
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    // The table is placed whole, through many frames, row 150 some way down.
    std::size_t fragments = 0;
    std::optional<std::size_t> holding;  // the fragment holding row 150
    bool ended = false;
    for (const FrameText& f : composed.frames)
      for (const table::TableFrag& frag : f.tables) {
        ended = ended || frag.last;
        if (!holding && std::any_of(frag.cells.begin(), frag.cells.end(), [](const table::PlacedCell& cell) {
              return cell.row == 150 && !cell.repeated;
            }))
          holding = fragments;
        ++fragments;
      }
    ASSERT_TRUE(ended) << c.seed;
    ASSERT_TRUE(holding.has_value()) << c.seed;
    ASSERT_GT(*holding, 8u) << c.seed;
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "a long table: seed " + std::to_string(c.seed) + ", edit " + std::to_string(step);
      Story after = before;
      const std::size_t r = random.below(10);
      if (r < 8) {
        edit_table(random, after, false, {140, 161});
        far += c.columns ? 0 : 1;
      } else if (r < 9) {
        edit_table(random, after);
      } else {
        type_at_a_paragraph_start(random, after);
      }
      composed = check_recompose(doc, before, composed, after, what);
      ++edits;
      passed += !c.columns && r < 8 && composition_work(composed).table_fragments_passed > 0 ? 1 : 0;
      relaid += composition_work(composed).table_fragments_relaid > 0 ? 1 : 0;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with a long table, %zu far down it in frames of one column: %zu passed "
              "frames of it at once; %zu made a fragment from the earlier one\n",
              edits, far, passed, relaid);
  EXPECT_GT(passed, far / 2);
  EXPECT_GT(relaid, edits / 10);
}

// Keystrokes in a cell far down a long table pass the frames before it on what the keystroke before
// found of them (Placement::Passed); each step below gives what a whole composition gives, composed
// from the one before: a row above the typed one made taller in the same edit (the finding holds only
// up to its fragment), rows added above (more fragments), the text before the table typed into (the
// table's marker moves), a step undone, a keystroke after a whole composition (nothing found) and
// one after an edit past the table (its placement kept, found in a composition before).
TEST(RecomposeTables, FramesPassedOnTheKeystrokeBeforesFindingGiveTheWholeComposition) {
  for (const std::uint32_t footers : {0u, 1u}) {
    StoryKind kind{"a long table, typed into"};
    kind.chapters = true;
    kind.spreads = 24;
    Edits random(141 + footers, kind);
    Document doc = random.document();
    Story story = *doc.story(StoryId{1});
    Table t = Table::new_(7201, 200, 3, 1, footers, 180);
    t.options.repeat_header = true;
    t.options.repeat_footer = footers > 0;
    for (Cell& cell : t.cells) cell.text = Cell::with_text(random.words(1), ParaFormat{}).text;
    const std::vector<TextRange> ranges = story.para_ranges();
    story.insert_table(ranges[ranges.size() / 2].start, std::move(t));
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, story, frame_specs(doc, StoryId{1}), options, plain_fonts());
    const auto cell = [](Story& s, std::size_t row) -> Story& {
      return make_mut(s.tables.edit().at(7201)).cells[row * 3 + 1].text.mut();
    };
    const auto type_into = [&](Story& s, std::size_t row) { cell(s, row).insert(0, "x"); };
    const auto taller = [&](Story& s, std::size_t row) { cell(s, row).insert(0, "tall\ntaller\n"); };
    enum class Step { type, type_and_taller_above, rows_above, text_before, text_after, undo, whole };
    struct Case {
      Step step;
      bool passes;   // the edit passes frames of the table at once
      bool trusted;  // some of them on the finding of the edit before
    };
    const Case steps[] = {
        {Step::type, true, false},
        {Step::type, true, true},
        {Step::type_and_taller_above, true, true},  // up to the taller row's fragment
        {Step::type, true, true},                   // as far as the edit before passed
        {Step::type, true, true},
        {Step::rows_above, false, false},  // other owners: each fragment placed
        {Step::type, true, false},
        {Step::type, true, true},
        {Step::text_before, false, false},
        {Step::type, true, false},
        {Step::type, true, true},
        {Step::undo, true, true},
        {Step::type, true, true},
        {Step::whole, false, false},
        {Step::type, true, false},
        {Step::type, true, true},
        // Taken over, not placed: the placement kept found its frames in another composition.
        {Step::text_after, false, false},
        {Step::type, true, false},
        {Step::type, true, true},
    };
    std::vector<Story> history;
    std::size_t typed_row = 150;
    for (std::size_t i = 0; i < std::size(steps) && !::testing::Test::HasFailure(); ++i) {
      const std::string what = "footers " + std::to_string(footers) + ", step " + std::to_string(i);
      Story after = story;
      switch (steps[i].step) {
        case Step::type: type_into(after, typed_row); break;
        case Step::type_and_taller_above:
          type_into(after, typed_row);
          taller(after, 60);
          break;
        case Step::rows_above:
          make_mut(after.tables.edit().at(7201)).insert_rows(90, 25);
          typed_row += 25;
          type_into(after, typed_row);
          break;
        case Step::text_before: after.insert(ranges[2].start, "words "); break;
        case Step::text_after: after.insert(after.para_ranges().back().start, "words "); break;
        case Step::undo: after = history[history.size() - 2]; break;
        case Step::whole:
          type_into(after, typed_row);
          composed = compose_with_db(doc, after, frame_specs(doc, StoryId{1}), options, plain_fonts());
          history.push_back(story);
          story = std::move(after);
          continue;
      }
      composed = check_recompose(doc, story, composed, after, what);
      const CompositionWork w = composition_work(composed);
      EXPECT_EQ(w.table_fragments_passed > 0, steps[i].passes) << what;
      EXPECT_EQ(w.table_fragments_trusted > 0, steps[i].trusted) << what << ": " << w.table_fragments_trusted;
      EXPECT_LT(w.table_fragments_trusted, std::max<std::size_t>(w.table_fragments_passed, 1)) << what;
      history.push_back(story);
      story = std::move(after);
    }
  }
}

// A keystroke in the first row of a frame far down a long table passes the frame before it too: its
// fragment's next block, the typed row, is laid out again but as tall, so it does not fit there again.
// Typed into the row below passes as many. Rows at a frame's top made taller or shorter at random
// (a shorter one may now fit in the frame before) give what a whole composition gives.
TEST(RecomposeTables, ARowAtAFramesTopTypedIntoPassesTheFrameBefore) {
  StoryKind kind{"a long table, typed at a frame's top"};
  kind.chapters = true;
  kind.spreads = 24;
  Edits random(151, kind);
  Document doc = random.document();
  Story story = *doc.story(StoryId{1});
  Table t = Table::new_(7301, 200, 3, 1, 0, 180);
  t.options.repeat_header = true;
  for (Cell& cell : t.cells) cell.text = Cell::with_text(random.words(1), ParaFormat{}).text;
  const std::vector<TextRange> ranges = story.para_ranges();
  story.insert_table(ranges[ranges.size() / 2].start, std::move(t));
  ComposeOptions options;
  options.shape_ahead = false;
  ComposedStory composed = compose_with_db(doc, story, frame_specs(doc, StoryId{1}), options, plain_fonts());
  const auto cell = [](Story& s, std::size_t row) -> Story& {
    return make_mut(s.tables.edit().at(7301)).cells[row * 3 + 1].text.mut();
  };
  // The first body row of the first fragment that begins past row 150.
  const auto top_row = [](const ComposedStory& c) {
    for (const FrameText& f : c.frames)
      for (const table::TableFrag& frag : f.tables)
        for (const table::PlacedCell& placed : frag.cells)
          if (!placed.repeated) {
            if (placed.row > 150) return static_cast<std::size_t>(placed.row);
            break;
          }
    return std::size_t{0};
  };
  // Two keystrokes in a row (the second passes on the first's finding), then the fragments passed.
  const auto passed_typing = [&](std::size_t row) {
    ComposedStory c = composed;
    Story s = story;
    std::size_t passed = 0;
    for (int k = 0; k < 2; ++k) {
      Story after = s;
      cell(after, row).insert(0, "x");
      c = check_recompose(doc, s, c, after, "typed into row " + std::to_string(row));
      passed = composition_work(c).table_fragments_passed;
      s = std::move(after);
    }
    return passed;
  };
  const std::size_t top = top_row(composed);
  ASSERT_GT(top, 150u);
  EXPECT_EQ(passed_typing(top), passed_typing(top + 1));
  EXPECT_GT(passed_typing(top), 0u);
  for (int step = 0; step < 24 && !::testing::Test::HasFailure(); ++step) {
    const std::size_t row = top_row(composed) - random.below(2);
    Story after = story;
    Story& text = cell(after, row);
    text.delete_(0, text.text.size());
    std::string lines = random.words(1);
    for (std::size_t k = random.below(4); k > 0; --k) lines += "\n" + random.words(1);
    text.insert(0, lines);
    composed = check_recompose(doc, story, composed, after, "step " + std::to_string(step));
    story = std::move(after);
  }
}

// ---- Frames that finishing changes ----

// Stories through two-column frames justified vertically (top, center, bottom or justify at random),
// most of them ruled between their columns, with shaded paragraphs (and, in one, keep options that
// cannot all be met), under random edits: every composition resumed from the one before equals the
// story composed whole, and most edits resume rather than composing the story whole.
TEST(RecomposeFinished, EditsGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  std::size_t edits = 0, resumed = 0, settled = 0;
  constexpr VerticalJustification kJustified[] = {VerticalJustification::top, VerticalJustification::center,
                                                  VerticalJustification::bottom, VerticalJustification::justify};
  for (std::uint32_t seed = 201; seed <= 204; ++seed) {
    StoryKind kind{"finished frames"};
    kind.columns = true;
    kind.chapters = seed % 2 == 0;
    kind.keeps = seed == 204;
    Edits random(seed, kind);
    Document doc = random.document();
    for (Shared<Spread>& spread : doc.spreads) {
      Spread s = *spread;
      for (Shared<Item>& item : s.items) {
        Item it = *item;
        TextFrame* text = it.content.text();
        if (!text) continue;
        text->options.vertical_justification = kJustified[random.below(4)];
        text->options.column_rule = random.chance(0.7);
        item = share(std::move(it));
      }
      spread = share(std::move(s));
    }
    const auto shade_some = [&](Story& story) {
      for (ParaFormat& f : story.paras)
        if (random.chance(0.05)) f.para.edit().shading_on = !f.para->shading_on.value_or(false);
    };
    Story before = *doc.story(StoryId{1});
    shade_some(before);
    shade_some(before);
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "finished frames: seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story after = before;
      if (random.chance(0.1))
        shade_some(after);
      else
        random.edit(after, composed);
      composed = check_recompose(doc, before, composed, after, what);
      const CompositionWork work = composition_work(composed);
      ++edits;
      resumed += work.resumed_at ? 1 : 0;
      settled += work.settled_at ? 1 : 0;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with finished frames: %zu resumed, %zu settled\n", edits, resumed, settled);
  EXPECT_GT(resumed, edits / 3);
  EXPECT_GT(settled, 0u);
}

// ---- Corrections ----

// Stories through two-column frames with paragraphs that span or split the columns (balanced above
// them or within them) and, in some, keep options the layout must correct for, under random edits:
// every composition resumed from the one before equals the story composed whole, most edits resume
// rather than composing the story whole, and resumed runs balance regions and move kept paragraphs
// themselves, settling afterwards.
TEST(RecomposeCorrected, EditsGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  std::size_t edits = 0, resumed = 0, corrected = 0, settled = 0;
  for (std::uint32_t seed = 401; seed <= 404; ++seed) {
    StoryKind kind{"corrected"};
    kind.columns = true;
    kind.spans = true;
    kind.keeps = seed % 2 == 0;
    kind.chapters = seed >= 403;
    Edits random(seed, kind);
    const Document doc = random.document();
    Story before = *doc.story(StoryId{1});
    ComposeOptions options;
    options.shape_ahead = false;
    ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "corrected: seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story after = before;
      random.edit(after, composed);
      composed = check_recompose(doc, before, composed, after, what);
      const CompositionWork work = composition_work(composed);
      ++edits;
      resumed += work.resumed_at ? 1 : 0;
      corrected += work.resumed_at && work.balancing_tries + work.keep_rewinds > 0 ? 1 : 0;
      settled += work.resumed_at && work.settled_at && work.balancing_tries > 0 ? 1 : 0;
      before = std::move(after);
    }
  }
  std::printf("%zu edits of stories with corrections: %zu resumed, %zu of them correcting, %zu balancing and settling\n",
              edits, resumed, corrected, settled);
  EXPECT_GT(resumed, edits / 3);
  EXPECT_GT(corrected, 0u);
  EXPECT_GT(settled, 0u);
}

// ---- Cross-references ----

// A story whose paragraphs hold text anchors and cross-references to them (by page number, by the
// target's paragraph text, or both), edited at random through one cache: each composition equals
// what a new cache composes, which builds the index and the composition from nothing, and most edits
// resume from the composition before rather than composing the story whole.
// Puts an anchor at the start of some of `story`'s paragraphs, each id above those in `anchors` (which
// it extends), then a cross-reference to one of `anchors` in one of the three formats at the end of
// some paragraphs.
void add_cross_references(Edits& random, Story& story, std::vector<std::uint64_t>& anchors) {
  const char* const kFormats[] = {"Page Number", "Paragraph Text", "Full Paragraph & Page Number"};
  std::uint64_t largest = anchors.empty() ? 0 : anchors.back();
  std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p-- > 0;)
    if (random.chance(0.3)) anchors.push_back(largest = story.insert_anchor(ranges[p].start, "a", largest));
  ranges = story.para_ranges();
  for (std::size_t p = ranges.size(); p-- > 0;)
    if (!anchors.empty() && random.chance(0.3))
      story.insert_xref(ranges[p].end, CrossRef{anchors[random.below(anchors.size())], kFormats[random.below(3)]});
}

TEST(RecomposeXrefs, EditsGiveTheWholeComposition) {
  const std::size_t per_story = std::max<std::size_t>(edits_per_story() / 5, 1);
  std::size_t edits = 0, resumed = 0;
  for (std::uint32_t seed = 301; seed <= 303; ++seed) {
    StoryKind kind{"cross-references"};
    kind.chapters = true;
    kind.columns = seed == 302;
    Edits random(seed, kind);
    Document doc = random.document();
    doc.xref_formats = qv::xref::default_formats();
    std::vector<std::uint64_t> anchors;
    add_cross_references(random, *doc.story_mut(StoryId{1}), anchors);
    cache::Cache cache(plain_fonts(), cache::document_indexes());
    ComposedRef composed = cache.get(doc, StoryId{1});
    for (std::size_t step = 0; step < per_story && !::testing::Test::HasFailure(); ++step) {
      const std::string what = "cross-references: seed " + std::to_string(seed) + ", edit " + std::to_string(step);
      Story& story = *doc.story_mut(StoryId{1});
      if (random.chance(0.05))
        add_cross_references(random, story, anchors);
      else
        random.edit(story, *composed);
      composed = cache.get(doc, StoryId{1});
      cache::Cache fresh(plain_fonts(), cache::document_indexes());
      EXPECT_EQ(difference(*composed, *fresh.get(doc, StoryId{1})), "") << what;
      ++edits;
      resumed += composition_work(*composed).resumed_at ? 1 : 0;
    }
  }
  std::printf("%zu edits of stories with cross-references: %zu resumed\n", edits, resumed);
  EXPECT_GT(resumed, edits / 2);
}

// Stories holding cross-references in the three formats, composed through the cache with the
// document's indexes: composed through their first frames from the whole composition, under the
// cache's options, they are those composed from nothing, the references showing the same texts, and
// taken over up to a paragraph before those frames' last.
TEST(ComposeThrough, StoriesHoldingCrossReferencesAreThoseComposedFromNothing) {
  std::size_t checked = 0, taken = 0;
  for (std::uint32_t seed = 311; seed <= 313; ++seed) {
    StoryKind kind{"cross-references"};
    kind.chapters = true;
    kind.overset = true;
    kind.columns = seed == 312;
    Edits random(seed, kind);
    Document doc = random.document();
    doc.xref_formats = qv::xref::default_formats();
    Story& story = *doc.story_mut(StoryId{1});
    std::vector<std::uint64_t> anchors;
    add_cross_references(random, story, anchors);
    cache::Cache cache(plain_fonts(), cache::document_indexes());
    const ComposedRef whole = cache.get(doc, StoryId{1});
    ASSERT_TRUE(whole->resume.held);
    const ComposeOptions& options = whole->resume.held->options;
    const std::vector<FrameSpec> all = frame_specs(doc, StoryId{1});
    for (const std::size_t n : {std::size_t{3}, std::size_t{5}, all.size() - 1}) {
      const auto specs =
          std::make_shared<const std::vector<FrameSpec>>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
      const ComposedStory cut = compose_through_with_db(doc, story, specs, options, plain_fonts(), *whole);
      EXPECT_EQ(difference(cut, compose_with_db(doc, story, *specs, options, plain_fonts())), "")
          << "seed " << seed << ", through " << n << " frames";
      ++checked;
      taken += composition_work(cut).resumed_at.value_or(0) > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(taken, checked / 2);
}

// ---- Edits that matter ----

// A story of `paragraphs` paragraphs of `words` words (some two lines each), through `frames` frames
// of 280 × 160 (eleven lines) on single pages, one a spread; the paragraphs in `chapters` start as
// `start` says.
struct Fixture {
  Document doc;

  Fixture(std::size_t paragraphs, std::size_t words, std::size_t frames, std::vector<std::size_t> chapters = {},
          attrs::StartParagraph start = attrs::StartParagraph::nextFrame, const TextFrameOptions& options = {}) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t f = 0; f < frames; ++f) {
      doc.spreads.push_back(share(spread_of(1, {frame_item(10 + f, 1, {40, 40, 320, 200}, options)}, f + 1)));
      ids.push_back(10 + f);
    }
    std::string text;
    for (std::size_t p = 0; p < paragraphs; ++p) text += (p ? "\n" : "") + words_of(p, words);
    Story story = test::story_of(1, text, ids);
    for (const std::size_t p : chapters) story.paras[p].para.edit().start_paragraph = start;
    add_story(doc, std::move(story));
  }
  static std::string words_of(std::size_t p, std::size_t n) {
    std::string out;
    for (std::size_t w = 0; w < n; ++w) out += (w ? " " : "") + kWords[(p * 7 + w * 3) % kWords.size()];
    return out;
  }
  // `n` paragraphs of twelve words, each after a line feed.
  static std::string pasted(std::size_t n) {
    std::string out;
    for (std::size_t p = 0; p < n; ++p) out += "\n" + words_of(100 + p, 12);
    return out;
  }
  const Story& story() const { return *doc.story(StoryId{1}); }
  std::size_t start_of(std::size_t p) const { return story().para_ranges()[p].start; }
  // `story` showing the page number every 200 bytes or so (at a word space), and not in its last 200.
  static void number_pages_every_200_bytes(Story& story) {
    for (std::size_t at = story.text.find(' ', 200); at != std::string::npos && at + 200 < story.text.size();
         at = story.text.find(' ', at + 200))
      story.insert(at, " \xEE\x80\x80");
  }
};

// The fixture's story composed whole, edited, and recomposed from that (check_recompose).
struct Edited {
  ComposedStory composed;
  Story after;
  ComposedStory again;
};
Edited edited(const Fixture& fixture, const std::function<void(Story&)>& edit, const std::string& what) {
  ComposeOptions options;
  options.shape_ahead = false;
  const Story& before = fixture.story();
  Edited out{compose_with_db(fixture.doc, before, frame_specs(fixture.doc, StoryId{1}), options, plain_fonts()), before,
             {}};
  edit(out.after);
  out.again = check_recompose(fixture.doc, before, out.composed, out.after, what);
  return out;
}

// A keystroke in a cell that leaves its row as tall as it was settles right after the table: the
// cells the edit left alone and every paragraph after the table are the earlier composition's. One
// typed outside the table, before it, settles before the table and takes it over, moved.
TEST(RecomposeTables, AKeystrokeInACellSettlesAfterItsTable) {
  Fixture fixture(30, 12, 8);
  {
    Story& story = *fixture.doc.story_mut(StoryId{1});
    Table t = Table::new_(7001, 6, 3, 1, 0, 240);
    for (Cell& cell : t.cells) cell.text = Cell::with_text("one two", ParaFormat{}).text;
    story.insert_table(story.para_ranges()[8].start, std::move(t));
  }
  const Edited in_cell = edited(
      fixture, [](Story& s) { make_mut(s.tables.edit().at(7001)).cells[7].text.mut().insert(3, "x"); },
      "a keystroke in a cell");
  const CompositionWork w = composition_work(in_cell.again);
  ASSERT_TRUE(w.settled_at.has_value());
  EXPECT_EQ(*w.settled_at, 9u);
  EXPECT_EQ(w.paragraphs_set, 0u);
  // The cells the keystroke left alone keep their composed texts.
  const auto cells = [](const ComposedStory& c) {
    std::vector<ComposedRef> out;
    for (const FrameText& f : c.frames)
      for (const table::TableFrag& t : f.tables)
        for (const table::PlacedCell& cell : t.cells) out.push_back(cell.text);
    return out;
  };
  const std::vector<ComposedRef> was = cells(in_cell.composed), now = cells(in_cell.again);
  ASSERT_EQ(was.size(), now.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < was.size(); ++i) kept += was[i] == now[i] ? 1 : 0;
  EXPECT_EQ(kept, was.size() - 1);

  const Edited before = edited(
      fixture, [&](Story& s) { s.insert(fixture.start_of(3) + 4, "x"); }, "a keystroke before the table");
  const CompositionWork b = composition_work(before.again);
  ASSERT_TRUE(b.settled_at.has_value());
  EXPECT_LT(*b.settled_at, 8u);
}

// A keystroke in a cell of a long table that leaves the rows as tall as they were makes again only
// the fragment holding the cell: every other fragment is the earlier composition's, its very cells,
// whether it shares its frame with text (the table's first and last) or with the fragment of another
// column, and when the table's paragraph keeps with the next. In frames justified vertically, whose
// finishing moves the fragments taken over as it moves those made, the composition equals the whole
// one too.
TEST(RecomposeTables, AKeystrokeInACellMakesItsFragmentAloneAgain) {
  TextFrameOptions two_columns;
  two_columns.columns = 2;
  two_columns.gutter = 10;
  TextFrameOptions centred;
  centred.vertical_justification = VerticalJustification::center;
  const struct Case {
    const char* name;
    TextFrameOptions frames;
    bool keep_with_next;
    bool moved = false;  // finishing moves the fragments
  } cases[] = {
      {"one column", {}, false},
      {"two columns", two_columns, false},
      {"frames justified vertically", centred, false, true},
      {"kept with the next paragraph", {}, true},
  };
  for (const Case& c : cases) {
    Fixture fixture(20, 12, 16, {}, attrs::StartParagraph::nextFrame, c.frames);
    {
      Story& story = *fixture.doc.story_mut(StoryId{1});
      Table t = Table::new_(7001, 40, 3, 1, 0, 120);
      for (Cell& cell : t.cells) cell.text = Cell::with_text("one", ParaFormat{}).text;
      story.insert_table(story.para_ranges()[5].start, std::move(t));
      ASSERT_TRUE(story.paras[5].table.has_value());
      if (c.keep_with_next) story.paras[5].para.edit().keep_with_next = 2;
    }
    const Edited e = edited(
        fixture,
        [](Story& s) { make_mut(s.tables.edit().at(7001)).cells[20 * 3 + 1].text.mut().insert(1, "x"); },
        c.name);
    std::size_t fragments = 0, made = 0;
    for (std::size_t f = 0; f < e.again.frames.size() && f < e.composed.frames.size(); ++f)
      for (const table::TableFrag& now : e.again.frames[f].tables) {
        ++fragments;
        const auto& earlier = e.composed.frames[f].tables;
        const auto was = std::find_if(earlier.begin(), earlier.end(),
                                      [&](const table::TableFrag& t) { return t.column == now.column; });
        made += was == earlier.end() || &was->cells.get() != &now.cells.get() ? 1 : 0;
      }
    EXPECT_GT(fragments, 3u) << c.name;
    if (!c.moved) {
      EXPECT_EQ(made, 1u) << c.name;
    }
    // Every other fragment takes its rows whole from the earlier placement, trying no block of them.
    EXPECT_EQ(composition_work(e.again).table_fragments_taken, fragments - 1) << c.name;
    // Only the frame holding the edited cell draws differently; a new line in the cell makes its row
    // taller, and the frames from there on change too, those before it not (unless the table keeps
    // with the next paragraph: the keep may break or mend, and its flag is drawn on every fragment).
    const auto holding = [](const ComposedStory& composed, std::uint64_t row) -> std::optional<std::size_t> {
      for (std::size_t f = 0; f < composed.frames.size(); ++f)
        for (const table::TableFrag& t : composed.frames[f].tables)
          for (const table::PlacedCell& cell : t.cells)
            if (cell.row == row && cell.col == 1 && !cell.repeated) return f;
      return std::nullopt;
    };
    const std::optional<std::size_t> at = holding(e.again, 20);
    ASSERT_TRUE(at.has_value()) << c.name;
    ASSERT_GT(*at, 0u) << c.name;
    EXPECT_EQ(cache::Cache::changed_frames(e.composed, e.again), std::vector<ItemId>{e.again.frames[*at].frame})
        << c.name;
    const Edited taller = edited(
        fixture,
        [](Story& s) { make_mut(s.tables.edit().at(7001)).cells[20 * 3 + 1].text.mut().insert(1, "\ntwo"); },
        c.name);
    const std::vector<ItemId> changed = cache::Cache::changed_frames(taller.composed, taller.again);
    ASSERT_FALSE(changed.empty()) << c.name;
    if (!c.keep_with_next) {
      EXPECT_EQ(changed.front(), taller.again.frames[*at].frame) << c.name;
    }
    EXPECT_GT(changed.size(), 1u) << c.name;
  }
}

// Edits of a long table with a repeated header and a footer, one of whose rows fits a frame only
// without the footer below it (so it stands alone at the top of its column): rows past the edit that
// line up again with the earlier placement are taken as they were placed, and each composition
// equals the whole one, whether the edit leaves the rows as tall as they were, makes one shorter (the
// rows after it go back a column) or taller (they go on to the next), or lies before the tall row.
TEST(RecomposeTables, RowsPlacedAsBeforeGiveTheWholeComposition) {
  Fixture fixture(20, 12, 24);
  {
    Story& story = *fixture.doc.story_mut(StoryId{1});
    Table t = Table::new_(7001, 59, 3, 1, 1, 240);
    for (Cell& cell : t.cells) cell.text = Cell::with_text("one", ParaFormat{}).text;
    t.options.repeat_header = true;
    const auto exactly = [&](std::size_t r, double height) {
      t.rows[r].height = height;
      t.rows[r].mode = RowHeightMode::exactly;
    };
    exactly(0, 20);
    exactly(60, 30);
    exactly(25, 130);
    story.insert_table(story.para_ranges()[5].start, std::move(t));
  }
  const struct Case {
    const char* name;
    std::function<void(Table&)> edit;
  } cases[] = {
      {"a keystroke before the tall row", [](Table& t) { t.cells[10 * 3 + 1].text.mut().insert(1, "x"); }},
      {"a keystroke after the tall row", [](Table& t) { t.cells[40 * 3 + 1].text.mut().insert(1, "x"); }},
      {"a row made shorter", [](Table& t) { t.rows[8].height = 1; }},
      {"a row made taller", [](Table& t) { t.rows[8].height = 45; }},
      {"the tall row made taller than a frame holds with the footer",
       [](Table& t) { t.rows[25].height = 145; }},
      {"a new line in a cell of the last rows", [](Table& t) { t.cells[55 * 3].text.mut().insert(3, "\ntwo"); }},
  };
  for (const Case& c : cases) {
    const Edited e = edited(
        fixture, [&](Story& s) { c.edit(make_mut(s.tables.edit().at(7001))); }, c.name);
    // The table is placed whole: its footer row stands in the last fragment.
    bool footer = false;
    for (const FrameText& f : e.composed.frames)
      for (const table::TableFrag& t : f.tables)
        for (const table::PlacedCell& cell : t.cells) footer = footer || cell.row == 60;
    ASSERT_TRUE(footer) << c.name;
    EXPECT_TRUE(composition_work(e.again).resumed_at.has_value()) << c.name;
    // The columns that line up with the earlier placement take their rows from it a stretch at a time.
    EXPECT_GT(composition_work(e.again).table_rows_taken, 0u) << c.name;
  }
}

// Edits of a table of 60 rows by 3 (its cells in three blocks of the grid) holding cells merged over
// rows across the blocks' bounds: each composition resumed from the table composed whole equals the
// story composed whole, whether the edit changes the rows' heights through a merged cell or beside one,
// takes cells apart or merges them, or changes a row alone.
TEST(RecomposeTables, EditsOfALongTableWithMergedCellsGiveTheWholeComposition) {
  Fixture fixture(20, 12, 16);
  {
    Story& story = *fixture.doc.story_mut(StoryId{1});
    Table t = Table::new_(7001, 59, 3, 1, 0, 240);
    for (std::size_t i = 0; i < t.cells.size(); ++i)
      t.cells[i].text = Cell::with_text(i % 4 == 0 ? "one two three" : "one", ParaFormat{}).text;
    std::uint64_t next_id = 9000;
    ASSERT_TRUE(t.merge(CellRange{20, 0, 22, 0}, next_id).has_value());  // slots 60 to 66
    ASSERT_TRUE(t.merge(CellRange{41, 1, 42, 2}, next_id).has_value());  // slots 124 to 128
    story.insert_table(story.para_ranges()[5].start, std::move(t));
  }
  const struct Case {
    const char* name;
    std::function<void(Table&)> edit;
  } cases[] = {
      {"words typed into a cell over three rows, in two blocks",
       [](Table& t) { t.cells[60].text.mut().insert(3, " four five six seven eight nine ten eleven twelve"); }},
      {"a keystroke beside the merged cell, in the next block", [](Table& t) { t.cells[67].text.mut().insert(1, "x"); }},
      {"a new paragraph in the row the merged cell ends in",
       [](Table& t) { t.cells[68].text.mut().insert(3, "\nthree four five six"); }},
      {"a cell of the merged pair of rows emptied", [](Table& t) { t.cells[124].text.mut().delete_(0, 3); }},
      {"the merged cell taken apart", [](Table& t) { t.unmerge(20, 0); }},
      {"two cells of the last block merged",
       [](Table& t) {
         std::uint64_t next_id = 9100;
         ASSERT_TRUE(t.merge(CellRange{55, 2, 56, 2}, next_id).has_value());
       }},
      {"a keystroke in the last row", [](Table& t) { t.cells[179].text.mut().insert(0, "x"); }},
      {"a row made exactly 12 pt", [](Table& t) {
         t.rows[30].height = 12;
         t.rows[30].mode = RowHeightMode::exactly;
       }},
  };
  for (const Case& c : cases) {
    const Edited e = edited(
        fixture, [&](Story& s) { c.edit(make_mut(s.tables.edit().at(7001))); }, c.name);
    EXPECT_TRUE(composition_work(e.again).resumed_at.has_value()) << c.name;
  }
}

// Every fourth paragraph from `from` to 40.
std::vector<std::size_t> every_fourth(std::size_t from = 4) {
  std::vector<std::size_t> out;
  for (std::size_t p = from; p < 40; p += 4) out.push_back(p);
  return out;
}

TEST(Recompose, EditsThatMatter) {
  // What the recomposition must have done besides equalling the whole one.
  struct Expect {
    std::optional<std::size_t> settled_at;  // none: it must not have settled
    std::int64_t frames = 0;                // how many frames on it settled
    std::optional<std::size_t> changed;     // frames damaged, when it matters
  };
  const struct Case {
    const char* name;
    std::function<Fixture()> fixture;
    std::function<void(Story&, const Fixture&)> edit;
    Expect expect;
  } cases[] = {
      {"a keystroke mid-story settles at the next paragraph, one frame damaged", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(20) + 4, "x"); }, {21, 0, 1}},
      {"a paragraph break typed settles after the two halves", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(20) + 30, "\n"); }, {22, 0, std::nullopt}},
      {"a paragraph break deleted: the rest moves up a line, and unbroken text never lines up again",
       [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture& f) { s.delete_(f.start_of(20) - 1, f.start_of(20)); }, {std::nullopt, 0, std::nullopt}},
      {"typed in the first paragraph", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture&) { s.insert(0, "Now "); }, {1, 0, std::nullopt}},
      {"typed in the last paragraph: nothing to take over", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture&) { s.insert(s.text.size(), " more"); }, {std::nullopt, 0, std::nullopt}},
      {"a paragraph's space before moves the rest down", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture&) { s.paras[20].para.edit().space_before = 7; }, {std::nullopt, 0, std::nullopt}},
      {"a new character style in the edit damages its frame only", [] { return Fixture(40, 12, 12); },
       [](Story& s, const Fixture& f) {
         s.format_chars(f.start_of(20), f.start_of(20) + 3, [](CharFormat& c) { c.over.edit().underline = true; });
       },
       {21, 0, 1}},
      {"typed in a story that runs over its frames", [] { return Fixture(40, 12, 5); },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(3) + 4, "x"); }, {4, 0, std::nullopt}},
      {"a paste that fills a frame: from the next chapter's second paragraph the rest is a frame on",
       [] { return Fixture(40, 12, 20, every_fourth()); },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(4)); }, {13, 1, std::nullopt}},
      {"a chapter shortened by a frame: the rest comes a frame back", [] {
         std::vector<std::size_t> chapters = every_fourth(12);
         chapters.insert(chapters.begin(), 4);
         return Fixture(40, 12, 20, chapters);
       },
       [](Story& s, const Fixture& f) { s.delete_(f.start_of(5), f.start_of(9)); }, {9, -1, std::nullopt}},
      {"a current-page marker is set again on its new page before the rest moves on", [] {
         Fixture f(40, 12, 20, every_fourth());
         f.doc.story_mut(StoryId{1})->insert(f.start_of(38), "\xEE\x80\x80");
         return f;
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(4)); }, {43, 1, std::nullopt}},
      {"a paste of a frame before an odd-page chapter near the end: the rest goes two frames on after it",
       [] {
         Fixture f(40, 12, 30, every_fourth());
         f.doc.story_mut(StoryId{1})->paras[32].para.edit().start_paragraph = attrs::StartParagraph::nextOddPage;
         return f;
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(4)); }, {37, 2, std::nullopt}},
      {"odd-page chapters take a paste of a frame in their empty pages",
       [] { return Fixture(40, 12, 30, every_fourth(), attrs::StartParagraph::nextOddPage); },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(4)); }, {13, 0, std::nullopt}},
      {"odd-page chapters move an even number of pages on", [] {
         return Fixture(40, 12, 30, every_fourth(), attrs::StartParagraph::nextOddPage);
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(10)); }, {19, 2, std::nullopt}},
  };
  for (const Case& c : cases) {
    const Fixture fixture = c.fixture();
    const auto [composed, after, again] = edited(fixture, [&](Story& s) { c.edit(s, fixture); }, c.name);
    const CompositionWork w = composition_work(again);
    EXPECT_TRUE(w.resumed_at) << c.name;
    EXPECT_EQ(w.settled_at, c.expect.settled_at) << c.name;
    EXPECT_EQ(w.settled_frames, c.expect.frames) << c.name;
    if (c.expect.changed) {
      EXPECT_EQ(cache::Cache::changed_frames(composed, again).size(), *c.expect.changed) << c.name;
    }
  }
}

// Two paragraphs split a column into one region, which runs over the frame; the second then stops
// splitting. The first paragraph ended the region had it been so before (balanced over its
// sub-columns), so the state at the second's start cannot be taken from the earlier run.
// The last current-page marker is found as rfind finds it, among other characters of the markers'
// first byte and marks cut short at the text's end.
TEST(Recompose, TheLastPageMarkerIsFoundAsRfindFindsIt) {
  const std::string mark = "\xEE\x80\x80";
  const std::string texts[] = {
      "",
      "\xEE\x80",
      mark,
      "plain text",
      "a " + mark + " b",
      mark + " then a note \xEE\x80\x82 and an anchor \xEE\x80\x8F",
      "two " + mark + " and " + mark + " end",
      "ends in one " + mark,
      "ends cut short " + mark + " \xEE\x80",
      "\xEE\xEE\x80\x80\xEE",
  };
  for (const std::string& text : texts) EXPECT_EQ(detail::last_of(text, mark), text.rfind(mark)) << text;
}

// One page with one text frame of two columns, 10 pt apart, for story 1.
Document two_column_page() {
  Document doc;
  TextFrameOptions columns;
  columns.columns = 2;
  columns.gutter = 10;
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {40, 40, 320, 200}, columns)}, 1)));
  return doc;
}

TEST(Recompose, AParagraphLeavingASplitRegionEndsIt) {
  Document doc = two_column_page();
  std::string text = Fixture::words_of(0, 12) + "\n" + Fixture::words_of(1, 30) + "\n" + Fixture::words_of(2, 200);
  Story story = test::story_of(1, text, {10});
  story.paras[1].para.edit().span_columns = attrs::SpanColumns::split(2);
  story.paras[2].para.edit().span_columns = attrs::SpanColumns::split(2);
  add_story(doc, std::move(story));
  const Story& before = *doc.story(StoryId{1});
  ComposeOptions options;
  options.shape_ahead = false;
  const ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
  ASSERT_TRUE(composed.overset);
  Story after = before;
  after.paras[2].para.edit().span_columns = attrs::SpanColumns{};
  after.paras[2].para.edit().space_before = 9;
  check_recompose(doc, before, composed, after, "a paragraph leaving a split region");
}

// A paragraph after a split one leaves its region or joins it, while the one after it does the
// opposite (so that the balancing budgets stay the same and the run resumes): the paragraph before
// read whether the region went on, so the run begins before the edit.
TEST(Recompose, AParagraphAfterAOneLineSplitRegionLeavesOrJoinsIt) {
  Document doc = two_column_page();
  // The split paragraph's region is one line: it ends unbalanced, nothing set again from it.
  std::string text = Fixture::words_of(0, 12) + "\n" + Fixture::words_of(1, 1) + "\n" + Fixture::words_of(2, 40) +
                     "\n" + Fixture::words_of(3, 20) + "\n" + Fixture::words_of(4, 10);
  add_story(doc, test::story_of(1, text, {10}));
  for (const bool leaving : {true, false}) {
    const std::string what = leaving ? "a paragraph leaving a split region" : "a paragraph joining a split region";
    const auto split_if = [](bool split) { return split ? attrs::SpanColumns::split(2) : attrs::SpanColumns{}; };
    Story before = *doc.story(StoryId{1});
    before.paras[1].para.edit().span_columns = attrs::SpanColumns::split(2);
    before.paras[2].para.edit().span_columns = split_if(leaving);
    before.paras[3].para.edit().span_columns = split_if(!leaving);
    ComposeOptions options;
    options.shape_ahead = false;
    const ComposedStory composed = compose_with_db(doc, before, frame_specs(doc, StoryId{1}), options, plain_fonts());
    Story after = before;
    after.paras[2].para.edit().span_columns = split_if(!leaving);
    after.paras[3].para.edit().span_columns = split_if(leaving);
    const ComposedStory again = check_recompose(doc, before, composed, after, what);
    EXPECT_EQ(composition_work(again).resumed_at, std::optional<std::size_t>(1)) << what;
  }
}

// Keystrokes typed into the columns above a spanning heading and taken away again, each composition
// resumed from the one before: every one balances the columns again, and every one is resumed, not
// composed whole, however many searches the compositions before it made after the paragraph it
// begins at (the balancing budget counts only the corrections made before there). Each equals the
// story composed whole.
TEST(Recompose, KeystrokesAboveASpanningHeadingStayResumed) {
  Document doc = two_column_page();
  const std::string text = Fixture::words_of(0, 6) + "\n" + Fixture::words_of(1, 70) + "\n" +
                           Fixture::words_of(2, 8) + "\n" + Fixture::words_of(3, 20);
  Story story = test::story_of(1, text, {10});
  story.paras[2].para.edit().span_columns = attrs::SpanColumns::span(2);
  add_story(doc, std::move(story));
  ComposeOptions options;
  options.shape_ahead = false;
  ComposedStory composed = compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), options,
                                           plain_fonts());
  ASSERT_GT(composition_work(composed).balancing_tries, 3u);
  const std::size_t at = test::story_of(1, text, {10}).para_ranges()[1].start + 10;
  for (int step = 0; step < 8; ++step) {
    const std::string what = "keystroke " + std::to_string(step);
    const Story before = *doc.story(StoryId{1});
    Story after = before;
    if (step % 2 == 0)
      after.insert(at, "x");
    else
      after.delete_(at, at + 1);
    composed = check_recompose(doc, before, composed, after, what);
    const CompositionWork work = composition_work(composed);
    EXPECT_TRUE(work.resumed_at) << what;
    EXPECT_GT(work.balancing_tries, 3u) << what;
    *doc.story_mut(StoryId{1}) = std::move(after);
  }
}

// In a story with a footnote in every tenth paragraph, one to a page: a keystroke before a
// reference, and one inside a note's own text, set the paragraph again and settle at the next; a
// reference inserted renumbers every later note when numbering runs on through the story, so the
// rest is set again to the end, but when it starts again on each page the later pages' notes keep
// their numbers and the rest is taken over within the page. Each result is the whole composition.
TEST(Recompose, EditsAmongFootnotesSetOnlyWhatTheyChange) {
  const struct Case {
    const char* name;
    NoteRestart restart;
    std::function<void(Story&, const Fixture&)> edit;
    std::size_t resumed_at;
    bool settles;
    std::size_t most_set;  // paragraphs set at most
  } cases[] = {
      {"a keystroke before a reference", NoteRestart::never,
       [](Story& s, const Fixture& f) { s.insert(f.start_of(20) + 2, "x"); }, 20, true, 2},
      {"a keystroke inside a note", NoteRestart::never,
       [](Story& s, const Fixture&) { s.note_mut(s.notes[2]->id)->text.insert(3, "longer "); }, 20, true, 2},
      {"a reference inserted, numbered on", NoteRestart::never,
       [](Story& s, const Fixture& f) { s.insert_note(f.start_of(15) + 4, "a new note", ParaFormat{}); }, 15, false,
       40},
      {"a reference inserted, numbered again on each page", NoteRestart::page,
       [](Story& s, const Fixture& f) { s.insert_note(f.start_of(15) + 4, "a new note", ParaFormat{}); }, 15, true, 6},
  };
  for (const Case& c : cases) {
    Fixture fixture(40, 12, 20);
    fixture.doc.footnote_options.restart = c.restart;
    Story& story = *fixture.doc.story_mut(StoryId{1});
    for (std::size_t p = 40; p >= 10; p -= 10) story.insert_note(fixture.start_of(p - 10) + 6, "a note", ParaFormat{});
    const auto [composed, after, again] = edited(fixture, [&](Story& s) { c.edit(s, fixture); }, c.name);
    std::size_t placed = 0;
    for (const FrameText& f : again.frames) placed += f.notes.size();
    EXPECT_EQ(placed, after.notes.size()) << c.name;
    const CompositionWork w = composition_work(again);
    EXPECT_EQ(w.resumed_at, std::optional<std::size_t>(c.resumed_at)) << c.name;
    EXPECT_EQ(w.settled_at.has_value(), c.settles) << c.name;
    EXPECT_LE(w.paragraphs_set, c.most_set) << c.name;
  }
}

// Footnotes in frames that finishing changes or that the text runs past: two columns under a column
// rule, justified vertically, two balanced columns centred, and too few frames for the text (the
// last notes overset); numbered on or again on each page. A keystroke before a reference, a note
// grown by some lines, a reference inserted and one deleted, a keystroke in the last note: each
// resumes from the earlier composition's footnote state and equals the story composed whole, the
// separator rules and column rules of the frame it settles in drawn once.
TEST(Recompose, EditsAmongFootnotesInFramesFinishingChanges) {
  struct Frames {
    const char* name;
    TextFrameOptions options;
    std::size_t count;
  };
  std::vector<Frames> frames(4, Frames{"", {}, 20});
  frames[0].name = "two columns under a rule";
  frames[0].options.columns = 2;
  frames[0].options.column_rule = true;
  frames[1].name = "justified vertically";
  frames[1].options.vertical_justification = VerticalJustification::justify;
  frames[2].name = "two balanced columns centred";
  frames[2].options.columns = 2;
  frames[2].options.balance_columns = true;
  frames[2].options.vertical_justification = VerticalJustification::center;
  frames[3] = {"overset", frames[0].options, 6};
  const std::vector<std::pair<const char*, std::function<void(Story&, const Fixture&)>>> edits = {
      {"a keystroke before a reference", [](Story& s, const Fixture& f) { s.insert(f.start_of(20) + 2, "x"); }},
      {"a note grown by some lines",
       [](Story& s, const Fixture&) { s.note_mut(s.notes[1]->id)->text.insert(3, Fixture::words_of(3, 60) + " "); }},
      {"a reference inserted",
       [](Story& s, const Fixture& f) { s.insert_note(f.start_of(15) + 4, "a new note", ParaFormat{}); }},
      {"a reference deleted",
       [](Story& s, const Fixture& f) {
         const std::size_t m = qv::story::find_char(s.text, qv::story::FOOTNOTE_MARK, f.start_of(20));
         s.delete_(m, m + 3);
       }},
      {"a keystroke in the last note",
       [](Story& s, const Fixture&) { s.note_mut(s.notes.back()->id)->text.insert(1, "more words here "); }},
  };
  for (const Frames& kind : frames)
    for (const NoteRestart restart : {NoteRestart::never, NoteRestart::page})
      for (const auto& [name, edit] : edits) {
        const std::string what = std::string(kind.name) + (restart == NoteRestart::page ? ", by page: " : ": ") + name;
        Fixture fixture(40, 12, kind.count, {}, attrs::StartParagraph::nextFrame, kind.options);
        fixture.doc.footnote_options.restart = restart;
        Story& story = *fixture.doc.story_mut(StoryId{1});
        // A note in every fifth paragraph, of one line to three, and one in the last paragraph.
        story.insert_note(fixture.start_of(38) + 6, "a last note", ParaFormat{});
        for (std::size_t p = 40; p >= 5; p -= 5)
          story.insert_note(fixture.start_of(p - 5) + 6, "a note " + Fixture::words_of(p, p % 3 * 8), ParaFormat{});
        const Edited e = edited(fixture, [&](Story& s) { edit(s, fixture); }, what);
        EXPECT_TRUE(composition_work(e.again).resumed_at) << what;
      }
}

// One word typed in the middle of a long story sets its paragraph again, and the layout settles at
// the next one; through the cache the same, with one frame damaged. Edits after it chain on from
// record to record, whose paragraphs span many shared blocks.
TEST(Recompose, AKeystrokeSetsOneParagraph) {
  Fixture fixture(300, 7, 40);
  Document& doc = fixture.doc;
  cache::Cache cache(plain_fonts());
  const ComposedRef first = cache.get(doc, StoryId{1});
  EXPECT_EQ(composition_work(*first).paragraphs_set, 300u);

  const std::size_t p = 150;
  doc.story_mut(StoryId{1})->insert(fixture.start_of(p) + 3, "x");
  const ComposedRef again = cache.get(doc, StoryId{1});
  const CompositionWork work = composition_work(*again);
  EXPECT_EQ(work.resumed_at, p);
  EXPECT_EQ(work.settled_at, p + 1);
  EXPECT_EQ(work.paragraphs_set, 1u);
  EXPECT_EQ(difference(*again, compose_with_db(doc, fixture.story(), frame_specs(doc, StoryId{1}), {}, plain_fonts())),
            "");
  EXPECT_EQ(cache::Cache::changed_frames(*first, *again).size(), 1u);
  // The lines after the edit share their glyphs with the earlier composition.
  const auto last_line = [](const ComposedStory& c) -> const Line& {
    for (auto f = c.frames.rbegin(); f != c.frames.rend(); ++f)
      if (!f->lines.empty()) return f->lines.back();
    return c.frames.front().lines.front();
  };
  const Line& kept = last_line(*again);
  EXPECT_TRUE(kept.glyphs.shares(last_line(*first).glyphs));
  EXPECT_EQ(kept.start, last_line(*first).start + 1);
  // The frames the edit left alone are the earlier composition's, not copies, and the frames of the
  // composition stay in few pieces.
  const std::size_t last = first->frames.size() - 1;
  EXPECT_EQ(&again->frames.unmoved(last), &first->frames[last]);
  EXPECT_EQ(again->frames[last].start, first->frames[last].start + 1);
  EXPECT_LE(again->frames.pieces(), 3u);
  // Every frame, set again or not, shares its column rectangles with the earlier composition's.
  ASSERT_EQ(again->frames.size(), first->frames.size());
  for (std::size_t f = 0; f < again->frames.size(); ++f)
    EXPECT_TRUE(again->frames[f].columns.shares(first->frames[f].columns)) << "frame " << f;

  std::mt19937 rng(7);
  ComposedStory composed = *again;
  for (int step = 0; step < 8; ++step) {
    const Story before = fixture.story();
    Story after = before;
    const std::size_t at = fixture.start_of(rng() % 300) + rng() % 5;
    if (step % 3 == 2)
      after.insert(at, "\nsplit here");
    else if (step % 3 == 1)
      after.delete_(at, at + 40);
    else
      after.insert(at, "typed ");
    composed = check_recompose(doc, before, composed, after, "chained edit " + std::to_string(step));
    *doc.story_mut(StoryId{1}) = after;
  }
}

// ---- Lines taken as laid out ----

// A paste moves every later paragraph to other frames and heights, and the layout never settles:
// each line set again from the same glyphs in the room it had is the earlier line translated, taken
// with its glyphs shared; set in another room (another width, or another x), or where the earlier
// glyphs name other run styles, it is laid out again. Either way the story comes out as composed whole.
// A paragraph whose every line is taken so is set without its glyphs being unpacked (its lines'
// metrics come with it from the cache); one whose lines partly fall into other room is unpacked at
// the first of those and set on from there.
TEST(Recompose, APasteTakesTheLinesItMovesAsLaidOut) {
  enum class Taken { some, none };
  // How many of the paragraphs taken from the cache are set without unpacking them.
  enum class Packed { all, some, none };
  const struct Case {
    const char* name;
    std::function<void(Fixture&)> setup;
    std::function<void(Story&, const Fixture&)> edit;
    Taken taken;
    Packed packed;
  } cases[] = {
      {"a paste", [](Fixture&) {}, [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); },
       Taken::some, Packed::all},
      // The paragraphs that reach the first narrower frame are unpacked there, part of their lines
      // taken before.
      {"a paste before narrower frames",
       [](Fixture& f) {
         for (std::size_t k = 8; k < 20; ++k)
           f.doc.spreads[k] = share(spread_of(1, {frame_item(10 + k, 1, {40, 40, 250, 200})}, k + 1));
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); }, Taken::some,
       Packed::some},
      {"a paste before frames further right",
       [](Fixture& f) {
         for (std::size_t k = 8; k < 20; ++k)
           f.doc.spreads[k] = share(spread_of(1, {frame_item(10 + k, 1, {70, 40, 350, 200})}, k + 1));
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); }, Taken::some,
       Packed::some},
      // Lines that start a frame stand by its first-baseline rule, from the cap height, x height,
      // leading or em box of the line's glyphs, and under a leading model that moves the next line.
      {"a paste before frames of other first baselines",
       [](Fixture& f) {
         constexpr FirstBaseline kRules[] = {FirstBaseline::capHeight, FirstBaseline::leading,
                                             FirstBaseline::xHeight, FirstBaseline::emboxHeight};
         for (std::size_t k = 3; k < 20; ++k) {
           TextFrameOptions o;
           o.first_baseline = kRules[k % std::size(kRules)];
           f.doc.spreads[k] = share(spread_of(1, {frame_item(10 + k, 1, {40, 40, 320, 200}, o)}, k + 1));
         }
         Story& s = *f.doc.story_mut(StoryId{1});
         s.format_chars(f.start_of(12), f.start_of(16), [](CharFormat& c) {
           c.over.edit().leading_model = attrs::LeadingModel::akiBelow;
           c.over.edit().size = 14;
         });
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); }, Taken::some,
       Packed::all},
      // Paragraphs on the grid that move into frames of another grid step are prepared there again
      // (their drop caps snap to that step), not taken from the entries the earlier composition
      // recorded for them.
      {"a paste before frames of another grid step",
       [](Fixture& f) {
         for (std::size_t k = 4; k < 20; k += 2) {
           TextFrameOptions o;
           o.baseline_grid = FrameBaselineGrid{0, 15};
           f.doc.spreads[k] = share(spread_of(1, {frame_item(10 + k, 1, {40, 40, 320, 200}, o)}, k + 1));
         }
         Story& s = *f.doc.story_mut(StoryId{1});
         for (std::size_t p = 0; p < s.paras.size(); ++p) {
           s.paras[p].para.edit().grid_align = attrs::GridAlign::allLines;
           if (p % 3 == 0) {
             s.paras[p].para.edit().drop_cap_lines = 3;
             s.paras[p].para.edit().drop_cap_chars = 1;
           }
         }
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); }, Taken::some,
       Packed::some},
      // Lines set toward the spine stand otherwise on a left page than on a right one: a paragraph
      // moved onto a page of the other side is laid out there again.
      {"a paste moving lines set toward the spine to pages of the other side",
       [](Fixture& f) {
         for (std::size_t k = 0; k < 20; k += 2) {
           Spread spread = *f.doc.spreads[k];
           spread.pages[0].side = PageSide::left;
           f.doc.spreads[k] = share(std::move(spread));
         }
         Story& s = *f.doc.story_mut(StoryId{1});
         for (ParaFormat& p : s.paras) p.para.edit().align = attrs::Align::towardsSpine;
       },
       [](Story& s, const Fixture& f) { s.insert(f.start_of(5) - 1, Fixture::pasted(3)); }, Taken::some,
       Packed::some},
      // The later paragraphs' run style comes after the pasted one in the new run's table.
      {"a paste bringing a run style in before the later ones'",
       [](Fixture& f) {
         Story& s = *f.doc.story_mut(StoryId{1});
         s.format_chars(f.start_of(20), s.text.size(), [](CharFormat& c) { c.over.edit().size = 11; });
       },
       [](Story& s, const Fixture& f) {
         const std::size_t at = f.start_of(5) - 1;
         const std::string text = Fixture::pasted(3);
         s.insert(at, text);
         s.format_chars(at + 1, at + text.size(), [](CharFormat& c) { c.over.edit().size = 15; });
       },
       Taken::none, Packed::none},
  };
  for (const Case& c : cases) {
    Fixture fixture(40, 12, 20);
    c.setup(fixture);
    const auto [composed, after, again] = edited(fixture, [&](Story& s) { c.edit(s, fixture); }, c.name);
    const CompositionWork w = composition_work(again);
    EXPECT_TRUE(w.resumed_at) << c.name;
    EXPECT_FALSE(w.settled_at) << c.name;
    // A line sharing its glyphs with an earlier one was set in the same room, as the same text moved.
    const std::uint64_t bytes = after.text.size() - fixture.story().text.size();
    std::size_t moved = 0;
    for (const FrameText& f : again.frames)
      for (const Line& l : f.lines)
        for (const FrameText& g : composed.frames)
          for (const Line& o : g.lines)
            if (!l.glyphs.empty() && l.glyphs.shares(o.glyphs)) {
              EXPECT_TRUE(l.left == o.left && l.right == o.right) << c.name << ": line at " << l.start;
              EXPECT_TRUE(l.start == o.start || l.start == o.start + bytes) << c.name << ": line at " << l.start;
              moved += l.start != o.start;
            }
    EXPECT_EQ(moved, w.lines_taken) << c.name;
    if (c.taken == Taken::some)
      EXPECT_GT(w.lines_taken, 10u) << c.name;
    else
      EXPECT_EQ(w.lines_taken, 0u) << c.name;
    switch (c.packed) {
      case Packed::all: EXPECT_EQ(w.left_packed, 40u - 5) << c.name; break;  // every paragraph moved
      case Packed::some:
        EXPECT_GT(w.left_packed, 0u) << c.name;
        EXPECT_LT(w.left_packed, w.prepared_taken) << c.name;
        break;
      case Packed::none: EXPECT_EQ(w.left_packed, 0u) << c.name; break;
    }
    EXPECT_GT(w.prepared_taken, 10u) << c.name;
    // A second paste takes the same paragraphs again, their entries and metrics carried over by the
    // composition that took them.
    Story next = after;
    next.insert(fixture.start_of(3) - 1, Fixture::pasted(2));
    const CompositionWork w2 = composition_work(check_recompose(fixture.doc, after, again, next, c.name));
    EXPECT_GE(w2.prepared_taken, w.prepared_taken) << c.name;
    if (c.packed == Packed::all) {
      EXPECT_EQ(w2.left_packed, 43u - 3) << c.name;
    }
  }
}

// An empty paragraph typed in the middle moves every later line. A paragraph that only moved and
// goes whole into the column it starts in, or on into the next column of the same width where its
// keep options let it, is set from its earlier lines in a short pass; one that is held by its keep
// options, holds a footnote or an anchored object, or goes beside text wrap, takes the general way. Either way the result is the whole composition
// (check_recompose). A paragraph the short pass takes is not prepared either, its values read from
// the entry it was prepared from before: where the run has not met every run style of the earlier
// composition yet, it interns that entry's as preparing would.
// Every paragraph of the fixture kept together but for its first and last `lines` lines.
void keep_together(Fixture& f, std::uint32_t lines) {
  for (ParaFormat& p : f.doc.story_mut(StoryId{1})->paras) {
    p.para.edit().keep_lines_together = true;
    p.para.edit().keep_first = lines;
    p.para.edit().keep_last = lines;
  }
}

TEST(Recompose, AParagraphThatOnlyMovedIsSetAgainInAShortPass) {
  // How many of the moved paragraphs that lie whole in one frame's column and do not begin it (the
  // ones the short pass may take in that column) it takes, and whether it carries any on into the
  // next column.
  enum class Replayed { each, some, none };
  const struct Case {
    const char* name;
    std::size_t words;
    std::function<void(Fixture&)> setup;
    Replayed replayed;
    bool carried_on = false;
  } cases[] = {
      {"plain paragraphs", 12, [](Fixture&) {}, Replayed::each, true},
      {"longer paragraphs", 40, [](Fixture&) {}, Replayed::each, true},
      // Paragraphs kept together but for their first and last lines: at the foot of a frame the keep
      // rules decide, which the short pass leaves to them (but for a paragraph that goes on whole,
      // which they let go); the others carry their keep options on to the finishing checks.
      {"keep options", 30, [](Fixture& f) { keep_together(f, 1); }, Replayed::each, false},
      // Widow and orphan control (two lines each) corrects this story's layout, which is then
      // composed whole after an edit, as it was before.
      {"widow and orphan control", 30, [](Fixture& f) { keep_together(f, 2); },
       Replayed::none, false},
      {"a footnote", 12,
       [](Fixture& f) { f.doc.story_mut(StoryId{1})->insert_note(f.start_of(20) + 5, "a note", ParaFormat{}); },
       Replayed::none, false},
      {"an anchored object", 12,
       [](Fixture& f) {
         Item box = test::shape_item(500, {0, 0, 12, 12});
         f.doc.story_mut(StoryId{1})->insert_object(f.start_of(20) + 5, AnchoredObject(std::move(box), AnchorPosition{}));
       },
       Replayed::some, false},
      {"text wrap in the later frames", 12,
       [](Fixture& f) {
         for (std::size_t k = 6; k < 20; ++k)
           f.doc.spreads[k] = share(spread_of(
               1, {frame_item(10 + k, 1, {40, 40, 320, 200}), wrap_item(90 + k, {200, 60, 260, 90})}, k + 1));
       },
       Replayed::some, false},
      {"drop caps", 20,
       [](Fixture& f) {
         Story& s = *f.doc.story_mut(StoryId{1});
         for (std::size_t p = 0; p < s.paras.size(); p += 2) {
           s.paras[p].para.edit().drop_cap_lines = 2;
           s.paras[p].para.edit().drop_cap_chars = 1;
         }
       },
       Replayed::each, true},
      // A run style that only paragraph 30 has: the paragraphs before it are set while the resumed
      // run has not met it yet.
      {"a run style met later", 12,
       [](Fixture& f) {
         f.doc.story_mut(StoryId{1})->format_chars(f.start_of(30), f.start_of(30) + 4,
                                                  [](CharFormat& c) { c.over.edit().underline = true; });
       },
       Replayed::each, false},
  };
  for (const Case& c : cases) {
    Fixture fixture(40, c.words, 20);
    c.setup(fixture);
    const auto [composed, after, again] =
        edited(fixture, [&](Story& s) { s.insert(fixture.start_of(10), "\n"); }, c.name);
    const CompositionWork w = composition_work(again);
    const std::size_t all = again.resume.held ? again.resume.held->replayed : 0;
    const std::size_t carried_on = again.resume.held ? again.resume.held->replayed_on : 0;
    const std::size_t unprepared = again.resume.held ? again.resume.held->unprepared : 0;
    EXPECT_EQ(unprepared, all) << c.name;
    ASSERT_LE(carried_on, all) << c.name;
    if (c.carried_on) {
      EXPECT_GT(carried_on, 0u) << c.name;
    }
    const std::size_t replayed = all - carried_on;
    // The moved paragraphs (from 11 on) that lie whole in one frame's column below another's lines.
    std::size_t may = 0;
    for (std::size_t f = 0; f < again.frames.size(); ++f) {
      const LineList& lines = again.frames[f].lines;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (!l.first_in_para || l.paragraph < 11 || i == 0) continue;
        std::size_t j = i;
        while (j < lines.size() && !lines[j].last_in_para && lines[j].column == l.column) ++j;
        may += j < lines.size() && lines[j].last_in_para && lines[j].column == l.column;
      }
    }
    EXPECT_GT(may, 10u) << c.name;
    EXPECT_LE(replayed, may) << c.name;
    EXPECT_LE(replayed, w.paragraphs_set) << c.name;
    switch (c.replayed) {
      case Replayed::each: EXPECT_EQ(replayed, may) << c.name; break;
      case Replayed::some:
        EXPECT_GT(replayed, 0u) << c.name;
        EXPECT_LT(replayed, may) << c.name;
        break;
      case Replayed::none: EXPECT_EQ(replayed, 0u) << c.name; break;
    }
  }
}

// ---- Prepared paragraphs kept ----

// A footnote's text showing its page number: a story holding one is composed whole after every edit.
constexpr const char* kPagedNote = "a note on page \xEE\x80\x80";

// A story with a footnote showing its page number is composed whole after every edit (a text that
// differs from page to page is not taken from the composition before): it takes every paragraph the
// edit left alone as the composition before prepared it, and comes out as composed afresh. The paragraph
// showing its page number is taken too while it stays on its page; set on another page, it is
// prepared there. The one holding the note is always prepared.
TEST(Recompose, AStoryComposedWholeTakesTheParagraphsAnEditLeftAlone) {
  const struct Case {
    const char* name;
    std::function<void(Story&, const Fixture&)> edit;
    std::size_t taken;  // paragraphs taken: all but the edited one, the note's (and the page number's)
    std::size_t next;   // and after text typed at the end
  } cases[] = {
      // The pasted paragraphs repeat the words of the story's first ones, and are taken as those.
      {"a paste moves the rest on", [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(4)); },
       43, 42},
      {"a longer paste moves the page number to another page",
       [](Story& s, const Fixture& f) { s.insert(f.start_of(6) - 1, Fixture::pasted(12)); }, 50, 50},
      {"a keystroke", [](Story& s, const Fixture& f) { s.insert(f.start_of(20) + 4, "x"); }, 38, 38},
      {"a character format", [](Story& s, const Fixture& f) {
         s.format_chars(f.start_of(20) + 2, f.start_of(20) + 9, [](CharFormat& c) { c.over.edit().size = 14; });
       },
       38, 38},
      {"a paragraph format", [](Story& s, const Fixture&) { s.paras[20].para.edit().first_line_indent = 9; }, 38, 38},
  };
  for (const Case& c : cases) {
    Fixture fixture(40, 12, 20);
    Story& story = *fixture.doc.story_mut(StoryId{1});
    story.insert_note(fixture.start_of(2) + 5, kPagedNote, ParaFormat{});
    story.insert(fixture.start_of(38), "\xEE\x80\x80");
    const auto [composed, after, again] = edited(fixture, [&](Story& s) { c.edit(s, fixture); }, c.name);
    const CompositionWork w = composition_work(again);
    EXPECT_FALSE(w.resumed_at) << c.name;
    EXPECT_EQ(w.prepared_taken, c.taken) << c.name;
    // And the next edit takes from what this one kept and what it took over.
    Story next = after;
    next.insert(next.text.size(), " end");
    EXPECT_EQ(composition_work(check_recompose(fixture.doc, after, again, next, c.name)).prepared_taken, c.next) << c.name;
  }
}

// A paragraph showing its page number, or the variable of its section's last page, is taken as the
// composition before prepared it only while it begins on a page showing the same: pasted text that
// moves it to another page has it prepared there, and the composition resumed after the edit is the
// story composed whole. So is the next edit's, which takes it as this one kept it. (Composed with the
// compiled-in faces, whose digits differ.)
TEST(Recompose, AParagraphShowingPageValuesIsTakenOnlyWhereTheyShowTheSame) {
  const std::string kPage = "\xEE\x80\x80", kLastPage = "\xEE\x84\x80";
  const struct Case {
    const char* name;
    std::string mark;
    std::size_t pasted;  // paragraphs pasted before it; none: a keystroke
  } cases[] = {
      {"a page number, a keystroke before it", kPage, 0},
      {"a page number moved to another page", kPage, 12},
      {"a section's last page moved to another section", kLastPage, 12},
  };
  const fonts::FontDb& faces = fonts::FontDb::global();
  ComposeOptions options;
  options.shape_ahead = false;
  for (const Case& c : cases) {
    Fixture fixture(40, 12, 20);
    // A section every second page, so that the variable shows another value further on.
    for (std::size_t page = 0; page < 20; page += 2) fixture.doc.sections.emplace_back().start = page;
    TextVariable last;
    last.name = "Last Page";
    last.kind = VarKind::LastPageNumber{true};
    fixture.doc.text_variables = {last};
    fixture.doc.story_mut(StoryId{1})->insert(fixture.start_of(24) + 6, c.mark + " ");
    const std::vector<FrameSpec> specs = frame_specs(fixture.doc, StoryId{1});
    Story story = fixture.story();
    ComposedStory composed = compose_with_db(fixture.doc, story, specs, options, faces);
    for (int step = 0; step < 2; ++step) {
      Story after = story;
      if (step == 1)
        after.insert(fixture.start_of(3) + 2, "y");
      else if (c.pasted)
        after.insert(fixture.start_of(6) - 1, Fixture::pasted(c.pasted));
      else
        after.insert(fixture.start_of(6) + 4, "x");
      ComposedStory again = recompose_with_db(fixture.doc, after, specs, options, faces, story, composed);
      EXPECT_EQ(difference(again, compose_with_db(fixture.doc, after, specs, options, faces)), "")
          << c.name << ", edit " << step;
      story = std::move(after);
      composed = std::move(again);
    }
  }
}

// A paragraph holding a cross-reference that shows the page of an anchor, and one holding that anchor,
// are taken as the composition before prepared them while the reference shows the same: a keystroke
// before them leaves both alone; pasted text that moves the anchor to another page has the reference's
// paragraph prepared again with the page it shows now, and taking the paste away takes it again as it
// was prepared at first, showing the page of before. Each composition, made through the cache with the document's indexes, is the story
// composed whole from nothing.
TEST(Recompose, AParagraphHoldingACrossReferenceIsTakenOnlyWhileItShowsTheSame) {
  Fixture fixture(40, 12, 20);
  fixture.doc.xref_formats = qv::xref::default_formats();
  Story& story = *fixture.doc.story_mut(StoryId{1});
  const std::uint64_t anchor = story.insert_anchor(fixture.start_of(12) + 4, "here");
  story.insert_xref(fixture.start_of(30) + 4, CrossRef{anchor, "Page Number"});
  cache::Cache cache(plain_fonts(), cache::document_indexes());
  ComposedRef composed = cache.get(fixture.doc, StoryId{1});
  const Story first = fixture.story();
  const auto shown = [&] {
    return xref::xref_text(fixture.doc, *fixture.story().xrefs[0], cache.xref_index(fixture.doc).get());
  };
  const std::string before = shown();
  const struct Step {
    const char* name;
    std::function<void(Story&)> edit;
    bool same_page;       // the reference shows the page it showed at first
    std::size_t untaken;  // paragraphs set but not taken as prepared before
  } steps[] = {
      {"a keystroke before both", [&](Story& s) { s.insert(fixture.start_of(3) + 4, "x"); }, true, 1},
      {"a paste moving the anchor to another page", [&](Story& s) { s.insert(fixture.start_of(6) - 1, Fixture::pasted(12)); },
       false, 1},
      {"the paste taken away", [&](Story& s) { s = first; }, true, 0},
  };
  for (const Step& step : steps) {
    step.edit(*fixture.doc.story_mut(StoryId{1}));
    composed = cache.get(fixture.doc, StoryId{1});
    cache::Cache fresh(plain_fonts(), cache::document_indexes());
    EXPECT_EQ(difference(*composed, *fresh.get(fixture.doc, StoryId{1})), "") << step.name;
    EXPECT_EQ(shown() == before, step.same_page) << step.name << ": " << shown() << " and " << before;
    // The anchor's paragraph is taken as prepared before at every step; of those set, only the one
    // the keystroke went into and, after the paste, the reference's are not.
    const CompositionWork w = composition_work(*composed);
    EXPECT_EQ(w.prepared_taken + step.untaken, w.paragraphs_set) << step.name;
  }
}

// A keystroke near the start of a long paragraph that shows page numbers on the pages it runs on to,
// typed and taken away by turns: composed whole, it is prepared again in parts on each of those pages
// (as a first-fit paragraph of more than 4,000 glyphs is); composed again after each keystroke, it
// takes the parts there as the composition before kept them and shapes next to nothing again, and
// comes out as the story composed whole. With frames of every height alike, and with frames by turns
// four and eight times as high: each tall page then takes twice what the page before took of the
// paragraph, more of its part taken packed than is unpacked at first, the rest as its lines reach it.
TEST(Recompose, AKeystrokeBeforeALongParagraphsLaterPagesTakesTheirPartsAsShapedBefore) {
  const fonts::FontDb& faces = fonts::FontDb::global();
  ComposeOptions options;
  options.shape_ahead = false;
  for (const bool short_frames : {false, true}) {
    SCOPED_TRACE(short_frames ? "frames four and eight times as high" : "frames alike");
    Fixture fixture(1, short_frames ? 4000 : 1000, 16);
    Story story = fixture.story();
    Fixture::number_pages_every_200_bytes(story);
    std::vector<FrameSpec> specs = frame_specs(fixture.doc, StoryId{1});
    for (std::size_t f = 0; short_frames && f < specs.size(); ++f)
      specs[f].area.y1 = specs[f].area.y0 + (specs[f].area.y1 - specs[f].area.y0) * (f % 2 ? 8 : 4);
    ComposedStory composed = compose_with_db(fixture.doc, story, specs, options, faces);
    for (int step = 0; step < 6; ++step) {
      Story after = story;
      if (step % 2 == 0)
        after.insert(4, "x");
      else
        after.delete_(4, 5);
      ComposedStory next = recompose_with_db(fixture.doc, after, specs, options, faces, story, composed);
      const ComposedStory whole = compose_with_db(fixture.doc, after, specs, options, faces);
      EXPECT_EQ(difference(next, whole), "") << "keystroke " << step;
      EXPECT_GT(composition_work(whole).prepared_again_bytes, after.text.size() / 2) << "keystroke " << step;
      // (Frames of two heights, the first keystroke after the composition whole still shapes some of
      // the later parts again.)
      if (!short_frames || step > 0) {
        EXPECT_LT(composition_work(next).prepared_again_bytes, after.text.size() / 20) << "keystroke " << step;
      }
      story = std::move(after);
      composed = std::move(next);
    }
  }
}

// Edits inside a long paragraph that shows the page number every 200 bytes or so, over frames of one
// page each: broken first fit (more than 4,000 glyphs, or the single-line composer) it is prepared
// again in parts on each page it runs on to, and where the edit leaves the page's first line where it
// was, the composition after it takes the earlier lines from that page on, and the rest of the story,
// over. Every recomposition is the story composed whole, whatever the edit: on the first line, in the
// middle of a page, on a page's last line (whose part is shaped from text the edit changed), a first
// word shortened so that the line before takes it, on a hyphenated line, on the last page, a page
// number taken out or put in; and for a paragraph broken total fit, which is never taken over so.
TEST(Recompose, EditsInsideALongParagraphGiveTheWholeComposition) {
  const fonts::FontDb& faces = fonts::FontDb::global();
  ComposeOptions options;
  options.shape_ahead = false;
  // A place in the composition: a line's start in a frame (the last one with lines for kLast), from
  // the frame's end for a negative index.
  constexpr std::size_t kLast = static_cast<std::size_t>(-1);
  struct Place {
    std::size_t frame;
    int line;
  };
  // The first hyphenated line from the frame on, for kHyphenated.
  constexpr int kHyphenated = std::numeric_limits<int>::min();
  const auto line_at = [](const ComposedStory& c, Place at) -> const Line& {
    std::size_t f = at.frame;
    if (f == kLast)
      for (f = 0; f + 1 < c.frames.size() && !c.frames[f + 1].lines.empty();) ++f;
    if (at.line == kHyphenated)
      for (; f < c.frames.size(); ++f)
        for (const Line& l : c.frames[f].lines)
          if (l.hyphenated) return l;
    const LineList& lines = c.frames[f].lines;
    const std::size_t i = at.line < 0 ? lines.size() - static_cast<std::size_t>(-at.line) : static_cast<std::size_t>(at.line);
    return lines[i];
  };
  enum class Edit { type, shorten_first_word, delete_word, page_number_out, page_number_in };
  struct Case {
    const char* name;
    std::size_t words;  // of the long paragraph
    attrs::Composer composer;
    Place at;
    Edit edit;
    // Whether the rest is taken over inside the paragraph: always, never, or as the lines fall (an
    // edit that moves the text after it by some words may leave every later page's first line
    // elsewhere).
    enum class Settles { yes, no, either } settles;
    // Whether it shows the page number every 200 bytes or so (so that it is prepared again on each
    // page), or not (broken on from one preparation over all its pages).
    bool numbered = true;
  };
  using enum Case::Settles;
  const Case cases[] = {
      {"a keystroke on the first line", 1000, attrs::Composer::paragraph, {0, 0}, Edit::type, yes},
      {"a keystroke in the middle of a page", 1000, attrs::Composer::paragraph, {2, 4}, Edit::type, yes},
      {"a keystroke on a page's last line", 1000, attrs::Composer::paragraph, {1, -1}, Edit::type, yes},
      {"a keystroke on a hyphenated line", 1000, attrs::Composer::paragraph, {1, kHyphenated}, Edit::type, yes},
      {"a word deleted on a page's last line", 1000, attrs::Composer::paragraph, {3, -1}, Edit::delete_word, either},
      {"a line's first word shortened or lengthened", 1000, attrs::Composer::paragraph, {1, 3}, Edit::shorten_first_word, either},
      {"a keystroke on the last page", 1000, attrs::Composer::paragraph, {kLast, 1}, Edit::type, no},
      {"a page number taken out", 1000, attrs::Composer::paragraph, {1, 2}, Edit::page_number_out, yes},
      {"a page number put in", 1000, attrs::Composer::paragraph, {1, 2}, Edit::page_number_in, yes},
      {"a keystroke under the single-line composer", 400, attrs::Composer::singleLine, {0, 1}, Edit::type, yes},
      {"a keystroke broken total fit", 400, attrs::Composer::paragraph, {0, 1}, Edit::type, no},
      {"unnumbered, a keystroke on the first line", 1000, attrs::Composer::paragraph, {0, 0}, Edit::type, yes, false},
      {"unnumbered, a keystroke on a page's last line", 1000, attrs::Composer::paragraph, {1, -1}, Edit::type, yes, false},
      {"unnumbered, a keystroke on a hyphenated line", 1000, attrs::Composer::paragraph, {1, kHyphenated}, Edit::type, yes, false},
      {"unnumbered, a word deleted on a page's last line", 1000, attrs::Composer::paragraph, {3, -1}, Edit::delete_word, either, false},
      {"unnumbered, a line's first word shortened or lengthened", 1000, attrs::Composer::paragraph, {1, 3}, Edit::shorten_first_word, either, false},
      {"unnumbered, a keystroke on the last page", 1000, attrs::Composer::paragraph, {kLast, 1}, Edit::type, no, false},
      {"unnumbered, a page number put in", 1000, attrs::Composer::paragraph, {1, 2}, Edit::page_number_in, either, false},
      {"unnumbered, a keystroke under the single-line composer", 400, attrs::Composer::singleLine, {0, 1}, Edit::type, yes, false},
      {"unnumbered, a keystroke broken total fit", 400, attrs::Composer::paragraph, {0, 1}, Edit::type, no, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(1, c.words, 30);
    Story story = fixture.story();
    if (c.numbered) Fixture::number_pages_every_200_bytes(story);
    story.paras[0].para.edit().composer = c.composer;
    // Short paragraphs after it, which are taken over with it.
    story.insert(story.text.size(), Fixture::pasted(3));
    const std::vector<FrameSpec> specs = frame_specs(fixture.doc, StoryId{1});
    ComposedStory composed = compose_with_db(fixture.doc, story, specs, options, faces);
    std::size_t used = 0;
    while (used < composed.frames.size() && !composed.frames[used].lines.empty()) ++used;
    ASSERT_GT(used, 3u);
    if (c.at.line == kHyphenated) {
      ASSERT_TRUE(line_at(composed, c.at).hyphenated);
    }
    // Typed and taken away by turns, as the bench's keystroke is.
    for (int step = 0; step < 4; ++step) {
      SCOPED_TRACE("edit " + std::to_string(step));
      Story after = story;
      const Line& line = line_at(composed, c.at);
      const std::size_t start = static_cast<std::size_t>(line.start);
      const std::size_t word_end = std::min<std::size_t>(after.text.find(' ', start), line.end);
      switch (c.edit) {
        case Edit::type:
          if (step % 2 == 0) after.insert(start + 2, "x");
          else after.delete_(start + 2, start + 3);
          break;
        case Edit::shorten_first_word:
          if (step % 2 == 0) after.delete_(start + 1, word_end);
          else after.insert(start + 1, "xtraordinar");
          break;
        case Edit::delete_word:
          if (step % 2 == 0) after.delete_(start, word_end + 1);
          else after.insert(start, "quietly ");
          break;
        case Edit::page_number_out:
        case Edit::page_number_in: {
          const bool out = (c.edit == Edit::page_number_out) == (step % 2 == 0);
          const std::size_t mark = after.text.find("\xEE\x80\x80", start);
          if (out && mark != std::string::npos) after.delete_(mark - 1, mark + 3);
          else if (!out) after.insert(start + 2, " \xEE\x80\x80");
          break;
        }
      }
      ComposedStory next = recompose_with_db(fixture.doc, after, specs, options, faces, story, composed);
      EXPECT_EQ(difference(next, compose_with_db(fixture.doc, after, specs, options, faces)), "");
      if (c.settles != either) {
        EXPECT_EQ(composition_work(next).settled_inside, c.settles == yes);
      }
      story = std::move(after);
      composed = std::move(next);
    }
  }
}

// The cache of prepared paragraphs stacks a layer per composition and, every so often, joins the
// newest layers, or all of them once those hold as much as the oldest: across many of both, typing
// into one paragraph after another (each keystroke a text no entry has), every paragraph the edit
// left alone is still found as prepared.
TEST(Recompose, PreparedParagraphsStayFoundAcrossJoins) {
  Fixture fixture(40, 12, 20);
  Story& story = *fixture.doc.story_mut(StoryId{1});
  story.insert_note(fixture.start_of(2) + 5, kPagedNote, ParaFormat{});  // composed whole on every edit
  Story before = story;
  ComposeOptions options;
  options.shape_ahead = false;
  ComposedStory composed =
      compose_with_db(fixture.doc, before, frame_specs(fixture.doc, StoryId{1}), options, plain_fonts());
  for (std::size_t step = 0; step < 150; ++step) {
    Story after = before;
    const std::size_t p = 3 + step * 7 % 36;
    after.insert(after.para_ranges()[p].start + 4, "x");
    const std::string what = "keystroke " + std::to_string(step);
    composed = check_recompose(fixture.doc, before, composed, after, what);
    // At least all but the edited paragraph and the note's.
    EXPECT_GE(composition_work(composed).prepared_taken, 38u) << what;
    before = std::move(after);
  }
}

// Entries for runs a story no longer has do not hold the budget: with room for a little more than
// the story's paragraphs, a character format applied to the whole story leaves most of them unkept,
// and the next composition lets go of the entries for the old runs, so that the one after takes
// every paragraph the edit left alone again.
TEST(Recompose, EntriesForOldRunsLetGoOfTheBudget) {
  Fixture fixture(40, 12, 20);
  Story& story = *fixture.doc.story_mut(StoryId{1});
  story.insert_note(fixture.start_of(2) + 5, kPagedNote, ParaFormat{});  // composed whole on every edit
  Story before = story;
  ComposeOptions options;
  options.shape_ahead = false;
  const std::vector<FrameSpec> specs = frame_specs(fixture.doc, StoryId{1});
  const std::size_t whole = compose_with_db(fixture.doc, before, specs, options, plain_fonts()).resume.held->prepared->bytes();
  ASSERT_GT(whole, 0u);
  struct Budget {
    std::size_t was;
    ~Budget() { detail::PreparedCache::set_budget(was); }
  } budget{detail::PreparedCache::set_budget(whole + whole / 4)};
  ComposedStory composed = compose_with_db(fixture.doc, before, specs, options, plain_fonts());
  const auto edit = [&](const std::string& what, const std::function<void(Story&)>& change) {
    Story after = before;
    change(after);
    composed = check_recompose(fixture.doc, before, composed, after, what);
    before = std::move(after);
    return composition_work(composed).prepared_taken;
  };
  edit("restyled", [](Story& s) { s.format_chars(0, s.text.size(), [](CharFormat& c) { c.over.edit().size = 14; }); });
  const auto keystroke = [&](std::size_t p) {
    return edit("keystroke in " + std::to_string(p), [p](Story& s) { s.insert(s.para_ranges()[p].start + 4, "x"); });
  };
  keystroke(7);
  EXPECT_GE(keystroke(21), 38u);
  EXPECT_GE(keystroke(30), 38u);
}

// Prepared paragraphs are taken only under the style set, settings and fonts they were prepared
// under: composed after a change of any, the story takes none.
TEST(Recompose, PreparedParagraphsNeedTheSameSettings) {
  Fixture fixture(20, 12, 10);
  const std::vector<FrameSpec> specs = frame_specs(fixture.doc, StoryId{1});
  ComposeOptions options;
  options.shape_ahead = false;
  const ComposedStory composed = compose_with_db(fixture.doc, fixture.story(), specs, options, plain_fonts());
  const std::shared_ptr<const detail::PreparedCache>& kept = composed.resume.held->prepared;
  ASSERT_TRUE(kept);
  const auto taken = [&](const Document& doc) {
    const ComposedStory again = detail::compose_nested(doc, fixture.story(), specs, options, plain_fonts(), 0,
                                                       nullptr, {}, kept);
    EXPECT_EQ(difference(again, compose_with_db(doc, fixture.story(), specs, options, plain_fonts())), "");
    return composition_work(again).prepared_taken;
  };
  EXPECT_EQ(taken(fixture.doc), 20u);
  Document fallback = fixture.doc;
  fallback.settings.glyph_fallback = !fallback.settings.glyph_fallback;
  EXPECT_EQ(taken(fallback), 0u);
  Document restyled = fixture.doc;
  restyled.styles = share(styles::Styles(restyled.styles_or_default()));
  EXPECT_EQ(taken(restyled), 0u);
  Document hidden = fixture.doc;
  hidden.conditions.push_back(Condition{"draft", {}, false});
  EXPECT_EQ(taken(hidden), 0u);
}

// Six glyphs from text offset 1000 under styles 0-2, with negative zeros, offsets and hangs, every
// flag, runs of glyphs that share their metrics and glyphs between them that do not, and the largest
// values the packed form holds.
std::vector<shape::Glyph> glyphs_to_pack() {
  std::vector<shape::Glyph> glyphs(6);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    shape::Glyph& g = glyphs[i];
    g.text_pos = 1000 + 2 * i;
    g.text_len = i == 3 ? 0 : 2;
    g.ch = static_cast<char32_t>('a' + i);
    g.glyph_id = static_cast<std::uint32_t>(40 + i);
    g.style = static_cast<std::uint32_t>(i / 2);
    g.advance = 5.5 + static_cast<double>(i);
    g.own_run().size = i == 4 ? 14 : 12;
  }
  glyphs[1].advance = -0.0;
  glyphs[1].x_offset = 0.25;
  glyphs[2].y_offset = -0.0;
  glyphs[2].hang = 1.5;
  glyphs[3].as_space = glyphs[3].no_justify = glyphs[3].cluster_tail = glyphs[3].kashida = true;
  glyphs[4].label = glyphs[4].turned = glyphs[4].own_run().no_break = glyphs[4].rtl = true;
  glyphs[4].own_run().allow_kashidas = false;
  glyphs[4].own_run().direction = 2;
  glyphs[4].source = shape::UprightBlock{true, 1, 2, 3};
  glyphs[4].own_run().lang = shape::primary_subtag("ja");
  glyphs[5].own_run().baseline_offset = -0.0;
  glyphs[5].break_after = shape::MUST_BREAK;
  glyphs[5].own_run().leading_model = attrs::LeadingModel::akiAbove;
  // Advances met again, one of them +0 beside the -0 above, and a glyph id past 16 bits.
  glyphs[3].advance = 0.0;
  glyphs[5].advance = glyphs[0].advance;
  glyphs[1].glyph_id = 0x1ABCD;
  // The largest values the packed form holds, beside the flags that share their word.
  glyphs[0].ch = U'\U0010FFFF';
  glyphs[3].break_after = 31;
  glyphs[5].text_pos = 1000 + (std::size_t{1} << 24) - 1;
  // The longest cluster a glyph holds itself, and past it two held aside.
  glyphs[1].text_len = 254;
  glyphs[2].text_len = std::size_t{1} << 40;
  glyphs[4].text_len = 255;
  return glyphs;
}

// Packed and unpacked, glyphs come back bit for bit.
TEST(Recompose, PackedGlyphsComeBackBitForBit) {
  const std::vector<shape::Glyph> glyphs = glyphs_to_pack();
  const std::vector<std::uint32_t> styles = {7, 8, 9};
  const std::optional<detail::PackedGlyphs> packed = detail::pack_glyphs(glyphs, 1000, styles);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->offsets.size(), 2u);
  EXPECT_LT(packed->shared.size(), glyphs.size());
  EXPECT_EQ(packed->advances.size(), glyphs.size() - 1);
  // Unpacked into an empty list, and over fewer and more glyphs of another paragraph (other text,
  // style, offsets, metrics and flags): nothing of those stays.
  shape::Glyph other = glyphs[4];
  other.text_pos = 5;
  other.style = 4;
  other.x_offset = other.y_offset = other.hang = 0.5;
  other.advance = other.own_run().size = other.own_run().em_box_ratio = other.own_run().baseline_offset =
      other.own_run().space_width = -7;
  other.label = other.turned = other.kashida = other.as_space = other.no_justify = other.cluster_tail = true;
  for (const std::size_t held : {std::size_t{0}, std::size_t{2}, glyphs.size() + 3}) {
    std::vector<shape::Glyph> back(held, other);
    detail::unpack_glyphs(*packed, 1000, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, back);
    ASSERT_EQ(back.size(), glyphs.size());
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const shape::Glyph& a = glyphs[i];
      const shape::Glyph& b = back[i];
      EXPECT_EQ(b.style, a.style) << i;
      EXPECT_TRUE(a.face() == b.face() && a.text_pos == b.text_pos && a.text_len == b.text_len &&
                  a.ch == b.ch && a.glyph_id == b.glyph_id)
          << i;
      for (const auto& [x, y] : {std::pair{a.advance, b.advance},
                                 {a.x_offset, b.x_offset},
                                 {a.metrics().x_scale, b.metrics().x_scale},
                                 {a.y_offset, b.y_offset},
                                 {a.metrics().y_scale, b.metrics().y_scale},
                                 {a.metrics().size, b.metrics().size},
                                 {a.metrics().leading, b.metrics().leading},
                                 {a.metrics().ascent, b.metrics().ascent},
                                 {a.metrics().descent, b.metrics().descent},
                                 {a.metrics().cap_height, b.metrics().cap_height},
                                 {a.metrics().x_height, b.metrics().x_height},
                                 {a.metrics().em_box_ratio, b.metrics().em_box_ratio},
                                 {a.metrics().baseline_offset, b.metrics().baseline_offset},
                                 {a.metrics().space_width, b.metrics().space_width},
                                 {a.hang, b.hang}})
        EXPECT_EQ(bits(x), bits(y)) << i;
      EXPECT_TRUE(
          a.metrics().leading_model == b.metrics().leading_model &&
          a.metrics().character_alignment == b.metrics().character_alignment &&
          a.break_after == b.break_after && a.as_space == b.as_space && a.no_justify == b.no_justify &&
          a.cluster_tail == b.cluster_tail && a.metrics().no_break == b.metrics().no_break &&
          a.metrics().allow_kashidas == b.metrics().allow_kashidas && a.kashida == b.kashida &&
          a.label == b.label && a.turned == b.turned && a.metrics().direction == b.metrics().direction &&
          a.rtl == b.rtl && a.source == b.source && a.metrics().lang == b.metrics().lang)
          << i;
    }
  }
  // Any stretch of them unpacked on its own, over other glyphs, comes back as the whole list has it.
  const std::vector<std::uint32_t> renamed = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2};
  std::vector<shape::Glyph> whole;
  detail::unpack_glyphs(*packed, 1000, renamed, whole);
  for (std::size_t first = 0; first < glyphs.size(); ++first) {
    for (std::size_t last = first + 1; last <= glyphs.size(); ++last) {
      std::vector<shape::Glyph> part(3, other);
      detail::unpack_glyph_range(*packed, 1000, renamed, first, last, part, 1);
      ASSERT_EQ(part.size(), 1 + last - first);
      for (std::size_t i = first; i < last; ++i) {
        const shape::Glyph& a = whole[i];
        const shape::Glyph& b = part[1 + i - first];
        EXPECT_TRUE(a.run == b.run && a.text_pos == b.text_pos && a.text_len == b.text_len && a.style == b.style &&
                    a.glyph_id == b.glyph_id && a.rtl == b.rtl && a.source == b.source &&
                    std::bit_cast<std::uint64_t>(a.x_offset) == std::bit_cast<std::uint64_t>(b.x_offset))
            << first << " " << last << " " << i;
      }
      EXPECT_EQ(packed->text_len(first), glyphs[first].text_len) << first;
    }
  }
  // A glyph standing before the paragraph, or under a style the paragraph did not intern, is not packed.
  EXPECT_FALSE(detail::pack_glyphs(glyphs, 1001, styles));
  EXPECT_FALSE(detail::pack_glyphs(glyphs, 1000, {7, 8}));
  // Nor one whose style is renamed to none, whichever glyph's style that is (the first glyph's, or
  // one met after others).
  for (const std::vector<std::uint32_t>& unnamed : {std::vector<std::uint32_t>{detail::kNoStyle, 8, 9},
                                                      std::vector<std::uint32_t>{7, detail::kNoStyle, 9},
                                                      std::vector<std::uint32_t>{7, 8, detail::kNoStyle}})
    EXPECT_FALSE(detail::pack_glyphs(glyphs, 1000, unnamed)) << unnamed[0] << " " << unnamed[1];
  // Nor is one with a value past what its packed field holds.
  for (const auto& past : std::initializer_list<void (*)(shape::Glyph&)>{
           [](shape::Glyph& g) { g.text_pos = 1000 + (std::size_t{1} << 24); },
           [](shape::Glyph& g) { g.ch = char32_t{1} << 21; },
           [](shape::Glyph& g) { g.break_after = 32; }}) {
    std::vector<shape::Glyph> too_large = glyphs;
    past(too_large[1]);
    EXPECT_FALSE(detail::pack_glyphs(too_large, 1000, styles));
  }
  // Nor are the glyphs of a paragraph with more distinct advances than the packed form names; one
  // fewer is packed, and comes back.
  std::vector<shape::Glyph> many(65537, glyphs[0]);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].advance = static_cast<double>(i) / 4;
  EXPECT_FALSE(detail::pack_glyphs(many, 1000, styles));
  many.back().advance = many.front().advance;
  const std::optional<detail::PackedGlyphs> most = detail::pack_glyphs(many, 1000, styles);
  ASSERT_TRUE(most);
  std::vector<shape::Glyph> back;
  detail::unpack_glyphs(*most, 1000, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}, back);
  ASSERT_EQ(back.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back[i].advance), std::bit_cast<std::uint64_t>(many[i].advance)) << i;
}

// Each flag of a glyph comes back on its own, the others staying clear, whatever flags the glyphs
// unpacked over held before, and the packed glyphs are found to be the ones packed.
TEST(Recompose, PackedGlyphsKeepEachFlagOnItsOwn) {
  using Flag = bool (*)(shape::Glyph&, bool);
  const std::pair<const char*, Flag> flags[] = {
      {"as_space", [](shape::Glyph& g, bool on) {
         const bool was = g.as_space;
         g.as_space = on;
         return was;
       }},
      {"no_justify", [](shape::Glyph& g, bool on) {
         const bool was = g.no_justify;
         g.no_justify = on;
         return was;
       }},
      {"cluster_tail", [](shape::Glyph& g, bool on) {
         const bool was = g.cluster_tail;
         g.cluster_tail = on;
         return was;
       }},
      {"kashida", [](shape::Glyph& g, bool on) {
         const bool was = g.kashida;
         g.kashida = on;
         return was;
       }},
      {"label", [](shape::Glyph& g, bool on) {
         const bool was = g.label;
         g.label = on;
         return was;
       }},
      {"turned", [](shape::Glyph& g, bool on) {
         const bool was = g.turned;
         g.turned = on;
         return was;
       }},
      {"rtl", [](shape::Glyph& g, bool on) {
         const bool was = g.rtl;
         g.rtl = on;
         return was;
       }},
  };
  // Every flag of glyph `g` as set, by its place in `flags`.
  const auto flags_of = [&flags](shape::Glyph g) {
    std::vector<bool> on;
    for (const auto& [name, flag] : flags) {
      const bool was = flag(g, false);
      on.push_back(was);
      flag(g, was);
    }
    return on;
  };
  for (std::size_t f = 0; f < std::size(flags); ++f) {
    std::vector<shape::Glyph> glyphs = glyphs_to_pack();
    for (shape::Glyph& g : glyphs)
      for (const auto& [name, flag] : flags) flag(g, false);
    flags[f].second(glyphs[2], true);
    const std::optional<detail::PackedGlyphs> packed = detail::pack_glyphs(glyphs, 1000, {0, 1, 2});
    ASSERT_TRUE(packed) << flags[f].first;
    EXPECT_TRUE(detail::packed_as(*packed, 1000, glyphs, {0, 1, 2})) << flags[f].first;
    // Unpacked over glyphs that held every flag.
    std::vector<shape::Glyph> back = glyphs_to_pack();
    for (shape::Glyph& g : back)
      for (const auto& [name, flag] : flags) flag(g, true);
    detail::unpack_glyphs(*packed, 1000, {0, 1, 2}, back);
    ASSERT_EQ(back.size(), glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      EXPECT_EQ(flags_of(back[i]), flags_of(glyphs[i])) << flags[f].first << " of glyph " << i;
      EXPECT_EQ(back[i].break_after, glyphs[i].break_after) << flags[f].first << " of glyph " << i;
    }
    EXPECT_TRUE(detail::packed_as(*packed, 1000, back, {0, 1, 2})) << flags[f].first;
  }
}

// Packed glyphs are told from others by every field but the style, bit for bit, without unpacking.
TEST(Recompose, PackedGlyphsAreComparedFieldByField) {
  const std::vector<shape::Glyph> glyphs = glyphs_to_pack();
  const std::optional<detail::PackedGlyphs> packed = detail::pack_glyphs(glyphs, 1000, {0, 0, 0});
  ASSERT_TRUE(packed);
  std::vector<shape::Glyph> restyled = glyphs;
  for (shape::Glyph& g : restyled) g.style = 9;
  EXPECT_TRUE(detail::packed_as(*packed, 1000, restyled));
  EXPECT_FALSE(detail::packed_as(*packed, 999, glyphs));
  EXPECT_FALSE(detail::packed_as(*packed, 1000, std::span(glyphs).first(5)));
  using Change = void (*)(shape::Glyph&);
  const std::pair<const char*, Change> changes[] = {
      {"face",
       [](shape::Glyph& g) {
         g.own_run().face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
       }},
      {"text_pos", [](shape::Glyph& g) { ++g.text_pos; }},
      {"text_len", [](shape::Glyph& g) { ++g.text_len; }},
      {"ch", [](shape::Glyph& g) { ++g.ch; }},
      {"glyph_id", [](shape::Glyph& g) { ++g.glyph_id; }},
      {"glyph_id past 16 bits", [](shape::Glyph& g) { g.glyph_id ^= 0x10000; }},
      {"advance", [](shape::Glyph& g) { g.advance = -g.advance; }},
      {"x_offset",
       [](shape::Glyph& g) { g.x_offset = g.x_offset == 0 && !std::signbit(g.x_offset) ? -0.0 : 0.0; }},
      {"y_offset", [](shape::Glyph& g) { g.y_offset += 1; }},
      {"hang", [](shape::Glyph& g) { g.hang = -0.0; }},
      {"x_scale", [](shape::Glyph& g) { g.own_run().x_scale += 1; }},
      {"y_scale", [](shape::Glyph& g) { g.own_run().y_scale += 1; }},
      {"size", [](shape::Glyph& g) { g.own_run().size += 1; }},
      {"leading", [](shape::Glyph& g) { g.own_run().leading += 1; }},
      {"ascent", [](shape::Glyph& g) { g.own_run().ascent += 1; }},
      {"descent", [](shape::Glyph& g) { g.own_run().descent += 1; }},
      {"cap_height", [](shape::Glyph& g) { g.own_run().cap_height += 1; }},
      {"x_height", [](shape::Glyph& g) { g.own_run().x_height += 1; }},
      {"em_box_ratio", [](shape::Glyph& g) { g.own_run().em_box_ratio += 1; }},
      {"baseline_offset", [](shape::Glyph& g) { g.own_run().baseline_offset = -0.0; }},
      {"space_width", [](shape::Glyph& g) { g.own_run().space_width += 1; }},
      {"leading_model", [](shape::Glyph& g) { g.own_run().leading_model = attrs::LeadingModel::akiBelow; }},
      {"character_alignment",
       [](shape::Glyph& g) { g.own_run().character_alignment = attrs::CharacterAlignment::emCenter; }},
      {"break_after", [](shape::Glyph& g) { g.break_after ^= 1; }},
      {"as_space", [](shape::Glyph& g) { g.as_space = !g.as_space; }},
      {"no_justify", [](shape::Glyph& g) { g.no_justify = !g.no_justify; }},
      {"cluster_tail", [](shape::Glyph& g) { g.cluster_tail = !g.cluster_tail; }},
      {"no_break", [](shape::Glyph& g) { g.own_run().no_break = !g.metrics().no_break; }},
      {"allow_kashidas", [](shape::Glyph& g) { g.own_run().allow_kashidas = !g.metrics().allow_kashidas; }},
      {"kashida", [](shape::Glyph& g) { g.kashida = !g.kashida; }},
      {"label", [](shape::Glyph& g) { g.label = !g.label; }},
      {"turned", [](shape::Glyph& g) { g.turned = !g.turned; }},
      {"direction", [](shape::Glyph& g) { g.own_run().direction = 1; }},
      {"rtl", [](shape::Glyph& g) { g.rtl = !g.rtl; }},
      {"source.upright", [](shape::Glyph& g) { g.source.upright = !g.source.upright; }},
      {"source.x_offset", [](shape::Glyph& g) { g.source.x_offset += 1; }},
      {"source.width", [](shape::Glyph& g) { g.source.width += 1; }},
      {"source.size", [](shape::Glyph& g) { g.source.size += 1; }},
      {"lang", [](shape::Glyph& g) { g.own_run().lang = shape::primary_subtag("de"); }},
  };
  for (const auto& [field, change] : changes)
    for (const std::size_t at : {std::size_t{1}, std::size_t{4}}) {
      std::vector<shape::Glyph> other = glyphs;
      change(other[at]);
      EXPECT_FALSE(detail::packed_as(*packed, 1000, other)) << field << " of glyph " << at;
    }
}

// Glyphs packed before under another table's style indices (as a helper that broke the paragraph
// ahead packs them) are taken for the paragraph's entry only while they are still its glyphs, styles
// included; glyphs changed since are packed anew. Either way the entry unpacks to the glyphs.
TEST(Recompose, GlyphsPackedEarlierAreTakenOnlyWhileTheyHold) {
  const std::vector<shape::Glyph> helper = glyphs_to_pack();  // styles 0 to 2 of the helper's table
  // The helper's styles are the run's 5, 6 and 7; the entry numbers the run's 7, 5 and 6 as 0 to 2.
  const std::vector<std::uint32_t> to_run = {5, 6, 7};
  const std::vector<std::uint32_t> to_entry = {detail::kNoStyle, detail::kNoStyle, detail::kNoStyle,
                                               detail::kNoStyle, detail::kNoStyle, 1, 2, 0};
  std::vector<shape::Glyph> in_run = helper;
  for (shape::Glyph& g : in_run) g.style = to_run[g.style];
  using Change = void (*)(std::vector<shape::Glyph>&);
  const std::pair<const char*, Change> cases[] = {
      {"unchanged", [](std::vector<shape::Glyph>&) {}},
      {"an advance changed", [](std::vector<shape::Glyph>& g) { g[2].advance += 0.5; }},
      {"a hang changed", [](std::vector<shape::Glyph>& g) { g[4].hang = 2; }},
      {"a style changed", [](std::vector<shape::Glyph>& g) { g[1].style = 7; }},
      {"a glyph added", [](std::vector<shape::Glyph>& g) { g.push_back(g[0]); }},
  };
  for (const auto& [name, change] : cases) {
    std::vector<shape::Glyph> glyphs = in_run;
    change(glyphs);
    const std::optional<detail::PackedGlyphs> earlier = detail::pack_glyphs(helper, 1000, {0, 1, 2});
    ASSERT_TRUE(earlier) << name;
    auto held = std::make_shared<detail::PackedGlyphs>(*earlier);
    const detail::PackedGlyphs::Own* storage = held->glyphs.data();
    const std::optional<detail::PackedGlyphs> packed = detail::pack_glyphs(glyphs, 1000, to_entry, std::move(held), to_run);
    ASSERT_TRUE(packed) << name;
    // The entry's styles are the run's 7, 5 and 6: unpacked through them, the glyphs come back.
    std::vector<shape::Glyph> back;
    detail::unpack_glyphs(*packed, 1000, {7, 5, 6}, back);
    ASSERT_EQ(back.size(), glyphs.size()) << name;
    EXPECT_TRUE(detail::packed_as(*packed, 1000, glyphs)) << name;
    for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(back[i].style, glyphs[i].style) << name << ", glyph " << i;
    // Still the glyphs, the earlier packing is taken, its storage moved as nothing else holds it.
    EXPECT_EQ(packed->glyphs.data() == storage, std::string_view(name) == "unchanged") << name;
  }
  // Held elsewhere too, the earlier packing is copied and left as it was.
  auto shared = std::make_shared<detail::PackedGlyphs>(*detail::pack_glyphs(helper, 1000, {0, 1, 2}));
  const std::shared_ptr<detail::PackedGlyphs> other = shared;
  const std::optional<detail::PackedGlyphs> copied = detail::pack_glyphs(in_run, 1000, to_entry, shared, to_run);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied->glyphs.data(), other->glyphs.data());
  EXPECT_TRUE(detail::packed_as(*other, 1000, helper));
  ASSERT_EQ(other->shared.size(), copied->shared.size());
  for (std::size_t i = 0; i < other->shared.size(); ++i)
    EXPECT_EQ(to_entry[to_run[other->shared[i].style]], copied->shared[i].style) << i;
}

// ---- The record's blocks ----

// The paragraph record answers as a plain list of states would through edits that keep the blocks
// before and after them, move frames on and raise style counts (its states, where the lines went,
// the preparations, the placements and the in-place start check all alike), and its blocks stay few.
TEST(Recompose, ParagraphRecordsShareTheirBlocks) {
  using detail::ParagraphRecords;
  using detail::ParagraphStart;
  using Preparation = std::shared_ptr<const detail::CachedParagraph>;
  const auto state = [](std::size_t p, std::uint64_t frame, std::uint32_t styles) {
    ParagraphStart s;
    s.snapshot.cursor.paragraph = p;
    s.snapshot.cursor.frame = frame;
    s.snapshot.cursor.frame_start_paragraph = p - p % 5;
    s.snapshot.cursor.band_top = static_cast<double>(p % 11);
    // Now and then a span carried from where the frame's text began, a split region begun two
    // paragraphs back, or a limit table (which the record leaves out).
    if (p % 13 == 0) {
      SpanCarry& carry = s.snapshot.cursor.span_carry.emplace();
      carry.bottom = 40;
      carry.paragraph = p - p % 5;
    }
    if (p % 17 == 0) {
      SplitRegion& split = s.snapshot.cursor.split.emplace();
      split.count = 3;
      split.paragraph = p - std::min<std::size_t>(p, 2);
    }
    if (p % 19 == 0) set_limit(s.snapshot.cursor.span_limits, SpanKey{0, p}, 10.0);
    s.snapshot.lines = p % 7;
    s.snapshot.list_number = static_cast<std::uint32_t>(p % 3);
    s.styles = styles;
    return s;
  };
  const auto info = [](std::uint64_t frame, std::uint64_t lines, Preparation prepared) {
    detail::ParaInfo i;
    i.start_frame = frame;
    i.end_frame = frame + lines / 4;
    i.lines = lines;
    i.keep_with_next = static_cast<std::uint32_t>(lines % 3);
    i.prepared = std::move(prepared);
    return i;
  };
  // The reference per paragraph: its first frame and style count, its state's lines before, band
  // top and list number, its lines, and its preparation (each paragraph's own).
  struct Model {
    std::uint64_t frame = 0;
    std::uint32_t styles = 0;
    std::size_t before = 0;
    double band_top = 0;
    std::uint32_t list_number = 0;
    std::uint64_t lines = 0;
    Preparation prepared;
    std::size_t at = 0;  // the paragraph it was made as
  };
  const auto made = [](std::size_t p, std::uint64_t frame, std::uint32_t styles) {
    return Model{frame, styles, p % 7, static_cast<double>(p % 11), static_cast<std::uint32_t>(p % 3), 1 + p % 9,
                 std::make_shared<const detail::CachedParagraph>(), p};
  };
  std::vector<Model> model;
  ParagraphRecords::Builder first;
  for (std::size_t p = 0; p < 1000; ++p) {
    model.push_back(made(p, p / 10, static_cast<std::uint32_t>(p / 100)));
    first.add(p, state(p, p / 10, model.back().styles), info(p / 10, model.back().lines, model.back().prepared));
  }
  ParagraphRecords records = first.finish();
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = records.size();
    const std::size_t a = rng() % n;
    const std::size_t q = std::min(n, a + rng() % 40);
    const std::size_t fresh = rng() % 40;
    const std::uint64_t frames = rng() % 3;
    const std::uint32_t styles = rng() % 2 ? 0 : static_cast<std::uint32_t>(rng() % 20);
    ParagraphRecords::Builder next;
    next.take(records, 0, a, 0, 0);
    std::vector<Model> expect(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(a));
    // The new entries one by one, or as a run makes them: its own list, sealed and adopted whole.
    std::vector<detail::KeptParagraph> own;
    detail::KeptParagraph::Limitless limitless;
    for (std::size_t i = 0; i < fresh; ++i) {
      expect.push_back(made(a + i, 5000 + i, 1));
      detail::ParaInfo where = info(5000 + i, expect.back().lines, expect.back().prepared);
      if (round % 2 == 0) {
        next.add(a + i, state(a + i, 5000 + i, 1), std::move(where));
      } else {
        const ParagraphStart start = state(a + i, 5000 + i, 1);
        const detail::Snapshot& snap = start.snapshot;
        own.emplace_back(snap.cursor, detail::CursorRare::of(snap.cursor),
                         detail::KeptParagraph::Lengths{snap.lines, snap.decos, snap.tables, snap.shades},
                         snap.list_number, start.notes, start.styles);
        own.back().info = std::move(where);
        own.back().seal(a + i, limitless);
      }
    }
    if (!own.empty()) next.adopt(std::move(own));
    next.take(records, q, n, frames, styles);
    for (std::size_t i = q; i < n; ++i) {
      Model m = model[i];
      m.frame += frames;
      m.styles = std::max(m.styles, styles);
      expect.push_back(std::move(m));
    }
    records = next.finish();
    model = std::move(expect);
    ASSERT_EQ(records.size(), model.size()) << "round " << round;
  }
  for (std::size_t p = 0; p < model.size(); ++p) {
    const Model& m = model[p];
    const ParagraphStart s = records.start(p);
    ASSERT_EQ(s.snapshot.cursor.frame, m.frame) << p;
    ASSERT_EQ(s.styles, m.styles) << p;
    ASSERT_EQ(s.snapshot.cursor.paragraph, p) << p;
    const Cursor& c = s.snapshot.cursor;
    ASSERT_EQ(c.span_carry.has_value(), m.at % 13 == 0) << p;
    if (c.span_carry) {
      ASSERT_EQ(c.span_carry->paragraph, p - m.at % 5) << p;
      ASSERT_EQ(c.span_carry->bottom, 40) << p;
    }
    ASSERT_EQ(c.split.has_value(), m.at % 17 == 0) << p;
    if (c.split) {
      ASSERT_EQ(c.split->paragraph, p - std::min<std::size_t>(m.at, 2)) << p;
      ASSERT_EQ(c.split->count, 3u) << p;
    }
    ASSERT_TRUE(!c.span_limits && !c.split_limits) << p;
    const detail::ParaInfo i = records.info(p);
    ASSERT_EQ(i.start_frame, m.frame) << p;
    ASSERT_EQ(i.prepared, m.prepared) << p;
    ASSERT_EQ(records.prepared(p), m.prepared) << p;
    // Where its lines went, read from the entry's head, shifted as the entry is.
    const ParagraphRecords::Lines l = records.lines(p);
    ASSERT_EQ(l.frame, m.frame) << p;
    ASSERT_EQ(l.before, m.before) << p;
    ASSERT_EQ(l.end_frame, m.frame + m.lines / 4) << p;
    ASSERT_EQ(l.count, m.lines) << p;
    // The placement is the info without its preparation.
    const detail::ParaInfo placed = records.placement(p);
    ASSERT_EQ(placed.start_frame, i.start_frame) << p;
    ASSERT_EQ(placed.end_frame, i.end_frame) << p;
    ASSERT_EQ(placed.lines, i.lines) << p;
    ASSERT_EQ(placed.keep_with_next, i.keep_with_next) << p;
    ASSERT_EQ(placed.prepared, nullptr) << p;
    // The state's start as read in place: its own parts agree, another band or line count does not.
    const ParagraphRecords::Lengths lengths{m.before, 0, 0, 0, m.list_number};
    ASSERT_TRUE(records.may_start_as(p, s.snapshot.cursor, lengths)) << p;
    Cursor lower = s.snapshot.cursor;
    lower.band_top = m.band_top + 1;
    ASSERT_FALSE(records.may_start_as(p, lower, lengths)) << p;
    ParagraphRecords::Lengths more = lengths;
    ++more.lines;
    ASSERT_FALSE(records.may_start_as(p, s.snapshot.cursor, more)) << p;
    more = lengths;
    ++more.list_number;
    ASSERT_FALSE(records.may_start_as(p, s.snapshot.cursor, more)) << p;
  }
  EXPECT_LE(records.blocks(), 2 * records.size() / ParagraphRecords::kSmall + 1);
}

// A span carried through the rest of its frame is held once by the run's entries while it stays the
// same, and sealed once: every entry that held it shares one copy without its limit table, which
// reads back at each entry as counted from that entry's paragraph. A span that changes gets its own.
TEST(Recompose, EntriesShareASpanCarriedOnAndItsSealedCopy) {
  Document doc;
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 300, 400})})));
  add_story(doc, test::story_of(1, "a\nb\nc\nd\ne\nf", {10}));
  const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
  const ComposeOptions options;
  detail::Run run(doc, *doc.story(StoryId{1}), specs, options, plain_fonts());
  const auto carry_from = [&](std::uint64_t paragraph) {
    SpanCarry& carry = run.cursor.span_carry.emplace();
    carry.bottom = 40;
    carry.paragraph = paragraph;
    set_limit(run.cursor.span_limits, SpanKey{0, paragraph}, 10.0);
  };
  // Paragraph 0 holds no rare parts; 1 to 3 the span carried from 1; 4 and 5 one carried from 4.
  for (std::size_t p = 0; p < 6; ++p) {
    if (p == 1) carry_from(1);
    if (p == 4) carry_from(4);
    run.cursor.paragraph = p;
    run.take_snapshot(p);
  }
  ASSERT_EQ(run.starts.size(), 6u);
  EXPECT_EQ(run.starts[0].rare, nullptr);
  ASSERT_NE(run.starts[1].rare, nullptr);
  for (const std::size_t p : {2, 3}) EXPECT_EQ(run.starts[p].rare, run.starts[1].rare) << p;
  EXPECT_NE(run.starts[4].rare, run.starts[1].rare);
  EXPECT_EQ(run.starts[5].rare, run.starts[4].rare);
  // Sealed in order as the run's record takes them: one copy per span, its limit table left out.
  std::vector<detail::KeptParagraph> own = run.starts;
  detail::KeptParagraph::Limitless limitless;
  for (std::size_t p = 0; p < own.size(); ++p) own[p].seal(p, limitless);
  for (const std::size_t p : {1, 4}) {
    ASSERT_NE(own[p].rare, nullptr) << p;
    EXPECT_NE(own[p].rare, run.starts[p].rare) << p;
    EXPECT_TRUE(own[p].rare->span_carry && !own[p].rare->span_limits) << p;
  }
  for (const std::size_t p : {2, 3}) EXPECT_EQ(own[p].rare, own[1].rare) << p;
  EXPECT_NE(own[4].rare, own[1].rare);
  EXPECT_EQ(own[5].rare, own[4].rare);
  detail::ParagraphRecords::Builder builder;
  builder.adopt(std::move(own));
  const detail::ParagraphRecords records = builder.finish();
  for (std::size_t p = 0; p < 6; ++p) {
    const Cursor c = records.start(p).snapshot.cursor;
    ASSERT_EQ(c.span_carry.has_value(), p > 0) << p;
    if (c.span_carry) {
      EXPECT_EQ(c.span_carry->paragraph, p < 4 ? 1u : 4u) << p;
    }
    EXPECT_FALSE(c.span_limits) << p;
  }
}

// The paragraph ranges read as a plain list would through edits that keep the stretches before and
// after them, those after shifted, and a list made after an edit shares the earlier one's entries
// (the same objects) on both sides of it.
TEST(Recompose, ParagraphRangesShareTheirSlices) {
  using detail::ParagraphRanges;
  std::vector<TextRange> model;
  for (std::size_t p = 0; p < 2000; ++p) model.push_back({10 * p, 10 * p + 9});
  ParagraphRanges ranges(model);
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = ranges.size();
    const std::size_t a = rng() % n;
    const std::size_t q = std::min(n, a + rng() % 40);
    const std::size_t fresh = rng() % 40;
    // Modulo 2^64, as an edit that took text out shifts what follows.
    const std::uint64_t bytes = static_cast<std::uint64_t>(static_cast<std::int64_t>(rng() % 200) - 100);
    ParagraphRanges::Builder next;
    next.take(ranges, 0, a, {});
    std::vector<TextRange> expect(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(a));
    for (std::size_t i = 0; i < fresh; ++i) {
      next.add({7 * i, 7 * i + 3});
      expect.push_back({7 * i, 7 * i + 3});
    }
    next.take(ranges, q, n, {bytes});
    for (std::size_t i = q; i < n; ++i)
      expect.push_back({static_cast<std::size_t>(model[i].start + bytes), static_cast<std::size_t>(model[i].end + bytes)});
    const ParagraphRanges made = next.finish();
    ASSERT_EQ(made.size(), expect.size()) << "round " << round;
    for (std::size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(made[i], expect[i]) << "round " << round << ", paragraph " << i;
    // The stretches kept are the earlier list's entries, not copies, but for at most two short
    // slices at each end of the edit.
    std::size_t shared_before = 0, shared_after = 0;
    for (std::size_t i = 0; i < a; ++i) shared_before += &made.held(i).entry == &ranges.held(i).entry;
    for (std::size_t i = q; i < n; ++i) shared_after += &made.held(i - q + a + fresh).entry == &ranges.held(i).entry;
    EXPECT_GE(shared_before + 2 * ParagraphRanges::kSmall, a) << "round " << round;
    EXPECT_GE(shared_after + 2 * ParagraphRanges::kSmall, n - q) << "round " << round;
    ranges = made;
    model = std::move(expect);
  }
  EXPECT_LE(ranges.slices(), 2 * ranges.size() / ParagraphRanges::kSmall + 1);
}

// The end of a run of frames taken alike, found eight entries at a time, is where a walk entry by
// entry ends it: from every frame, within every limit, over seeded lists of the three kinds of
// entry in long and short runs.
TEST(TakenFrames, RunEndsAreThoseOfAWalkEntryByEntry) {
  std::mt19937 rng(181);
  for (int list = 0; list < 60; ++list) {
    std::vector<std::uint8_t> taken;
    const std::size_t length = rng() % 70;
    while (taken.size() < length) taken.insert(taken.end(), 1 + rng() % (list % 2 ? 20 : 3), rng() % 3);
    taken.resize(length);
    for (std::size_t f = 0; f <= length + 1; ++f)
      for (std::size_t to = 0; to <= length + 1; ++to) {
        std::size_t walked = f;
        while (walked < std::min(to, taken.size()) && taken[walked] == taken[f]) ++walked;
        ASSERT_EQ(detail::taken_run_end(taken, f, to), walked) << list << " " << f << " " << to;
      }
  }
}

// The frames a run shares for its tables, held as ranges, are the frames added, less those a rewind
// drops: frames added one by one and in runs join where they meet, and the count stays the frames'.
TEST(TakenFrames, SharedFramesHeldAsRangesAreTheFramesAdded) {
  detail::FrameRanges ranges;
  std::set<std::size_t> frames;
  const auto add = [&](std::size_t from, std::size_t to) {
    ranges.push(from, to);
    for (std::size_t f = from; f < to; ++f) frames.insert(f);
  };
  const auto same = [&](const char* step) {
    EXPECT_EQ(ranges.size(), frames.size()) << step;
    for (std::size_t f = 0; f < 40; ++f) EXPECT_EQ(ranges.contains(f), frames.count(f) == 1) << step << " " << f;
  };
  add(3, 4);
  add(4, 9);
  add(11, 12);
  add(12, 20);
  add(25, 25);
  same("added");
  EXPECT_EQ(ranges.ranges().size(), 2u);
  ranges.drop_from(15);
  std::erase_if(frames, [](std::size_t f) { return f >= 15; });
  same("dropped inside a range");
  ranges.drop_from(11);
  std::erase_if(frames, [](std::size_t f) { return f >= 11; });
  same("dropped at a range's start");
  add(30, 33);
  same("added after a rewind");
  ranges.drop_from(0);
  frames.clear();
  same("dropped whole");
  EXPECT_TRUE(ranges.empty());
}

}  // namespace
}  // namespace qv::compose
