// Bold and italic by style linking ("type.bold", "type.italic") over families made of real font
// files, with fonttools' weights and italic bits as the oracle; the point-size steps and placeholder
// text; change case against the Unicode data and python3's mappings; swapping text fill and stroke;
// and seeded runs of all of them with undo and redo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/tests/font_fixtures.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using fonts::testing::read_file;
using test::js;

std::string style_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

void style_select(Session& s, std::uint64_t anchor, std::uint64_t focus, std::optional<CellAddr> cell = std::nullopt,
                  StoryId story = StoryId{1}) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{story, anchor, focus, ItemId{10}, cell};
}

const Story& style_story(const Session& s, StoryId id = StoryId{1}, std::optional<CellAddr> cell = std::nullopt) {
  return *s.active_doc()->document->text_story(id, cell);
}

// The runs of a text as "text:family/style" (the run's own values; "-" where it has none).
std::string style_fonts(const Story& story) {
  std::string out;
  for (const RunSpan& r : story.runs()) {
    const auto& family = r.format->over->font_family;
    const auto& style = r.format->over->font_style;
    out += story.text.substr(r.start, r.end - r.start) + ":" + family.value_or("-") + "/" + style.value_or("-") + " ";
  }
  return out;
}

// A copy of an sfnt file with the OS/2 table's weight class set to `weight`.
std::vector<std::uint8_t> with_weight_class(std::vector<std::uint8_t> bytes, std::uint16_t weight) {
  const std::size_t tables = (std::size_t(bytes[4]) << 8) | bytes[5];
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (std::string_view(reinterpret_cast<const char*>(&bytes[record]), 4) == "OS/2") {
      fonts::testing::put_u16(bytes, fonts::testing::get_u32(bytes, record + 8) + 4, weight);
    }
  }
  return bytes;
}

fonts::FaceRef style_face(const std::vector<std::uint8_t>& bytes, std::string family, std::string style) {
  auto face = fonts::FontFace::load_named(fonts::FontBytes::from_vector(bytes), 0, std::move(family), std::move(style),
                                          {fonts::SourceKind::Added, {}});
  EXPECT_TRUE(face) << "a font file is missing: run scripts/setup";
  return face ? *face : fonts::FontFace::empty("", "");
}

// Families made from real files under names of our choosing (weights from the files): "Four" has
// Regular, Italic, Bold and Bold Italic; "Two" Regular and Semibold (600); "Weights" 400, 600, 650
// and 700; "Narrow" plain and condensed Regular and Bold; "Mono" only Regular.
const fonts::FontDb& linking_fonts() {
  static const fonts::FontDb& db = *[] {
    auto* made = new fonts::FontDb(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
    const std::string dv = fonts::testing::kDejaVu;
    const std::string ss = std::string(QV_NPM_FONTS_DIR) + "/source-sans/TTF/";
    const auto book = read_file(dv + "DejaVuSans.ttf");
    const auto bold = read_file(dv + "DejaVuSans-Bold.ttf");
    const auto semibold = read_file(ss + "SourceSans3-Semibold.ttf");
    made->add_faces(std::vector<fonts::FaceRef>{
        style_face(book, "Four", "Regular"),
        style_face(read_file(dv + "DejaVuSans-Oblique.ttf"), "Four", "Italic"),
        style_face(bold, "Four", "Bold"),
        style_face(read_file(dv + "DejaVuSans-BoldOblique.ttf"), "Four", "Bold Italic"),
        style_face(book, "Two", "Regular"),
        style_face(semibold, "Two", "Semibold"),
        style_face(book, "Weights", "Regular"),
        style_face(semibold, "Weights", "W600"),
        style_face(with_weight_class(book, 650), "Weights", "W650"),
        style_face(bold, "Weights", "Bold"),
        style_face(book, "Narrow", "Regular"),
        style_face(bold, "Narrow", "Bold"),
        style_face(read_file(dv + "DejaVuSansCondensed.ttf"), "Narrow", "Condensed"),
        style_face(read_file(dv + "DejaVuSansCondensed-Bold.ttf"), "Narrow", "Condensed Bold"),
        style_face(read_file(dv + "DejaVuSansMono.ttf"), "Mono", "Regular"),
    });
    return made;
  }();
  return db;
}

// The text session composing with `fonts`, story 1 set to `text` in one run of `family` and `style`.
std::unique_ptr<Session> linking_session(const fonts::FontDb& fonts, std::string_view text, std::string_view family,
                                         std::string_view style) {
  auto s = test::text_session();
  s->cache = std::make_shared<compose::cache::Cache>(fonts);
  test::change_document(*s, [&](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, text));
    doc.story_mut(StoryId{1})->format_chars(0, text.size(), [&](CharFormat& f) {
      f.over.edit().font_family = std::string(family);
      f.over.edit().font_style = std::string(style);
    });
  });
  return s;
}

