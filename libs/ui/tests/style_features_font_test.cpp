// The stylistic sets chosen in the OpenType Features section, stored in a character style and applied
// to text set in EB Garamond (fonts-ebgaramond), compose the glyphs hb-shape gives for the same list.
// EB Garamond 12 has sets 2 and 7 (U.LAT, v.LATmedi; h.01, k.01) and no set 3, so the list holds one
// set the font lacks beside two that change glyphs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/tests/tool_util.hpp"
#include "compose/cache.hpp"
#include "compose/compose.hpp"
#include "compose/composed.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "ui/dialogs/character_formats.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/widget_rig.hpp"

namespace qv::ui {
namespace {

using testing::compact;
using testing::obj;

const std::string kGaramond = "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf";

std::string hb_glyph_ids(const std::string& text, const std::string& features) {
  return test::run("hb-shape --no-glyph-names --no-clusters --no-positions --features='" + features + "' '" +
                   kGaramond + "' '" + text + "'");
}

TEST(StyleFeaturesFont, StylisticSetsOfAStyleShapeAsHbShape) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  auto faces = fonts::load_faces(fonts::FontBytes::from_vector(test::read_file(kGaramond)),
                                 {fonts::SourceKind::Installed, kGaramond});
  ASSERT_TRUE(faces && !faces->empty()) << "fonts-ebgaramond is missing: run scripts/setup";
  db.add_faces(*faces);

  // Sets 2, 3 and 7 clicked in the section, as a person does in the style dialog.
  testing::WidgetRig rig;
  const json::Value base = json::Object();
  rig.draw = [&](Context& ctx) { dialogs::open_type_features("", ctx, rig.d, {base, true}); };
  for (const char* set : {"ss2", "ss3", "ss7"}) {
    rig.frame();
    rig.frame();  // the grid's columns settle in their second frame
    const auto button = rig.h.find(WidgetRole::Button, set);
    ASSERT_TRUE(button) << set;
    rig.click(button->rect.min + Vec2{6, 6});
  }
  const json::Value* stored = rig.d.field("c.otfFeatures");
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(compact(*stored), R"(["ss02","ss03","ss07"])");

  const std::string text = "Uv hk Quick";
  Session session;
  session.cache = std::make_shared<compose::cache::Cache>(db);
  ASSERT_TRUE(session.execute("file.new", json::Object()));
  ASSERT_TRUE(session.execute("frame.create", obj({{"rect", json::Value(json::Array{36, 36, 500, 200})},
                                                   {"content", "text"},
                                                   {"text", text}})));
  const json::Value chars = obj({{"fontFamily", faces->front()->family()},
                                 {"fontStyle", faces->front()->style()},
                                 {"otfFeatures", *stored}});
  ASSERT_TRUE(session.execute("style.character.create", obj({{"name", "Sets"}, {"chars", chars}})));
  const Document& made = *session.active_doc()->document;
  ASSERT_EQ(made.stories.size(), 1u);
  const StoryId story = made.stories.begin()->first;
  ASSERT_TRUE(session.execute("text.select",
                              obj({{"story", story.value}, {"anchor", 0}, {"focus", text.size()}})));
  ASSERT_TRUE(session.execute("style.character.apply", obj({{"name", "Sets"}})));

  const Document& doc = *session.active_doc()->document;
  const compose::ComposedStory composed =
      compose::compose_with_db(doc, *doc.story(story), compose::frame_specs(doc, story), {}, db);
  ASSERT_EQ(composed.frames.size(), 1u);
  ASSERT_EQ(composed.frames[0].lines.size(), 1u);
  std::string ours = "[";
  for (const compose::PlacedGlyph& g : composed.frames[0].lines[0].glyphs) {
    ours += (ours.size() > 1 ? "|" : "") + std::to_string(g.gid);
  }
  ours += "]\n";
  const std::string shaped = hb_glyph_ids(text, "ss02,ss03,ss07");
  EXPECT_EQ(ours, shaped);
  EXPECT_NE(shaped, hb_glyph_ids(text, ""));  // the sets change glyphs in this font
}

}  // namespace
}  // namespace qv::ui
