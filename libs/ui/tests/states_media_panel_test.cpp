// The Object States and Media panels in the headless harness over recording commands: what each shows
// for the answers of its query (the hint and the convert button, enabled only with a selection; the
// state entries with the shown one highlighted; the media heading, option boxes and poster row), the
// command each control sends, the status line of a refused conversion or poster, a cancelled file
// picker that sends nothing, and the query asked again only once the selection changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "geom/shapes.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "ui/panels/media.hpp"
#include "ui/panels/states.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace states_media_panel_test {

json::Value js(const char* text) { return json::parse(text).value(); }

// A document of one page holding item 1, selected unless told otherwise.
struct Panel : testing::PanelRig {
  Panel(std::vector<std::string> commands, const char* query, void (*draw)(CommandContext, Context&))
      : PanelRig(std::move(commands)) {
    queries = {query};
    body = [this, draw](Context& c) { draw(app, c); };
    Document doc;
    doc.layers = {qv::Layer{.id = LayerId{1}, .name = "Layer 1"}};
    Spread s;
    s.pages.emplace_back();
    s.items.push_back(share(Item(ItemId{1}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}))));
    doc.spreads.push_back(share(std::move(s)));
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
    select(true);
  }
  void select(bool on) {
    DocState& d = *rec.session().active_doc();
    d.selection.items.clear();
    if (on) d.selection.items.push_back(ItemId{1});
    d.raise_selection_revision();
  }
  // The buttons drawn, top to bottom, "*" after a selected one and "(off)" after a disabled one.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::Button || w.role == WidgetRole::Checkbox) {
        out.push_back(w.label + (w.state.selected ? "*" : "") + (w.state.enabled ? "" : "(off)"));
      }
    }
    return out;
  }
};

struct StatesPanel : Panel {
  StatesPanel() : Panel({"states.list", "states.create", "states.show", "states.release"}, "states.list",
                        panels::interactive::states) {}
};

constexpr const char* kHint = "Select two or more objects (or a group) to make a multi-state object.";
constexpr const char* kConvert = "Convert Selection to Multi-State Object";

TEST(StatesPanel, WhatItShowsForEachAnswer) {
  struct Case {
    const char* what;
    std::optional<const char*> answer;  // none: the query fails
    bool selected;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"the query failing, nothing selected", std::nullopt, false, {std::string(kConvert) + "(off)"}},
      {"a selected plain object", R"({"states": [], "active": 0})", true, {kConvert}},
      {"no list at all", R"({"active": 2})", true, {kConvert}},
      {"the shown state highlighted; a name that is no text", R"({"states": ["Off", 7, "On"], "active": 2})", true,
       {"Off", "", "On*", "Release to Objects"}},
      {"an index past the end highlights none", R"({"states": ["A", "B"], "active": 5})", true,
       {"A", "B", "Release to Objects"}},
      {"an index that is no integer counts as 0", R"({"states": ["A", "B"], "active": 1.5})", true,
       {"A*", "B", "Release to Objects"}},
  };
  for (const Case& c : cases) {
    StatesPanel p;
    p.select(c.selected);
    if (c.answer) {
      p.rec.answer("states.list", js(*c.answer));
    } else {
      p.rec.answer("states.list", std::unexpected(EngineError::bad_params("states", "select a multi-state object")));
    }
    p.frame();
    EXPECT_EQ(p.buttons(), c.buttons) << c.what;
    EXPECT_EQ(p.has_label(kHint), c.buttons.back() != "Release to Objects") << c.what;
  }
  // Without a document: the hint and the disabled button.
  StatesPanel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_EQ(p.buttons(), std::vector<std::string>{std::string(kConvert) + "(off)"});
  EXPECT_TRUE(p.has_label(kHint));
}