TEST(TypeBold, LinkedStylesOverARange) {
  struct Case {
    const char* family;
    const char* style;
    const char* command;
    const char* params;
    const char* result;
    const char* style_after;
  };
  const Case cases[] = {
      {"Four", "Regular", "type.bold", "{}", R"({"changed":1,"on":true})", "Bold"},
      {"Four", "Italic", "type.bold", "{}", R"({"changed":1,"on":true})", "Bold Italic"},
      {"Four", "Bold Italic", "type.bold", "{}", R"({"changed":1,"on":false})", "Italic"},
      {"Four", "Regular", "type.italic", "{}", R"({"changed":1,"on":true})", "Italic"},
      {"Four", "Bold", "type.italic", R"({"on": true})", R"({"changed":1,"on":true})", "Bold Italic"},
      {"Four", "Bold Italic", "type.italic", "{}", R"({"changed":1,"on":false})", "Bold"},
      {"Four", "Bold", "type.bold", R"({"on": true})", "invalid parameters for `type.bold`: nothing to change", "Bold"},
      {"Four", "Bold", "type.bold", R"({"on": "yes"})", R"({"changed":1,"on":false})", "Regular"},
      {"Two", "Regular", "type.bold", "{}", R"({"changed":1,"on":true})", "Semibold"},
      {"Two", "Semibold", "type.italic", "{}", "invalid parameters for `type.italic`: nothing to change", "Semibold"},
      // Weight 600 toggles bold on (below 650) and moves to the nearest of 600 or more to 700.
      {"Weights", "W600", "type.bold", "{}", R"({"changed":1,"on":true})", "Bold"},
      {"Weights", "W650", "type.bold", "{}", R"({"changed":1,"on":false})", "Regular"},
      {"Weights", "Regular", "type.bold", R"({"on": false})", "invalid parameters for `type.bold`: nothing to change",
       "Regular"},
      {"Narrow", "Condensed", "type.bold", "{}", R"({"changed":1,"on":true})", "Condensed Bold"},
      {"Narrow", "Condensed Bold", "type.bold", "{}", R"({"changed":1,"on":false})", "Condensed"},
      {"Narrow", "Regular", "type.bold", "{}", R"({"changed":1,"on":true})", "Bold"},
      {"Nowhere", "Regular", "type.bold", "{}", "invalid parameters for `type.bold`: nothing to change", "Regular"},
  };
  for (const Case& c : cases) {
    auto s = linking_session(linking_fonts(), "Hello world", c.family, c.style);
    style_select(*s, 0, 11);
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(style_run(*s, c.command, c.params), c.result) << c.family << " " << c.style << " " << c.command;
    EXPECT_EQ(style_story(*s).format_at(0).over->font_style, std::optional<std::string>(c.style_after))
        << c.family << " " << c.style << " " << c.command;
    if (std::string_view(c.result).starts_with("invalid")) {
      EXPECT_EQ(s->active_doc()->document, before);
    }
  }
}

// Each run links from its own family; the state is decided once, at the selection's start.
TEST(TypeBold, MixedRunsAndTheCaret) {
  auto s = linking_session(linking_fonts(), "Hello world wide", "Four", "Regular");
  test::change_document(*s, [](Document& doc) {
    doc.story_mut(StoryId{1})->format_chars(5, 11, [](CharFormat& f) { f.over.edit().font_family = std::string("Mono"); });
    doc.story_mut(StoryId{1})->format_chars(11, 16, [](CharFormat& f) { f.over.edit().font_style = std::string("Bold"); });
  });
  style_select(*s, 0, 16);
  EXPECT_EQ(style_run(*s, "type.bold", "{}"), R"({"changed":1,"on":true})");
  EXPECT_EQ(style_fonts(style_story(*s)), "Hello:Four/Bold  world:Mono/Regular  wide:Four/Bold ");
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Bold");

  // A caret: the pending typing format, not the document, then the typed text.
  style_select(*s, 2, 2);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(style_run(*s, "type.italic", "{}"), R"({"fontStyle":"Bold Italic","on":true})");
  EXPECT_EQ(s->active_doc()->document, before);
  ASSERT_EQ(style_run(*s, "text.insert", R"({"text": "x"})"), R"({"pos":3})");
  EXPECT_EQ(style_story(*s).format_at(2).over->font_style, std::optional<std::string>("Bold Italic"));
  style_select(*s, 7, 7);
  EXPECT_EQ(style_run(*s, "type.bold", "{}"), "invalid parameters for `type.bold`: Mono has no style for that");

  // An empty story through its frame: its run takes the style.
  test::change_document(*s, [](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{3}, ""));
    doc.story_mut(StoryId{3})->chars.front().over.edit().font_family = std::string("Two");
  });
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  d.selection.items = {ItemId{30}};
  EXPECT_EQ(style_run(*s, "type.bold", "{}"), R"({"fontStyle":"Semibold","on":true})");
  EXPECT_EQ(style_story(*s, StoryId{3}).chars.front().over->font_style, std::optional<std::string>("Semibold"));
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(style_run(*s, "type.bold", "{}"), "command `type.bold` is not available right now: select text or a text frame");
}

