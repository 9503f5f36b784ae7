// Composing a story again after an edit from where the edit begins (recompose_with_db) gives what
// composing it whole gives, and does only the work the edit asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "doc/markers.hpp"
#include "doc/story.hpp"
#include "doc_fixtures.hpp"

namespace qv::compose {
namespace {

using test::add_story;
using test::frame_item;
using test::plain_fonts;
using test::spread_of;
using test::wrap_item;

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
    for (std::size_t i = 0; i < n; ++i) out += (i ? " " : "") + kWords[below(kWords.size())];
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
    for (std::uint64_t page = 0; page < 2; ++page) {
      std::vector<Item> items;
      for (std::uint64_t k = 0; k < 2; ++k) {
        const std::uint64_t id = 10 + 2 * page + k;
        items.push_back(frame_item(id, 1, {40, 40 + 300.0 * k, 320, 200 + 300.0 * k}, options));
        frames.push_back(id);
      }
      if (kind_.wraps) items.push_back(wrap_item(90 + page, {150, 60, 260, 120}));
      doc.spreads.push_back(share(spread_of(1, std::move(items), page + 1)));
    }
    Story story = test::story_of(1, "", frames);
    story.insert(0, paragraphs(8 + below(10)));
    for (std::size_t p = 0; p < story.paras.size(); ++p) restyle(story.paras[p]);
    add_story(doc, std::move(story));
    return doc;
  }

  std::string paragraphs(std::size_t n) {
    std::string out;
    for (std::size_t p = 0; p < n; ++p) out += (p ? "\n" : "") + words(2 + below(10));
    return out;
  }

  // A paragraph format as the kind allows.
  void restyle(ParaFormat& f) {
    f = ParaFormat{};
    if (chance(0.3)) f.para.edit().space_before = static_cast<double>(below(12));
    if (chance(0.2)) f.chars.edit().size = 8.0 + static_cast<double>(below(10));
    if (chance(0.15)) f.para.edit().align = attrs::Align::leftJustified;
    if (chance(0.05)) f.para.edit().start_paragraph = attrs::StartParagraph::nextFrame;
    if (kind_.keeps && chance(0.3)) {
      f.para.edit().keep_with_next = 1;
      f.para.edit().keep_lines_together = true;
    }
    if (kind_.drop_caps && chance(0.2)) {
      f.para.edit().drop_cap_lines = 2;
      f.para.edit().drop_cap_chars = 1;
    }
    if (kind_.lists && chance(0.4)) {
      f.para.edit().list_type = attrs::ListType::numbers;
      f.para.edit().list_name = "steps";
    }
    if (kind_.spans && chance(0.1))
      f.para.edit().span_columns = chance(0.5) ? attrs::SpanColumns::span(2) : attrs::SpanColumns::split(2);
  }

  // A place in the text: anywhere, or next to where a frame's text begins.
  std::size_t place(const Story& story, const ComposedStory& composed) {
    if (chance(0.5) && !composed.frames.empty()) {
      const FrameText& f = composed.frames[below(composed.frames.size())];
      const std::size_t at = static_cast<std::size_t>(f.start) + below(6);
      return std::min(at >= 3 ? at - 3 : at, story.text.size());
    }
    return below(story.text.size() + 1);
  }