TEST(StatesPanel, ClicksSendTheirCommands) {
  StatesPanel p;
  p.rec.answer("states.list", js(R"({"states": [], "active": 0})"));
  p.frame();
  p.rec.answer("states.create", std::unexpected(EngineError::bad_params("states.create", "no such group")));
  ASSERT_TRUE(p.click(WidgetRole::Button, kConvert));
  EXPECT_EQ(p.sent(), std::vector<std::string>{"states.create {}"});
  EXPECT_EQ(p.app.ui_state.status, "Object States: invalid parameters for `states.create`: no such group");

  // The panel asks again once the selection (or the document) changes.
  p.rec.answer("states.list", js(R"({"states": ["State 1", "State 2"], "active": 1})"));
  p.frame();
  EXPECT_EQ(p.buttons(), std::vector<std::string>{kConvert}) << "the answer kept for the same selection";
  p.select(true);
  p.frame();
  // The highlighted state sends its index again; then the other one; then the release.
  ASSERT_TRUE(p.click(WidgetRole::Button, "State 2"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "State 1"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Release to Objects"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(states.show {"index":1})", R"(states.show {"index":0})",
                                                 "states.release {}"}));
  // Released: the next frame's answer shows the hint and the convert button again.
  p.rec.answer("states.list", js(R"({"states": [], "active": 0})"));
  p.select(true);
  p.frame();
  EXPECT_EQ(p.buttons(), std::vector<std::string>{kConvert});
}

struct MediaPanel : Panel {
  MediaPanel() : Panel({"media.get", "media.options"}, "media.get", panels::interactive::media) {}
};

TEST(MediaPanel, WhatItShowsAndSends) {
  MediaPanel p;
  // Not a video or sound: the hint only.
  p.rec.answer("media.get", std::unexpected(EngineError::bad_params("media.get", "not a video or sound")));
  p.frame();
  EXPECT_EQ(p.labels(), std::vector<std::string>{
                            "Select a placed video or sound (File › Place a .mp4, .mov, .mp3, .wav …)."});
  EXPECT_TRUE(p.buttons().empty());

  p.rec.answer("media.get", js(R"({"kind": "video", "name": "clip.mp4", "playOnPageLoad": true, "loop": 1,
                                   "controls": true, "poster": null})"));
  p.select(true);
  p.frame();
  EXPECT_TRUE(p.has_label("video \u2014 clip.mp4"));
  EXPECT_TRUE(p.has_label("Plays in EPUB export; print and PDF show the poster."));
  EXPECT_EQ(p.buttons(), (std::vector<std::string>{"Play on Page Load*", "Loop", "Show Controls*", "Choose Image…"}));
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Loop"));
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Play on Page Load"));
  // No picker, then a cancelled one: nothing is sent.
  ASSERT_TRUE(p.click(WidgetRole::Button, "Choose Image…"));
  std::vector<std::string> kinds;
  p.app.services.pick_file = [&](std::string_view kind, std::string_view) -> std::optional<std::filesystem::path> {
    kinds.emplace_back(kind);
    return kinds.size() == 1 ? std::nullopt : std::optional<std::filesystem::path>("/tmp/still.png");
  };
  ASSERT_TRUE(p.click(WidgetRole::Button, "Choose Image…"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(media.options {"loop":true})",
                                                 R"(media.options {"playOnPageLoad":false})"}));
  // A chosen file goes as the poster's path; a refusal shows with the panel's prefix.
  p.rec.answer("media.options", std::unexpected(EngineError::bad_params("media.options", "the poster isn't a readable image")));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Choose Image…"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"place", "place"}));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(media.options {"poster":{"path":"/tmp/still.png"}})"});
  EXPECT_EQ(p.app.ui_state.status, "Media: invalid parameters for `media.options`: the poster isn't a readable image");

  // With a poster, None follows and takes it off.
  p.rec.answer("media.get", js(R"({"kind": "audio", "name": "a.wav", "poster": 12})"));
  p.select(true);
  p.frame();
  EXPECT_EQ(p.buttons(), (std::vector<std::string>{"Play on Page Load", "Loop", "Show Controls", "Choose Image…", "None"}));
  ASSERT_TRUE(p.click(WidgetRole::Button, "None"));
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(media.options {"poster":null})"});
}

}  // namespace states_media_panel_test
}  // namespace qv::ui