// The font files of Debian's DejaVu, Liberation and Noto and Source Sans 3's nine weights: for every
// face and each request, "type.bold" or "type.italic" finds the style that the linking rule gives over
// the weights and italic bits fonttools reads from the files.
TEST(TypeBold, FonttoolsOracle) {
  std::vector<std::string> files;
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation2/"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  }
  for (const char* name : {"NotoSans-Regular", "NotoSans-Bold", "NotoSans-Italic", "NotoSans-BoldItalic", "NotoSerif-Regular",
                           "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"}) {
    files.push_back(fonts::testing::kNoto + name + ".ttf");
  }
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_NPM_FONTS_DIR) + "/source-sans/TTF")) {
    files.push_back(entry.path().string());
  }
  std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\nfor p in sys.argv[1:]:\n"
      "  f = TTFont(p)\n  o = f['OS/2']\n"
      "  it = (o.fsSelection & 0x201) != 0 or (f['head'].macStyle & 2) != 0\n"
      "  print(p, o.usWeightClass, int(it))\n";
  std::string command = "/usr/bin/python3 -c \"" + script + "\"";
  for (const std::string& f : files) command += " '" + f + "'";
  std::map<std::string, fonts::Traits> oracle;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
      std::istringstream in(line);
      std::string path;
      float weight = 0;
      int italic = 0;
      in >> path >> weight >> italic;
      oracle[path] = fonts::Traits{weight, italic != 0};
    }
    ASSERT_EQ(::pclose(p), 0) << "python3-fonttools is missing: run scripts/setup";
  }
  ASSERT_EQ(oracle.size(), files.size());

  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  // (family, style) of each file as the database names it, with the oracle's traits.
  std::map<std::string, std::vector<fonts::StyleInfo>> families;
  for (const std::string& f : files) {
    auto faces = fonts::load_faces(fonts::FontBytes::from_vector(read_file(f)), {fonts::SourceKind::Installed, f});
    ASSERT_TRUE(faces && faces->size() == 1) << f;
    db.add_faces(*faces);
    const fonts::FaceRef& face = faces->front();
    families[face->family()].push_back({oracle[f].italic, oracle[f].weight, face->style()});
  }
  const auto widths = [](std::string style) {
    for (char& c : style) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int n = 0;
    for (const char* w : {"condensed", "compressed", "narrow", "extended", "expanded", "wide"}) {
      n += style.find(w) != std::string::npos;
    }
    return n;
  };
  // The rule over the oracle's traits, the candidates in the database's order.
  const auto expected = [&](const std::string& family, const fonts::StyleInfo& now, bool bold, bool on) {
    const fonts::ScopedFonts view = db.scoped(0);
    const bool italic = bold ? now.italic : on;
    const float weight = bold ? (on ? 700.0f : 400.0f) : now.weight;
    std::optional<fonts::StyleInfo> best;
    for (const fonts::StyleInfo& listed : view.style_traits(family)) {
      const auto it = std::find_if(families[family].begin(), families[family].end(),
                                   [&](const fonts::StyleInfo& c) { return c.style == listed.style; });
      const fonts::StyleInfo& c = *it;
      if (c.italic != italic || (bold && on && c.weight < 600) || (bold && !on && c.weight >= 600)) continue;
      const auto distance = [&](const fonts::StyleInfo& x) { return std::abs(x.weight - weight); };
      if (!best || distance(c) < distance(*best) ||
          (distance(c) == distance(*best) &&
           ((widths(c.style) == widths(now.style)) > (widths(best->style) == widths(now.style)) ||
            ((widths(c.style) == widths(now.style)) == (widths(best->style) == widths(now.style)) &&
             c.style.size() < best->style.size())))) {
        best = c;
      }
    }
    return best ? best->style : now.style;  // no candidate: the run stays as it is
  };
  std::size_t checked = 0;
  for (const auto& [family, styles] : families) {
    for (const fonts::StyleInfo& now : styles) {
      EXPECT_EQ(db.scoped(0).traits_of(family, now.style), (fonts::Traits{now.weight, now.italic})) << family << " " << now.style;
      for (const bool bold : {true, false}) {
        for (const bool on : {true, false}) {
          auto s = linking_session(db, "Text", family, now.style);
          style_select(*s, 0, 4);
          (void)s->execute(bold ? "type.bold" : "type.italic", js(on ? R"({"on": true})" : R"({"on": false})"));
          EXPECT_EQ(style_story(*s).format_at(0).over->font_style, std::optional(expected(family, now, bold, on)))
              << family << " " << now.style << (bold ? " bold " : " italic ") << on;
          ++checked;
        }
      }
    }
  }
  EXPECT_GE(checked, 4u * 40);
}