  // One random edit of the story.
  void edit(Story& story, const ComposedStory& composed) {
    const std::size_t at = place(story, composed);
    switch (below(10)) {
      case 0:
      case 1: story.insert(at, words(1 + below(2)) + " "); break;  // typing
      case 2: story.delete_(at, at + 1 + below(chance(0.3) ? 120 : 8)); break;  // deleting
      case 3: story.insert(at, "\n" + words(3 + below(20))); break;  // pasting a paragraph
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
        if (kind_.notes) story.insert_note(at, words(3), ParaFormat{});
        else story.insert(at, words(1));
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
    {"footnotes", true},
    {"anchored objects", false, true},
    {"text wrap", false, false, true},
    {"two columns", false, false, false, true},
    {"spans and splits", false, false, false, true, true},
    {"named lists", false, false, false, false, false, true},
    {"drop caps", false, false, false, false, false, false, true},
    {"keeps", false, false, false, false, false, false, false, true},
    {"everything", true, true, true, true, true, true, true, true},
};

// 20 stories, 500 random edits each: after every edit the composition resumed from the one before
// equals the story composed whole.
TEST(Recompose, RandomEditsGiveTheWholeComposition) {
  std::size_t settled = 0, resumed = 0, edits = 0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const StoryKind& kind = kKinds[(seed - 1) % kKinds.size()];
    Edits random(seed, kind);
    Document doc = random.document();
    const std::vector<FrameSpec> specs = frame_specs(doc, StoryId{1});
    ComposeOptions options;
    options.shape_ahead = false;  // a few short paragraphs: nothing to hand to helpers
    Story before = *doc.story(StoryId{1});
    ComposedStory composed = compose_with_db(doc, before, specs, options, plain_fonts());
    bool failed = false;
    for (int step = 0; step < 500 && !failed; ++step) {
      Story after = before;
      random.edit(after, composed);
      const ComposedStory whole = compose_with_db(doc, after, specs, options, plain_fonts());
      ComposedStory again = recompose_with_db(doc, after, specs, options, plain_fonts(), before, composed);
      if (!(again == whole)) {
        std::string what;
        if (again.overset != whole.overset) what += " overset";
        if (again.run_styles != whole.run_styles) {
          what += " styles " + std::to_string(again.run_styles.size()) + "/" + std::to_string(whole.run_styles.size()) + "/" + std::to_string(composed.run_styles.size());
          for (std::size_t i = 0; i < again.run_styles.size() && i < whole.run_styles.size(); ++i) if (!(again.run_styles[i] == whole.run_styles[i])) { what += " first at " + std::to_string(i); break; }
        }
        for (std::size_t f = 0; f < whole.frames.size() && f < again.frames.size(); ++f) {
          const FrameText& a = again.frames[f];
          const FrameText& b = whole.frames[f];
          if (a.lines.size() != b.lines.size()) what += " frame " + std::to_string(f) + " lines " + std::to_string(a.lines.size()) + "/" + std::to_string(b.lines.size());
          for (std::size_t i = 0; i < a.lines.size() && i < b.lines.size(); ++i)
            if (!(a.lines[i] == b.lines[i])) { what += " frame " + std::to_string(f) + " line " + std::to_string(i) + " para " + std::to_string(a.lines[i].paragraph) + "/" + std::to_string(b.lines[i].paragraph) + " start " + std::to_string(a.lines[i].start) + "/" + std::to_string(b.lines[i].start) + " base " + std::to_string(a.lines[i].baseline) + "/" + std::to_string(b.lines[i].baseline); break; }
          if (!(a.decos == b.decos)) what += " decos " + std::to_string(f);
          if (!(a.objects == b.objects)) what += " objects " + std::to_string(f);
          if (a.start != b.start || a.end != b.end || a.depth != b.depth) what += " range " + std::to_string(f);
        }
        const CompositionWork w = composition_work(again);
        what += " resumed " + std::to_string(w.resumed_at.value_or(9999)) + " settled " + std::to_string(w.settled_at.value_or(9999));
        ADD_FAILURE() << kind.name << ": seed " << seed << ", edit " << step << " differs from the whole composition:" << what;
        failed = true;
      }
      const CompositionWork work = composition_work(again);
      resumed += work.resumed_at.has_value() ? 1 : 0;
      settled += work.settled_at.has_value() ? 1 : 0;
      ++edits;
      before = std::move(after);
      composed = std::move(again);
    }
  }
  // Most edits resume, and most of those settle before the story's end.
  EXPECT_GT(resumed, edits / 2);
  EXPECT_GT(settled, edits / 5);
}

// One word typed in the middle of a long story sets its paragraph again, and the layout settles at
// the next one; through the cache the same.
TEST(Recompose, AKeystrokeSetsOneParagraph) {
  Document doc;
  std::vector<std::uint64_t> frames;
  for (std::uint64_t page = 0; page < 20; ++page) {
    doc.spreads.push_back(share(spread_of(1, {frame_item(10 + page, 1, {40, 40, 560, 760})}, page + 1)));
    frames.push_back(10 + page);
  }
  std::string text;
  for (int p = 0; p < 300; ++p) text += (p ? "\n" : "") + std::string("lorem ipsum dolor sit amet consectetur ") + std::to_string(p);
  add_story(doc, test::story_of(1, text, frames));
  cache::Cache cache(plain_fonts());
  const ComposedRef first = cache.get(doc, StoryId{1});
  EXPECT_EQ(composition_work(*first).paragraphs_set, 300u);

  Story& story = *doc.story_mut(StoryId{1});
  const std::size_t p = 150;
  story.insert(story.para_ranges()[p].start + 3, "x");
  const ComposedRef again = cache.get(doc, StoryId{1});
  const CompositionWork work = composition_work(*again);
  EXPECT_EQ(work.resumed_at, p);
  EXPECT_EQ(work.settled_at, p + 1);
  EXPECT_EQ(work.paragraphs_set, 1u);
  EXPECT_TRUE(*again == compose_with_db(doc, *doc.story(StoryId{1}), frame_specs(doc, StoryId{1}), {}, plain_fonts()));
  // The lines after the edit share their glyphs with the earlier composition.
  const auto last_line = [](const ComposedStory& c) -> const Line& {
    for (auto f = c.frames.rbegin(); f != c.frames.rend(); ++f)
      if (!f->lines.empty()) return f->lines.back();
    return c.frames.front().lines.front();
  };
  const Line& kept = last_line(*again);
  EXPECT_TRUE(kept.glyphs.shares(last_line(*first).glyphs));
  EXPECT_EQ(kept.start, last_line(*first).start + 1);
}

}  // namespace
}  // namespace qv::compose