// ---- Point-size steps ----

TEST(TypeSize, StepsAndLimits) {
  struct Case {
    double size;
    const char* command;
    double want;
  };
  const Case cases[] = {{12, "type.sizeUp", 14}, {1, "type.sizeDown", 0.1}, {1295, "type.sizeUp", 1296},
                        {1296, "type.sizeUp", 1296}, {0.1, "type.sizeDown", 0.1}, {7.5, "type.sizeDown", 5.5}};
  for (const Case& c : cases) {
    auto s = test::text_session();
    test::change_document(*s, [&](Document& doc) { doc.story_mut(StoryId{1})->paras[0].chars.edit().size = c.size; });
    style_select(*s, 6, 11);
    ASSERT_EQ(style_run(*s, c.command, "{}"), "null") << c.size;
    EXPECT_EQ(style_story(*s).format_at(6).over->size, std::optional(c.want)) << c.size << " " << c.command;
    EXPECT_EQ(style_story(*s).format_at(0).over->size, std::nullopt);
  }
  // Every selected character takes the one size read at the start.
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) {
    doc.story_mut(StoryId{1})->format_chars(6, 11, [](CharFormat& f) { f.over.edit().size = 30; });
  });
  style_select(*s, 0, 11);
  ASSERT_EQ(style_run(*s, "type.sizeUp", "{}"), "null");
  EXPECT_EQ(style_story(*s).chars.size(), 1u);
  EXPECT_EQ(style_story(*s).format_at(8).over->size, std::optional(14.0));
  // A caret: only the pending format, 2 points over the size at the caret.
  style_select(*s, 3, 3);
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(style_run(*s, "type.sizeDown", "{}"), "null");
  EXPECT_EQ(s->active_doc()->document, before);
  ASSERT_TRUE(s->typing_format);
  EXPECT_EQ(s->typing_format->attrs->size, std::optional(12.0));
}

// ---- Placeholder text ----

std::string placeholder_cycle(std::size_t sentences) {
  std::string out;
  for (std::size_t i = 0; i < sentences; ++i) {
    if (i) out += ' ';
    out += cmd::text::kPlaceholderSentences[i % 8];
  }
  return out;
}

// A session whose story 1 is empty in frame 10 of `rect`, beside graphic frame 40 and the empty
// rectangle 41; frame 10 selected.
std::unique_ptr<Session> placeholder_session(Rect rect) {
  auto s = test::text_session();
  test::change_document(*s, [&](Document& doc) {
    Spread spread = *doc.spreads[0];
    for (Shared<Item>& item : spread.items) {
      if (item->id == ItemId{10}) item = share(compose::test::frame_item(10, 1, rect));
    }
    doc.spreads[0] = share(std::move(spread));
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, ""));
  });
  s->active_doc()->selection.items = {ItemId{10}};
  return s;
}

std::optional<std::uint64_t> placeholder_overset(Session& s, std::string_view text) {
  Document doc = *s.active_doc()->document;
  EXPECT_TRUE(doc.set_story_text(StoryId{1}, text));
  const compose::ComposedStory c = compose::compose_with_db(doc, *doc.story(StoryId{1}),
                                                            compose::frame_specs(doc, StoryId{1}), {}, s.fonts());
  return c.overset;
}

TEST(TypeFillWithPlaceholder, CutAtTheLastFittingPeriod) {
  // About three sentences (12 pt half-em glyphs: 6 pt a character, 14.4 pt lines).
  for (const double height : {60.0, 75.0, 90.0}) {
    auto s = placeholder_session({100, 100, 400, 100 + height});
    ASSERT_EQ(style_run(*s, "type.fillWithPlaceholder", "{}"), "null") << height;
    const std::string got = style_story(*s).text;
    EXPECT_TRUE(placeholder_cycle(8).starts_with(got)) << got;
    EXPECT_TRUE(got.ends_with(".")) << got;
    EXPECT_FALSE(placeholder_overset(*s, got)) << got;
    // The next sentence would not have fitted.
    const std::size_t sentences = static_cast<std::size_t>(std::count(got.begin(), got.end(), '.'));
    EXPECT_TRUE(placeholder_overset(*s, placeholder_cycle(sentences + 1))) << got;
    EXPECT_EQ(s->active_doc()->history.undo.size(), 1u);
    EXPECT_EQ(s->active_doc()->history.undo.back().label, "Fill with Placeholder Text");
  }
  // A tiny frame: cut where the overset begins, no period fitting.
  auto tiny = placeholder_session({100, 100, 190, 120});
  const std::optional<std::uint64_t> k = placeholder_overset(*tiny, placeholder_cycle(3));
  ASSERT_TRUE(k);
  ASSERT_EQ(style_run(*tiny, "type.fillWithPlaceholder", R"({"frame": 10})"), "null");
  std::string cut = placeholder_cycle(3).substr(0, *k);
  while (cut.ends_with(' ')) cut.pop_back();
  EXPECT_EQ(style_story(*tiny).text, cut);
  EXPECT_EQ(cut.find('.'), std::string::npos);
  // A large frame goes round to the first sentence again.
  auto large = placeholder_session({10, 10, 590, 790});
  ASSERT_EQ(style_run(*large, "type.fillWithPlaceholder", "{}"), "null");
  EXPECT_TRUE(style_story(*large).text.starts_with(placeholder_cycle(9))) << style_story(*large).text;
}

TEST(TypeFillWithPlaceholder, FramesWithoutTextAndErrors) {
  for (const std::uint64_t frame : {40u, 41u}) {
    auto s = placeholder_session({100, 100, 400, 160});
    const std::string params = "{\"frame\": " + std::to_string(frame) + "}";
    ASSERT_EQ(style_run(*s, "type.fillWithPlaceholder", params), "null") << frame;
    const Document& doc = *s->active_doc()->document;
    const TextFrame* text = doc.item(ItemId{frame})->content.text();
    ASSERT_TRUE(text) << frame;
    EXPECT_TRUE(doc.story(text->story)->text.starts_with(cmd::text::kPlaceholderSentences[0].substr(0, 10))) << frame;
    EXPECT_EQ(style_story(*s).text, "");  // the selected frame is not the one filled
    EXPECT_EQ(s->active_doc()->history.undo.size(), 1u);
    EXPECT_TRUE(doc.check());
  }
  // The selection's first item when no frame is given.
  auto s = placeholder_session({100, 100, 400, 160});
  s->active_doc()->selection.items = {ItemId{41}, ItemId{10}};
  ASSERT_EQ(style_run(*s, "type.fillWithPlaceholder", "{}"), "null");
  EXPECT_TRUE(s->active_doc()->document->item(ItemId{41})->content.text());
  // Nothing to fill.
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(cmd::text::fill_placeholder(*s, js("{}")).error().message(),
            "invalid parameters for `type.fillWithPlaceholder`: select a text frame");
  EXPECT_EQ(style_run(*s, "type.fillWithPlaceholder", "{}"),
            "command `type.fillWithPlaceholder` is not available right now: select text or a text frame");
  s->active_doc()->selection.items = {ItemId{10}};
  // A frame that is not there: "object.content" passes it over, and there is nothing to fill.
  EXPECT_EQ(style_run(*s, "type.fillWithPlaceholder", R"({"frame": 12345})"),
            "invalid parameters for `type.fillWithPlaceholder`: select a text frame");
}

// ---- Change case ----

TEST(TypeChangeCase, Cases) {
  struct Case {
    std::u32string text;
    std::uint64_t start, end;  // byte offsets of the selection
    const char* params;
    std::u32string want;
    const char* result = "null";
    std::uint64_t far = 0;  // the selection's far end after, when not 0
  };
  const Case cases[] = {
      {U"hello world", 0, 11, "{}", U"HELLO WORLD"},
      {U"hello world", 0, 11, R"({"case": "Upper"})", U"hello world", "invalid parameters for `type.changeCase`: unknown case `Upper`"},
      {U"hello world", 0, 11, R"({"case": ""})", U"hello world", "invalid parameters for `type.changeCase`: unknown case ``"},
      {U"hello world", 0, 11, R"({"case": 5})", U"HELLO WORLD"},
      {U"stra\u00DFe", 0, 7, R"({"case": "upper"})", U"STRASSE", "null", 7},
      {U"a\uFB01b", 0, 5, R"({"case": "upper"})", U"AFIB", "null", 4},
      {U"don't stop", 0, 10, R"({"case": "title"})", U"Don't Stop"},
      {U"o\u2019neil", 0, 8, R"({"case": "title"})", U"O\u2019neil"},
      {U"hello. world? yes", 0, 17, R"({"case": "sentence"})", U"Hello. World? Yes"},
      {U"\u00C9T\u00C9", 0, 5, R"({"case": "sentence"})", U"\u00C9t\u00E9"},
      {U"example", 2, 7, R"({"case": "title"})", U"exAmple"},
      {U"HELLO\nWORLD", 0, 11, R"({"case": "lower"})", U"hello\nworld"},
      {U"\u03A3\u039F\u03A3", 0, 6, R"({"case": "lower"})", U"\u03C3\u03BF\u03C3"},  // no final form: one character at a time
      {U"e\u0301t\u00E9 x", 0, 7, R"({"case": "upper"})", U"E\u0301T\u00C9 x", "null"},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    const std::string text = test::u8(c.text);
    test::change_document(*s, [&](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, text)); });
    style_select(*s, c.start, c.end);
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(style_run(*s, "type.changeCase", c.params), c.result) << text << " " << c.params;
    EXPECT_EQ(style_story(*s).text, test::u8(c.want)) << text << " " << c.params;
    if (c.far) {
      EXPECT_EQ(s->active_doc()->selection.text->focus, c.far) << text;
    }
    if (std::string_view(c.result) != "null") {
      EXPECT_EQ(s->active_doc()->document, before);
    }
    EXPECT_TRUE(s->active_doc()->document->check());
  }
}

// Formatting stays on its characters whatever the lengths; line feeds, markers and paragraph formats
// are never replaced; tracked changes in a story's own text, at once in a footnote.
TEST(TypeChangeCase, FormatsObjectsAndTracking) {
  auto s = test::text_session();
  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, test::u8(U"\uFB01ne day\nsecond")));
    doc.story_mut(StoryId{1})->format_chars(0, 3, [](CharFormat& f) { f.over.edit().font_style = std::string("Bold"); });
    doc.story_mut(StoryId{1})->paras[1].style = "Quote";
    note = doc.story_mut(StoryId{1})->insert_note(8, "a note", ParaFormat{});
    (void)story;
  });
  style_select(*s, 0, 0);
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  d.selection.items = {ItemId{10}};
  ASSERT_EQ(style_run(*s, "type.changeCase", "{}"), "null");
  const Story& story = style_story(*s);
  EXPECT_EQ(story.text, "FINE DA\xEE\x80\x8AY\nSECOND");
  EXPECT_EQ(style_fonts(story), "FI:-/Bold NE DA\xEE\x80\x8AY\nSECOND:-/- ");
  EXPECT_EQ(story.notes.size(), 1u);
  EXPECT_EQ(story.paras[1].style, "Quote");
  EXPECT_EQ(style_story(*s, StoryId{1}, CellAddr::footnote(note)).text, "a note");
  // Already in that case: no edit, no undo step.
  ASSERT_EQ(style_run(*s, "type.changeCase", "{}"), "null");
  EXPECT_EQ(d.history.undo.size(), 1u);

  // Tracked: the old text stays marked deleted, the new follows it marked inserted; a footnote at once.
  test::change_document(*s, [](Document& doc) { doc.settings.track_changes = true; });
  style_select(*s, 0, 7);
  ASSERT_EQ(style_run(*s, "type.changeCase", R"({"case": "title"})"), "null");
  std::string marked;
  for (const RunSpan& run : style_story(*s).runs()) {
    const std::string part = style_story(*s).text.substr(run.start, run.end - run.start);
    const auto& mark = run.format->over->change;
    marked += !mark ? part : (*mark == attrs::ChangeMark::inserted ? "[+" : "[-") + part + "]";
  }
  EXPECT_EQ(marked, "[-FI][+Fi][-NE DA][+ne Da]\xEE\x80\x8AY\nSECOND");
  EXPECT_EQ(d.selection.text->focus, 14u);
  style_select(*s, 0, 6, CellAddr::footnote(note));
  ASSERT_EQ(style_run(*s, "type.changeCase", "{}"), "null");
  EXPECT_EQ(style_story(*s, StoryId{1}, CellAddr::footnote(note)).text, "A NOTE");
  EXPECT_EQ(style_story(*s, StoryId{1}, CellAddr::footnote(note)).chars.size(), 1u);
  EXPECT_TRUE(d.document->check());

  // The whole threaded story through one of its frames.
  auto t = test::text_session();
  test::change_document(*t, test::thread_22_after_10);
  t->active_doc()->selection.items = {ItemId{22}};
  ASSERT_EQ(style_run(*t, "type.changeCase", R"({"case": "upper"})"), "null");
  EXPECT_EQ(style_story(*t).text, "HELLO WORLD");
}

// Every code point's full mappings: UnicodeData.txt's simple ones overridden by SpecialCasing.txt's
// unconditional rows, and python3's str.upper and str.lower of the character alone where python's
// Unicode version assigns it.
TEST(TypeChangeCase, MappingsAgreeWithTheUnicodeDataAndPython) {
  const auto hex = [](std::string_view field) {
    std::u32string out;
    std::istringstream in{std::string(field)};
    std::string cp;
    while (in >> cp) out.push_back(static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
    return out;
  };
  const auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at = line.find(';'); at != std::string::npos; from = at + 1, at = line.find(';', from)) {
      out.push_back(line.substr(from, at - from));
    }
    out.push_back(line.substr(from));
    return out;
  };
  std::map<char32_t, std::pair<std::u32string, std::u32string>> want;  // upper, lower
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(data) << "unicode-data is missing: run scripts/setup";
  for (std::string line; std::getline(data, line);) {
    const std::vector<std::string> f = fields(line);
    if (f.size() < 14 || f[2] == "Cs") continue;
    const char32_t c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    want[c] = {f[12].empty() ? std::u32string(1, c) : hex(f[12]), f[13].empty() ? std::u32string(1, c) : hex(f[13])};
  }
  std::ifstream special("/usr/share/unicode/SpecialCasing.txt");
  for (std::string line; std::getline(special, line);) {
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> f = fields(line);
    if (f.size() != 5) continue;  // code; lower; title; upper; (a condition makes six fields)
    const char32_t c = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    want[c] = {hex(f[3]), hex(f[1])};
  }
  ASSERT_GT(want.size(), 30000u);
  std::size_t differ = 0;
  for (const auto& [c, mapped] : want) {
    if (detail::to_upper(c) != test::u8(mapped.first) || detail::to_lower(c) != test::u8(mapped.second)) {
      ADD_FAILURE() << std::hex << std::uint32_t(c);
      if (++differ > 20) break;
    }
  }

  // python3's mappings, one line per assigned code point: its hex, then the upper and lower texts' hex.
  // Written at once: with PYTHONUNBUFFERED set, a print a line is a write a line, and 280,000 lines
  // through the pipe took seconds.
  const char* script =
      "import sys, unicodedata as u\nout = []\nfor c in range(0x110000):\n  s = chr(c)\n"
      "  if u.category(s) in ('Cn', 'Cs'): continue\n"
      "  out.append(' '.join(['%x' % c, ' '.join('%x' % ord(x) for x in s.upper()), ';',"
      " ' '.join('%x' % ord(x) for x in s.lower())]))\n"
      "sys.stdout.write(chr(10).join(out) + chr(10))\n";
  FILE* p = ::popen((std::string("/usr/bin/python3 -c \"") + script + "\"").c_str(), "r");
  ASSERT_TRUE(p);
  std::size_t compared = 0;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) {
    const std::string line(buffer);
    const std::size_t space = line.find(' ');
    const std::size_t semi = line.find(';');
    const char32_t c = static_cast<char32_t>(std::stoul(line.substr(0, space), nullptr, 16));
    if (!want.contains(c)) continue;  // assigned by python's Unicode version only
    const std::u32string upper = hex(line.substr(space, semi - space));
    const std::u32string lower = hex(line.substr(semi + 1));
    EXPECT_EQ(detail::to_upper(c), test::u8(upper)) << std::hex << std::uint32_t(c);
    EXPECT_EQ(detail::to_lower(c), test::u8(lower)) << std::hex << std::uint32_t(c);
    ++compared;
  }
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_GT(compared, 30000u);  // the ranges of ideographs and syllables, without mappings, are left out
}

// A paragraph of 10^6 ligatures and one of 10^6 combining marks: one pass each (a quadratic walk
// would not finish under the sanitizers).
TEST(TypeChangeCase, MillionCharacterParagraphs) {
  for (const char32_t c : {U'\uFB01', U'\u0301'}) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) utf8::append(text, c);
    auto s = test::text_session();
    test::change_document(*s, [&](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, text)); });
    style_select(*s, 0, text.size());
    ASSERT_EQ(style_run(*s, "type.changeCase", "{}"), "null");
    EXPECT_EQ(style_story(*s).text.size(), c == U'\uFB01' ? 2'000'000u : text.size());
  }
}

// ---- Swapping fill and stroke ----

const Story& swap_fixture(Session& s) {
  test::change_document(s, [](Document& doc) {
    for (const char* name : {"[None]", "[Black]", "Crimson", "Teal"}) doc.swatches.push_back(Swatch{name, {}, false, true, false});
    styles::CharacterStyle red;
    red.name = "Red";
    red.chars.edit().fill = std::string("Crimson");
    doc.styles_mut().character.push_back(red);
  });
  return style_story(s);
}

// The runs as "text:fill/fillTint|stroke/strokeTint" of their own attributes ("-" where unset).
std::string swap_colours(const Story& story) {
  std::string out;
  for (const RunSpan& r : story.runs()) {
    const auto& o = r.format->over;
    const auto tint = [](const std::optional<float>& t) { return t ? std::to_string(*t).substr(0, 4) : std::string("-"); };
    out += story.text.substr(r.start, r.end - r.start) + ":" + o->fill.value_or("-") + "/" + tint(o->fill_tint) + "|" +
           o->stroke.value_or("-") + "/" + tint(o->stroke_tint) + " ";
  }
  return out;
}

TEST(TypeSwapFillStroke, RangesCaretsAndFrames) {
  auto s = test::text_session();
  swap_fixture(*s);
  // The default colours, twice.
  style_select(*s, 0, 5);
  ASSERT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "null");
  EXPECT_EQ(swap_colours(style_story(*s)), "Hello:[None]/1.00|[Black]/1.00  world:-/-|-/- ");
  ASSERT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "null");
  EXPECT_EQ(swap_colours(style_story(*s)), "Hello:[Black]/1.00|[None]/1.00  world:-/-|-/- ");
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "Swap Text Fill and Stroke");

  // Tints travel; a character style's colour; the line feed between paragraphs keeps its colours.
  test::change_document(*s, [](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, "ab\ncd"));
    Story& story = *doc.story_mut(StoryId{1});
    story.format_chars(0, 5, [](CharFormat& f) { f = CharFormat{}; });
    story.format_chars(0, 3, [](CharFormat& f) {
      f.over.edit().fill = std::string("Teal");
      f.over.edit().fill_tint = 0.5f;
      f.over.edit().stroke = std::string("Crimson");
      f.over.edit().stroke_tint = 0.25f;
    });
    story.format_chars(3, 5, [](CharFormat& f) { f.style = "Red"; });
  });
  style_select(*s, 0, 5);
  ASSERT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "null");
  EXPECT_EQ(swap_colours(style_story(*s)), "ab:Crimson/0.25|Teal/0.50 \n:Teal/0.50|Crimson/0.25 cd:[None]/1.00|Crimson/1.00 ");
  EXPECT_EQ(style_story(*s).format_at(3).style, "Red");

  // A caret in text: only the pending format.
  style_select(*s, 1, 1);
  const DocPtr before = s->active_doc()->document;
  ASSERT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "null");
  EXPECT_EQ(s->active_doc()->document, before);
  ASSERT_TRUE(s->typing_format);
  EXPECT_EQ(s->typing_format->attrs->fill, std::optional<std::string>("Teal"));
  EXPECT_EQ(s->typing_format->attrs->stroke_tint, std::optional(0.25f));

  // A selected empty frame: its only run.
  test::change_document(*s, [](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{3}, "")); });
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  d.selection.items = {ItemId{30}};
  ASSERT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "null");
  EXPECT_EQ(swap_colours(style_story(*s, StoryId{3})), ":[None]/1.00|[Black]/1.00 ");
}

// A stroke naming no swatch would become the fill: refused, for a range and at a caret, with nothing
// changed, even where other pieces could swap.
TEST(TypeSwapFillStroke, AStrokeThatIsNoSwatch) {
  auto s = test::text_session();
  swap_fixture(*s);
  test::change_document(*s, [](Document& doc) {
    doc.story_mut(StoryId{1})->format_chars(6, 11, [](CharFormat& f) { f.over.edit().stroke = std::string("Ghost"); });
  });
  const std::string refusal = "unknown character fill `Ghost`; create a swatch with `swatch.create` and use its returned name as `fill`";
  style_select(*s, 0, 11);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "invalid parameters for `type.swapFillStroke`: " + refusal);
  EXPECT_EQ(s->active_doc()->document, before);
  style_select(*s, 8, 8);
  EXPECT_EQ(style_run(*s, "type.swapFillStroke", "{}"), "invalid parameters for `type.char`: " + refusal);
  EXPECT_FALSE(s->typing_format);
  EXPECT_EQ(s->active_doc()->document, before);
}

// ---- Random runs ----

// Seeded runs of the commands above over a story with a table and a footnote, tracked changes on in
// half the runs, with undo and redo: the document check passes after every step, a refusal changes
// nothing, an undo step holds the document from before, and undoing everything gives the start back.
TEST(TextStyleRandom, CommandsWithUndoAndRedo) {
  const std::vector<std::pair<const char*, const char*>> commands = {
      {"type.bold", "{}"},          {"type.italic", R"({"on": true})"}, {"type.sizeUp", "{}"},
      {"type.sizeDown", "{}"},      {"type.changeCase", R"({"case": "upper"})"},
      {"type.changeCase", R"({"case": "lower"})"}, {"type.changeCase", R"({"case": "title"})"},
      {"type.changeCase", R"({"case": "sentence"})"}, {"type.swapFillStroke", "{}"},
      {"type.fillWithPlaceholder", "{}"}, {"text.insert", R"({"text": "stra\u00dfe \ufb01 x"})"},
      {"type.changeCase", R"({"case": "Sentence"})"},
  };
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    auto s = linking_session(linking_fonts(), "Hello \u00e9t\u00e9 world. \uFB01ne stra\u00dfe", "Four", "Regular");
    swap_fixture(*s);
    std::uint64_t note = 0;
    test::change_document(*s, [&](Document& doc) {
      doc.settings.track_changes = seed % 2 == 0;
      Story& story = *doc.story_mut(StoryId{1});
      story.insert_table(6, Table::new_(7, 2, 2, 0, 0, 100));
      doc.text_story_mut(StoryId{1}, CellAddr{7, 1, 0})->insert(0, "cell text");
      note = doc.story_mut(StoryId{1})->insert_note(3, "the note", ParaFormat{});
      ASSERT_TRUE(doc.check());
    });
    test::random_text_commands(*s, note, commands, seed, 80);
  }
}

}  // namespace
}  // namespace qv
