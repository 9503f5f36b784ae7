// The Story Editor: the one replacement a field change sends, the word count against Unicode's own
// White_Space list, the name column, and the window over a real session: typing reaches the story,
// a story the field cannot hold is read-only, the editor closes when its story goes, and
// "app.storyEditor" finds its story.
#include "ui/story_editor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/routing.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace story_editor_test {

namespace se = story_editor;

TEST(StoryEditorDiff, OneReplacementOnCharacterBoundaries) {
  const struct {
    const char* name;
    std::string before, after;
    se::Edit want;
  } rows[] = {
      {"a character typed after byte 10", "Hello world, again", "Hello worlXd, again", {10, 10, "X"}},
      {"world replaced", "Hello world, again", "Hello there, again", {6, 11, "there"}},
      {"the last character deleted", "Hello world, again", "Hello world, agai", {17, 18, ""}},
      {"a two-byte character for one sharing its lead byte", "a\u00e9 b", "a\u00e8 b", {1, 3, "\u00e8"}},
      {"a inside aa: the prefix first, the suffix may not overlap it", "aa", "aaa", {2, 2, "a"}},
      {"a three-byte character sharing two bytes", "\u20ac", "\u20ad", {0, 3, "\u20ad"}},
      {"everything gone", "abc", "", {0, 3, ""}},
      {"into an empty story", "", "new", {0, 0, "new"}},
      {"no change", "same", "same", {4, 4, ""}},
  };
  for (const auto& r : rows) {
    const se::Edit got = se::diff(r.before, r.after);
    EXPECT_EQ(got, r.want) << r.name << ": " << got.start << ", " << got.end << ", " << got.text;
    EXPECT_EQ(se::applied(r.before, got), r.after) << r.name;
  }
}

// Random edits on character boundaries of a text of mixed widths: the diff applied to the old text
// always gives the new one, and its ends lie on character starts of both.
TEST(StoryEditorDiff, SeededRandomEditsKeepTheStoryEqualToTheField) {
  const std::string pieces[] = {"a", "b", " ", "\n", "\u00e9", "\u00e8", "\u20ac", "\u20ad", "\ue000", "aa"};
  std::mt19937 rng(20261228);
  std::string story = "start";
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  const auto boundary = [](const std::string& s, std::size_t i) {
    return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  };
  for (int step = 0; step < 10000; ++step) {
    std::size_t a = pick(story.size()), b = pick(story.size());
    if (a > b) std::swap(a, b);
    while (!boundary(story, a)) --a;
    while (!boundary(story, b)) --b;
    std::string inserted;
    for (std::size_t k = pick(3); k > 0; --k) inserted += pieces[pick(std::size(pieces) - 1)];
    const std::string field = story.substr(0, a) + inserted + story.substr(b);
    const se::Edit e = se::diff(story, field);
    ASSERT_EQ(se::applied(story, e), field) << "seed step " << step;
    ASSERT_TRUE(boundary(story, e.start) && boundary(story, e.end)) << "seed step " << step;
    story = se::applied(story, e);
    if (story.size() > 400) story.erase(0, 200), story.insert(0, "x");
    while (!story.empty() && !boundary(story, 1) && (static_cast<unsigned char>(story[0]) & 0xC0) == 0x80) story.erase(0, 1);
  }
}

// Every code point between two letters: two words exactly when PropList.txt gives it White_Space.
TEST(StoryEditorWords, WhiteSpaceIsUnicodesList) {
  std::ifstream in("/usr/share/unicode/PropList.txt");
  ASSERT_TRUE(in) << "unicode-data's PropList.txt";
  std::vector<bool> space(0x110000, false);
  std::string line;
  std::size_t listed = 0;
  while (std::getline(in, line)) {
    if (line.find("; White_Space") == std::string::npos || line.starts_with("#")) continue;
    const std::size_t dots = line.find("..");
    const unsigned long lo = std::stoul(line.substr(0, line.find_first_of(". ;")), nullptr, 16);
    const unsigned long hi = dots != std::string::npos && dots < line.find(';') ? std::stoul(line.substr(dots + 2), nullptr, 16) : lo;
    for (unsigned long c = lo; c <= hi; ++c) space[c] = true, ++listed;
  }
  EXPECT_EQ(listed, 25u);
  EXPECT_FALSE(space[0x1c] || space[0x1d] || space[0x1e] || space[0x1f]);
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = "a";
    utf8::append(text, c);
    text += "b";
    ASSERT_EQ(se::word_count(text), space[c] ? 2u : 1u) << std::hex << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(se::word_count(""), 0u);
  EXPECT_EQ(se::title("", ""), "Story Editor \u2014 0 words");
  // The title follows the interface language, the count filled into the translated form.
  EXPECT_EQ(se::title("zwei W\u00f6rter", "de"), "Textmodus \u2014 2 W\u00f6rter");
  EXPECT_EQ(se::title("a b c", "ar"), "\u0645\u062d\u0631\u0631 \u0627\u0644\u0642\u0635\u0635 \u2014 \u0627\u0644\u0643\u0644\u0645\u0627\u062a: 3");
  EXPECT_EQ(se::word_count("  Hello world,\tagain\n"), 3u);
  EXPECT_EQ(se::word_count(std::string(2 << 20, 'w')), 1u);
}

TEST(StoryEditorParts, NamesSizesOversetAndWhatTheFieldCanHold) {
  Story story;
  story.text = std::string(59, 'a') + "\n" + std::string(120, 'b') + "\n";
  ParaFormat custom;
  custom.style = "Body";
  story.paras = {ParaFormat{}, custom, ParaFormat{}};
  EXPECT_EQ(se::name_column(story, ""), (std::vector<std::string>{"[Basic Paragraph]", "Body", "[Basic Paragraph]"}));
  Story empty;
  empty.paras = {ParaFormat{}};
  EXPECT_EQ(se::name_column(empty, "").size(), 1u);

  EXPECT_EQ(se::text_size(4), 8);
  EXPECT_EQ(se::text_size(50), 36);
  EXPECT_EQ(se::text_size(14), 14);
  EXPECT_EQ(se::text_size(std::nanf("")), 14);

  EXPECT_EQ(se::chars_from("ab" + std::string(1234, 'x'), 2), 1234u);
  EXPECT_EQ(se::chars_from("a\u00e9\u20ac", 1), 2u);
  EXPECT_EQ(se::chars_from("abc", 99), 0u);

  EXPECT_TRUE(se::editable("plain \u00e9 \u20ac \ue000 marker"));
  EXPECT_FALSE(se::editable("astral \U0001F600"));
  EXPECT_FALSE(se::editable("broken \xC3"));
  EXPECT_FALSE(se::editable(std::string_view("cut \0 here", 10)));
}

// ---- The window over a session ----

struct Editor {
  Session session;
  std::optional<DesignApp> app;
  testing::Harness h;
  std::optional<testing::DesignHost> host;

  explicit Editor(std::string_view text = "Hello world") {
    EXPECT_TRUE(session.execute("file.new", json::Object()));
    json::Object args;
    args.insert_or_assign("rect", json::Array{36.0, 36.0, 300.0, 200.0});
    args.insert_or_assign("content", "text");
    args.insert_or_assign("text", std::string(text));
    EXPECT_TRUE(session.execute("frame.create", std::move(args)));
    app.emplace(session, Services{});
    host.emplace(*app);
    h.frame(*host);
  }
  std::uint64_t story_id() const { return session.active_doc()->document->stories.begin()->first.value; }
  std::string text() const { return session.active_doc()->document->stories.begin()->second->text; }
  std::expected<json::Value, std::string> run(std::string_view name, json::Value params = json::Object()) {
    return app->run(name, std::move(params));
  }
  json::Value story_param() const {
    json::Object o;
    o.insert_or_assign("story", story_id());
    return json::Value(std::move(o));
  }
  // Whether the editor's window was drawn in the last frame (the toolkit keeps the first title as
  // the window's name).
  bool shown() {
    for (ImGuiWindow* w : GImGui->Windows) {
      if (std::string(w->Name).starts_with("Story Editor") && w->Active) return true;
    }
    return false;
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(*host);
  }
  // A click into the field, on its first line past the text there; false without the window.
  bool click_field() {
    ImGuiWindow* window = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
      if (std::string(w->Name).starts_with("Story Editor")) window = w;
    }
    if (window == nullptr) return false;
    at = Pos2{window->Pos.x + 250, window->Pos.y + 50};
    h.press(at);
    frames(1);
    h.release(at);
    frames(1);
    return true;
  }
  Pos2 at;
};

TEST(StoryEditorWindow, OpensByParameterCaretOrFrameAndToggles) {
  Editor e;
  const std::uint64_t id = e.story_id();
  // frame.create leaves the new frame selected.
  ASSERT_TRUE(e.run("app.storyEditor"));
  EXPECT_EQ(e.app->panes.story_editor, id);
  ASSERT_TRUE(e.run("app.storyEditor"));
  EXPECT_FALSE(e.app->panes.story_editor) << "the same story again closes it";
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  EXPECT_EQ(e.app->panes.story_editor, id);
  e.app->panes.story_editor.reset();
  DocState& d = *e.session.active_doc();
  d.selection = {};
  d.selection.text = TextSel{StoryId{id}, 2, 2};
  ASSERT_TRUE(e.run("app.storyEditor"));
  EXPECT_EQ(e.app->panes.story_editor, id) << "the caret's story";
  e.app->panes.story_editor.reset();
  d.selection = {};
  const auto nothing = e.run("app.storyEditor");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), "select a text frame or place the cursor in text");
  EXPECT_EQ(menus::disabled_reason(*e.app, "app.storyEditor"), nothing.error()) << "the menu entry says so";
  // Chosen by the person anyway (its shortcut), the status bar tells why nothing opened.
  EXPECT_FALSE(menus::activate(*e.app, "app.storyEditor", json::Value()));
  EXPECT_EQ(e.app->ui_state.status, "select a text frame or place the cursor in text");
  EXPECT_FALSE(e.app->panes.story_editor);
}

TEST(StoryEditorWindow, TypingReachesTheStoryInOneReplacement) {
  Editor e("Hello world");
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  EXPECT_TRUE(e.shown());
  // Click into the field, to the right of the text on its first line, and type.
  ASSERT_TRUE(e.click_field());
  e.h.type("abc");
  e.frames(3);
  EXPECT_EQ(e.text(), "Hello worldabc");
  e.h.type(" more");
  e.frames(3);
  EXPECT_EQ(e.text(), "Hello worldabc more");
  EXPECT_EQ(se::title(e.text(), ""), "Story Editor \u2014 3 words");

  // The story changed under the active field (here by a command; a refused edit is the same): the
  // field lets go and shows the story, and what is typed next cannot undo the other change.
  json::Object args;
  args.insert_or_assign("story", e.story_id());
  args.insert_or_assign("text", "Other");
  ASSERT_TRUE(e.session.execute("story.setText", json::Value(std::move(args))));
  e.h.type("Z");
  e.frames(3);
  EXPECT_EQ(e.text(), "Other");
  e.frames(40);  // not a double click, which would select the word
  ASSERT_TRUE(e.click_field());
  e.h.type("!");
  e.frames(3);
  EXPECT_EQ(e.text(), "Other!");
}

TEST(StoryEditorWindow, CtrlYOpensItOnTheSelectedFrame) {
  Editor e;
  e.h.key(Key::Y, Modifiers{.ctrl = true, .command = true});
  e.frames(2);
  EXPECT_EQ(e.app->panes.story_editor, e.story_id());
  EXPECT_TRUE(e.shown());
}

// The key that opened the editor closes it from inside its field too, where the field would have taken
// it as its redo: what was typed stays, nothing is redone.
TEST(StoryEditorWindow, CtrlYInItsFieldClosesIt) {
  Editor e("Hello world");
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  ASSERT_TRUE(e.click_field());
  e.h.key(Key::Backspace, {});
  e.frames(2);
  e.h.key(Key::Z, Modifiers{.ctrl = true, .command = true});
  e.frames(2);
  ASSERT_EQ(e.text(), "Hello world");
  e.h.key(Key::Y, Modifiers{.ctrl = true, .command = true});
  e.frames(2);
  EXPECT_FALSE(e.app->panes.story_editor.has_value());
  EXPECT_FALSE(e.shown());
  EXPECT_EQ(e.text(), "Hello world");
}

TEST(StoryEditorWindow, ClosesWhenItsStoryGoes) {
  Editor e;
  e.app->panes.story_editor = 999999;
  e.frames(1);
  EXPECT_FALSE(e.app->panes.story_editor);
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames(1);
  EXPECT_TRUE(e.app->panes.story_editor);
  // Another document becomes active: it has no story of that id.
  ASSERT_TRUE(e.session.execute("file.new", json::Object()));
  e.frames(1);
  EXPECT_FALSE(e.app->panes.story_editor);
  EXPECT_FALSE(e.shown());
}

TEST(StoryEditorWindow, AnAstralCharacterMakesItReadOnly) {
  Editor e("smile \U0001F600 here");
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  EXPECT_NE(e.app->ui_state.status.find("read-only"), std::string::npos);
  ASSERT_TRUE(e.click_field());
  e.h.type("abc");
  e.h.key(Key::Backspace);
  e.frames(3);
  EXPECT_EQ(e.text(), "smile \U0001F600 here") << "never rewritten";
}

// The overset line under the field in Arabic: the word and the count painted as one paragraph in
// display order, joined letters from the right, not handed to the toolkit as typed.
TEST(StoryEditorWindow, TheOversetLineReadsFromTheRightInArabic) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += "overset line\n";
  Editor e(text);
  e.app->ui_state.language = "ar";
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  RecordingPainter rec(&e.h.ctx().fonts());
  e.h.ctx().impl().widget_recorder = &rec;
  e.frames(1);
  e.h.ctx().impl().widget_recorder = nullptr;
  const std::string word(i18n::tr("ar", "OVERSET"));
  ASSERT_NE(word, "OVERSET");
  const RecordingPainter::Text* line = nullptr;
  for (const auto& op : rec.ops()) {
    const auto* t = std::get_if<RecordingPainter::Text>(&op);
    if (t != nullptr && t->galley && t->galley->job.text.starts_with(word)) line = t;
  }
  ASSERT_NE(line, nullptr) << "no overset line painted";
  const std::string& logical = line->galley->job.text;
  EXPECT_NE(logical.find(" \u062d\u0631\u0641\u0627"), std::string::npos) << logical;  // the count's words
  ASSERT_EQ(line->galley->rows.size(), 1u);
  std::string painted;
  for (const Glyph& g : line->galley->rows[0].glyphs) utf8::append(painted, g.chr);
  EXPECT_EQ(painted, rtl::display_order(logical));
  EXPECT_NE(painted, logical);
}

// The count under the field of what does not fit is kept between frames: each change of the story
// while the editor is open counts it again, longer and shorter.
TEST(StoryEditorWindow, TheOversetCountFollowsTheStory) {
  Editor e("x");
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  const auto painted = [&] {
    RecordingPainter rec(&e.h.ctx().fonts());
    e.h.ctx().impl().widget_recorder = &rec;
    e.frames(1);
    e.h.ctx().impl().widget_recorder = nullptr;
    for (const auto& op : rec.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t != nullptr && t->galley && t->galley->job.text.starts_with("OVERSET")) return t->galley->job.text;
    }
    return std::string();
  };
  for (const int lines : {80, 160, 81}) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "overset line\n";
    json::Object args;
    args.insert_or_assign("story", e.story_id());
    args.insert_or_assign("text", text);
    ASSERT_TRUE(e.session.execute("story.setText", json::Value(std::move(args))));
    e.frames();
    const DocState& d = *e.session.active_doc();
    const std::optional<std::uint64_t> overset = e.session.cache->get(*d.document, StoryId{e.story_id()})->overset;
    ASSERT_TRUE(overset) << lines;
    EXPECT_EQ(painted(), "OVERSET" + std::to_string(se::chars_from(text, *overset)) + " characters don't fit")
        << lines;
  }
}

TEST(StoryEditorWindow, FollowsAStoryChangedWhileItIsOpen) {
  // What the window derives from the story is kept between frames; a change made elsewhere while it
  // is open is seen in the next frame, both ways.
  Editor e("plain text");
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames();
  EXPECT_EQ(e.app->ui_state.status.find("read-only"), std::string::npos);
  const auto set_text = [&](std::string_view text) {
    json::Object args;
    args.insert_or_assign("story", e.story_id());
    args.insert_or_assign("text", std::string(text));
    ASSERT_TRUE(e.session.execute("story.setText", json::Value(std::move(args))));
  };
  set_text("smile \U0001F600 here");
  e.frames();
  EXPECT_NE(e.app->ui_state.status.find("read-only"), std::string::npos) << "the new text is read-only";
  ASSERT_TRUE(e.click_field());
  e.h.type("abc");
  e.frames(3);
  EXPECT_EQ(e.text(), "smile \U0001F600 here");
  set_text("plain again");
  e.frames(40);
  ASSERT_TRUE(e.click_field());
  e.h.type("!");
  e.frames(3);
  EXPECT_EQ(e.text(), "plain again!") << "editable once more";
}

TEST(StoryEditorWindow, AFieldIdleOnALongStoryEditsTheWholeText) {
  // While the field only shows a long story it is handed the lines on screen; the click that takes
  // hold of it must find the whole text, so what is typed then keeps every line.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "last";
  Editor e(text);
  ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
  e.frames(3);
  ASSERT_TRUE(e.click_field());
  e.h.type("X");
  e.frames(3);
  // The click lands on one of the first lines, past its text.
  const std::string typed = e.text();
  const std::size_t x = typed.find('X');
  ASSERT_LT(x, std::size_t{100});
  EXPECT_TRUE(typed.substr(0, x) + typed.substr(x + 1) == text) << "the story around the typed letter";
}

// What one frame of the editor drew: the field's text (each galley right of the name column, where
// it was painted) and the names in the column with their baselines.
struct Drawn {
  struct Text {
    Pos2 at;
    GalleyPtr galley;
    // The baseline of its first row.
    float baseline() const {
      const Glyph& g = galley->rows.at(0).glyphs.at(0);
      return at.y + g.pos.y + g.ascent;
    }
  };
  std::vector<Text> field;
  std::vector<float> names;
  ImGuiWindow* scroll = nullptr;
};

ImGuiWindow* scroll_area() {
  for (ImGuiWindow* w : GImGui->Windows) {
    if (std::string_view(w->Name).find("##story_scroll") != std::string_view::npos) return w;
  }
  return nullptr;
}

Drawn draw_frame(Editor& e) {
  Drawn out;
  out.scroll = scroll_area();
  RecordingPainter rec(&e.h.ctx().fonts());
  e.h.ctx().impl().widget_recorder = &rec;
  e.frames(1);
  e.h.ctx().impl().widget_recorder = nullptr;
  if (out.scroll == nullptr) return out;
  const float left = out.scroll->DC.CursorStartPos.x;
  const std::string name(i18n::tr("", "[Basic Paragraph]"));
  for (const auto& op : rec.ops()) {
    const auto* t = std::get_if<RecordingPainter::Text>(&op);
    if (t == nullptr || !t->galley || t->galley->rows.empty() || t->galley->rows[0].glyphs.empty()) continue;
    // Panels elsewhere show the style's name too; the column starts at the scroll area's left.
    if (t->galley->job.text == name && std::abs(t->pos.x - left) < 0.5f) {
      const Glyph& g = t->galley->rows[0].glyphs[0];
      out.names.push_back(t->pos.y + g.pos.y + g.ascent);
    } else if (t->pos.x > left + 130 && t->pos.x < out.scroll->WorkRect.Max.x &&
               !t->galley->job.text.starts_with("OVERSET")) {
      out.field.push_back({t->pos, t->galley});
    }
  }
  // Panels behind the window draw texts there too: the field's all start at one x, the one most
  // texts start at, but for the paragraphs that read from the right, which end at its right edge.
  std::map<int, int> starts;
  for (const Drawn::Text& t : out.field) ++starts[static_cast<int>(std::lround(t.at.x))];
  int field_x = 0, most = 0;
  for (const auto& [x, n] : starts) {
    if (n > most) std::tie(field_x, most) = std::pair{x, n};
  }
  const float field_right = out.scroll->WorkRect.Max.x - ImGui::GetStyle().FramePadding.x;
  std::erase_if(out.field, [&](const Drawn::Text& t) {
    return std::lround(t.at.x) != field_x && !(t.galley->reordered && std::abs(t.at.x + t.galley->rect.max.x - field_right) < 1.0f);
  });
  return out;
}

// Paragraphs of `words` words of five letters, long and short by turns.
std::string paragraphs(int count, int long_words) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const int words = i % 2 == 0 ? long_words : 1;
    for (int w = 0; w < words; ++w) text += std::string(4, static_cast<char>('a' + (i + w) % 26)) + (w + 1 < words ? " " : "");
    text += "\n";
  }
  return text + "end";
}

// Long paragraphs wrap within the field, and each paragraph's style name stands on the baseline of its
// paragraph's first row, at every text size and scrolled down a long story; only the rows on screen
// are drawn, names included.
TEST(StoryEditorWindow, LongParagraphsWrapWithTheirNamesBesideTheirFirstRows) {
  const struct {
    const char* name;
    int paragraphs;
    float size;
    float scroll;
  } rows[] = {
      {"short story", 4, 14, 0},
      {"small text, names no taller than its lines", 4, 8, 0},
      {"large text", 4, 36, 0},
      {"ten thousand paragraphs scrolled down", 10000, 14, 60000},
  };
  for (const auto& r : rows) {
    Editor e(paragraphs(r.paragraphs, 80));
    e.app->ui_state.story_editor_size = r.size;
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames();
    ImGuiWindow* scroll = scroll_area();
    ASSERT_NE(scroll, nullptr) << r.name;
    ImGui::SetScrollY(scroll, r.scroll);
    e.frames(3);  // a window placed on its first frames settles
    const Drawn d = draw_frame(e);
    ASSERT_GE(d.field.size(), 1u) << r.name;
    EXPECT_LT(d.field.size(), 200u) << r.name << ": paragraphs drawn off screen";
    EXPECT_LT(d.names.size(), 200u) << r.name << ": names drawn off screen";
    std::size_t wrapped = 0;
    for (const Drawn::Text& t : d.field) {
      if (t.galley->rows.size() > 1) ++wrapped;
      for (const Row& row : t.galley->rows) {
        for (const Glyph& g : row.glyphs) {
          // A space may hang past the edge at a row's end, as it does in any wrapped text.
          if (g.chr == U' ') continue;
          EXPECT_LE(t.at.x + g.pos.x + g.advance_width, scroll->WorkRect.Max.x + 0.5f) << r.name << ": past the field";
        }
      }
    }
    EXPECT_GT(wrapped, 0u) << r.name << ": a paragraph of 80 words wraps";
    // Every name drawn stands on a drawn paragraph's first baseline, and every drawn paragraph on
    // screen has its name: the field draws each paragraph it shows whole.
    ASSERT_EQ(d.names.size(), d.field.size()) << r.name;
    for (std::size_t i = 0; i < d.names.size(); ++i) {
      EXPECT_NEAR(d.names[i], d.field[i].baseline(), 0.01f) << r.name << ", name " << i;
      if (i > 0) {
        const float rows_before = static_cast<float>(d.field[i - 1].galley->rows.size());
        EXPECT_NEAR(d.names[i] - d.names[i - 1], rows_before * se::text_size(r.size), 0.5f)
            << r.name << ", name " << i << ": one row height apart per row of the paragraph above";
      }
    }
    const float top = scroll->DC.CursorStartPos.y;
    EXPECT_EQ(r.scroll == 0, d.names.front() - top < se::text_size(r.size) * 1.5f) << r.name;
  }
}

// Up, Down, Home and End move by the rows the field shows; a click on a wrapped row puts the caret
// where it was clicked. Each case clicks, presses keys and types "|", and the story tells where the
// caret was.
TEST(StoryEditorWindow, KeysMoveByRowsAndClicksFindTheirPlaceInWrappedRows) {
  const std::string text = paragraphs(1, 80);  // one paragraph of several rows, then "end"
  Editor probe(text);
  ASSERT_TRUE(probe.run("app.storyEditor", probe.story_param()));
  probe.frames(3);
  const Drawn d = draw_frame(probe);
  ASSERT_FALSE(d.field.empty());
  const Drawn::Text& para = d.field.front();
  ASSERT_GE(para.galley->rows.size(), 3u) << "the paragraph wraps into three rows or more";
  const auto row_start = [&](std::size_t r) { return std::size_t{para.galley->rows.at(r).glyphs.front().byte_offset}; };
  // A point inside glyph `i` of row `r`, on its left half.
  const auto at_glyph = [&](std::size_t r, std::size_t i) {
    const Glyph& g = para.galley->rows.at(r).glyphs.at(i);
    return Pos2{para.at.x + g.pos.x + g.advance_width * 0.25f, para.at.y + g.pos.y + g.line_height * 0.5f};
  };
  // Right of the row's text, inside the field.
  const float field_right = d.scroll->WorkRect.Max.x - 3.0f;
  const auto past_row_end = [&](std::size_t r) {
    const std::vector<Glyph>& glyphs = para.galley->rows.at(r).glyphs;
    const Glyph& g = glyphs.at(glyphs.size() - 2);  // the last letter, before the space the row wraps at
    EXPECT_LT(para.at.x + g.pos.x + g.advance_width, field_right) << "room right of the row";
    return Pos2{field_right, para.at.y + g.pos.y + g.line_height * 0.5f};
  };
  const std::size_t row1 = row_start(1), row2 = row_start(2);
  const struct {
    const char* name;
    std::function<Pos2()> click;
    std::vector<Key> keys;
    std::size_t caret;  // the byte the caret stands at before "|" is typed
  } cases[] = {
      {"a click inside the second row", [&] { return at_glyph(1, 3); }, {}, row1 + 3},
      {"a click past a wrapped row's end stays on it", [&] { return past_row_end(1); }, {}, row2 - 1},
      {"Down from the first row's start", [&] { return at_glyph(0, 0); }, {Key::ArrowDown}, row1},
      {"Down twice", [&] { return at_glyph(0, 0); }, {Key::ArrowDown, Key::ArrowDown}, row2},
      {"Up from the third row", [&] { return at_glyph(2, 0); }, {Key::ArrowUp}, row1},
      {"Home on the second row", [&] { return at_glyph(1, 5); }, {Key::Home}, row1},
      {"End on the second row, before its space", [&] { return at_glyph(1, 5); }, {Key::End}, row2 - 1},
      {"Down from the last row to the next paragraph", [&] { return at_glyph(para.galley->rows.size() - 1, 0); },
       {Key::ArrowDown}, text.size() - 3},
  };
  for (const auto& c : cases) {
    Editor e(text);
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames(3);
    const Pos2 at = c.click();
    e.h.press(at);
    e.frames(1);
    e.h.release(at);
    e.frames(1);
    for (const Key k : c.keys) {
      e.h.key(k);
      e.frames(1);
    }
    e.h.type("|");
    e.frames(2);
    const std::string after = e.text();
    EXPECT_EQ(after.size(), text.size() + 1) << c.name;
    EXPECT_EQ(after.find('|'), c.caret) << c.name << ": " << after;
  }
}

// The keys that edit, as the field takes them, each case from a click past the end of "Hello world":
// every change reaches the story, undo and redo included.
TEST(StoryEditorWindow, EditingKeysReachTheStory) {
  const Modifiers cmd{.ctrl = true, .command = true};
  const Modifiers cmd_shift{.ctrl = true, .shift = true, .command = true};
  const struct {
    const char* name;
    std::vector<std::pair<Key, Modifiers>> keys;
    const char* typed;
    const char* story;
  } cases[] = {
      {"Backspace", {{Key::Backspace, {}}}, "", "Hello worl"},
      {"a word back", {{Key::Backspace, cmd}}, "", "Hello "},
      {"Left then Delete", {{Key::ArrowLeft, {}}, {Key::Delete, {}}}, "", "Hello worl"},
      {"everything selected, typed over", {{Key::A, cmd}}, "new", "new"},
      {"Enter makes a paragraph", {{Key::Enter, {}}}, "next", "Hello world\nnext"},
      {"undone", {{Key::Backspace, {}}, {Key::Z, cmd}}, "", "Hello world"},
      {"undone and redone", {{Key::Backspace, {}}, {Key::Z, cmd}, {Key::Z, cmd_shift}}, "", "Hello worl"},
      {"Shift+Home selects the row", {{Key::Home, Modifiers{.shift = true}}}, "X", "X"},
  };
  for (const auto& c : cases) {
    Editor e("Hello world");
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames();
    ASSERT_TRUE(e.click_field()) << c.name;
    for (const auto& [k, m] : c.keys) {
      e.h.key(k, m);
      e.frames(2);
    }
    if (*c.typed != '\0') e.h.type(c.typed);
    e.frames(3);
    EXPECT_EQ(e.text(), c.story) << c.name;
  }
}

// Typing, deleting, new paragraphs, undo and edits made elsewhere, in seeded random order: after each,
// the title's word count, the overset line's count and the field's text are the story's, though the
// editor carries them over from the text before its own edit rather than reading the story again.
TEST(StoryEditorWindow, SeededRandomEditsKeepTheTitleTheOversetAndTheFieldTrue) {
  const Modifiers cmd{.ctrl = true, .command = true};
  const char* const words[] = {"ab", "c d", " ", "x\u3000y", "\u00a0", "\u0645\u0631"};
  for (const unsigned seed : {1u, 2u}) {
    std::string start;
    // Longer than the frame holds, shorter than the field shows after the edits.
    for (int i = 0; i < 8; ++i) start += "line " + std::to_string(i) + " of  the story, told at some length\n";
    Editor e(start + "end");
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames();
    ASSERT_TRUE(e.click_field());
    e.h.ctx().set_widget_recording(true);
    std::mt19937 rng(seed);
    for (int step = 0; step < 80; ++step) {
      const int op = static_cast<int>(rng() % 10);
      if (op < 3) {
        e.h.type(words[rng() % std::size(words)]);
      } else if (op == 3) {
        e.h.key(Key::Enter, {});
      } else if (op == 4) {
        e.h.key(rng() % 2 ? Key::Backspace : Key::Delete, rng() % 3 == 0 ? cmd : Modifiers{});
      } else if (op == 5) {
        const Key moves[] = {Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::ArrowDown};
        e.h.key(moves[rng() % 4], {});
      } else if (op == 6) {
        e.h.key(Key::Z, cmd);
      } else if (op == 7) {
        // Elsewhere: the field lets go, and a click takes it back.
        const std::string text = e.text();
        std::size_t at = rng() % (text.size() + 1);
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        json::Object args;
        args.insert_or_assign("story", e.story_id());
        args.insert_or_assign("start", std::uint64_t{at});
        args.insert_or_assign("end", std::uint64_t{at});
        args.insert_or_assign("text", "out side\n");
        ASSERT_TRUE(e.session.execute("story.replaceRange", json::Value(std::move(args))));
        e.frames(40);
        ASSERT_TRUE(e.click_field());
      } else {
        e.frames(1);
      }
      e.frames(2);
      const Drawn drawn = draw_frame(e);
      const std::string text = e.text();
      std::string shown;
      for (const Drawn::Text& t : drawn.field) shown += t.galley->job.text;
      std::string flat = text;
      std::erase(flat, '\n');
      EXPECT_EQ(shown, flat) << "seed " << seed << " step " << step;
      std::string title;
      for (const WidgetRecord& w : e.h.ctx().recorded_widgets()) {
        if (w.role == WidgetRole::Window && w.label.starts_with("Story Editor")) title = w.label;
      }
      EXPECT_EQ(title, se::title(text, "")) << "seed " << seed << " step " << step;
      const DocState& d = *e.session.active_doc();
      const std::optional<std::uint64_t> overset = e.session.cache->get(*d.document, StoryId{e.story_id()})->overset;
      std::string line;
      RecordingPainter rec(&e.h.ctx().fonts());
      e.h.ctx().impl().widget_recorder = &rec;
      e.frames(1);
      e.h.ctx().impl().widget_recorder = nullptr;
      for (const auto& o : rec.ops()) {
        const auto* t = std::get_if<RecordingPainter::Text>(&o);
        if (t != nullptr && t->galley && t->galley->job.text.starts_with("OVERSET")) line = t->galley->job.text;
      }
      EXPECT_EQ(line, overset ? "OVERSET" + std::to_string(se::chars_from(text, *overset)) + " characters don't fit" : "")
          << "seed " << seed << " step " << step;
      if (HasFailure()) return;
    }
  }
}

// In a right-to-left interface the window is mirrored: the style names stand at the right edge of the
// scroll area, the field left of them; in English the other way round.
TEST(StoryEditorWindow, MirroredInARightToLeftInterface) {
  for (const std::string language : {"", "ar"}) {
    Editor e("Hello world\nSecond");
    e.app->ui_state.language = language;
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames(3);
    const ImGuiWindow* scroll = scroll_area();
    ASSERT_NE(scroll, nullptr) << language;
    RecordingPainter rec(&e.h.ctx().fonts());
    e.h.ctx().impl().widget_recorder = &rec;
    e.frames(1);
    e.h.ctx().impl().widget_recorder = nullptr;
    const std::string name(i18n::tr(language, "[Basic Paragraph]"));
    std::vector<Rect> names;
    std::map<std::string, Rect> field;
    for (const auto& op : rec.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t == nullptr || !t->galley) continue;
      const Rect at{t->pos + t->galley->rect.min, t->pos + t->galley->rect.max};
      if (t->galley->job.text == name) names.push_back(at);
      if (t->galley->job.text == "Hello world" || t->galley->job.text == "Second") field[t->galley->job.text] = at;
    }
    ASSERT_EQ(field.size(), 2u) << language;
    const float left = scroll->WorkRect.Min.x, right = scroll->WorkRect.Max.x;
    for (const auto& [text, row] : field) {
      // The name beside the paragraph (panels behind the window show the style's name too).
      const auto beside = std::ranges::find_if(names, [&](const Rect& n) {
        return n.min.y < row.max.y && n.max.y > row.min.y && n.min.x >= left - 1 && n.max.x <= right + 1;
      });
      ASSERT_NE(beside, names.end()) << language << ": " << text;
      if (language == "ar") {
        EXPECT_GT(beside->min.x, row.max.x) << text << ": the name right of the field";
        EXPECT_NEAR(beside->max.x, right, 1.0f) << text << ": against the column's right edge";
      } else {
        EXPECT_LT(beside->max.x, row.min.x) << text << ": the name left of the field";
        EXPECT_NEAR(beside->min.x, left, 1.0f) << text;
      }
    }
  }
}

// A paragraph that reads from the right starts at the field's right edge, in either interface: its
// rows were drawn from the field's left edge. A click at its right end puts the caret at its start.
TEST(StoryEditorWindow, ARightToLeftParagraphStartsAtTheFieldsRightEdge) {
  const std::string arabic = "\u0645\u0631\u062d\u0628\u0627";  // مرحبا
  const std::string text = "Hello world\n" + arabic + "\nSecond";
  for (const std::string language : {"", "ar"}) {
    Editor e(text);
    e.app->ui_state.language = language;
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames(3);
    const ImGuiWindow* scroll = scroll_area();
    ASSERT_NE(scroll, nullptr) << language;
    RecordingPainter rec(&e.h.ctx().fonts());
    e.h.ctx().impl().widget_recorder = &rec;
    e.frames(1);
    e.h.ctx().impl().widget_recorder = nullptr;
    const std::string name(i18n::tr(language, "[Basic Paragraph]"));
    std::optional<Rect> latin, from_right;
    std::optional<Drawn::Text> drawn;
    float names_left = std::numeric_limits<float>::infinity();
    for (const auto& op : rec.ops()) {
      const auto* t = std::get_if<RecordingPainter::Text>(&op);
      if (t == nullptr || !t->galley) continue;
      const Rect at{t->pos + t->galley->rect.min, t->pos + t->galley->rect.max};
      if (t->galley->job.text == name && at.min.x >= scroll->WorkRect.Min.x - 1) names_left = std::min(names_left, at.min.x);
      if (t->galley->job.text == "Hello world") latin = at;
      if (t->galley->job.text == arabic) {
        from_right = at;
        drawn = Drawn::Text{t->pos, t->galley};
      }
    }
    ASSERT_TRUE(latin && from_right && drawn) << language;
    const float pad = ImGui::GetStyle().FramePadding.x;
    // The field's text runs from the Latin paragraph's start to as far from the field's right edge.
    const float field_right = language.empty() ? scroll->WorkRect.Max.x - pad : names_left;
    EXPECT_LT(field_right - from_right->max.x, language.empty() ? 1.0f : 40.0f) << language << ": at the right edge";
    EXPECT_GT(from_right->min.x - latin->min.x, 100.0f) << language << ": not from the left edge";
    // A click on the right half of its rightmost glyph, its first letter, puts the caret before it.
    const Row& row = drawn->galley->rows.at(0);
    const Glyph& first = *std::ranges::max_element(row.glyphs, {}, [](const Glyph& g) { return g.pos.x; });
    const Pos2 at{drawn->at.x + first.pos.x + first.advance_width * 0.75f, drawn->at.y + first.pos.y + first.line_height * 0.5f};
    e.h.press(at);
    e.frames(1);
    e.h.release(at);
    e.frames(1);
    e.h.type("|");
    e.frames(2);
    EXPECT_EQ(e.text(), "Hello world\n|" + arabic + "\nSecond") << language;
  }
}

// A drag that goes on past the field's bottom edge, or its top one, scrolls the story under the
// pointer as it moves there and selects what it passes, as the toolkit's own text field does.
TEST(StoryEditorWindow, ADragPastAnEdgeScrollsAndSelects) {
  const Modifiers cmd{.ctrl = true, .command = true};
  std::string text;
  for (int i = 0; i < 300; ++i) text += "row " + std::to_string(i) + "\n";
  text += "end";
  for (const bool down : {true, false}) {
    Editor e(text);
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames(3);
    ASSERT_TRUE(e.click_field());
    if (!down) {
      e.h.key(Key::End, cmd);
      e.frames(3);
    }
    ImGuiWindow* scroll = scroll_area();
    ASSERT_NE(scroll, nullptr);
    const float before = scroll->Scroll.y;
    const float x = scroll->ClipRect.Min.x + 250;
    e.frames(40);  // no double click
    e.h.press({x, down ? scroll->ClipRect.Min.y + 30 : scroll->ClipRect.Max.y - 30});
    e.frames(1);
    const float past = down ? scroll->ClipRect.Max.y + 20 : scroll->ClipRect.Min.y - 20;
    for (int i = 0; i < 40; ++i) {
      e.h.move_to({x, past + static_cast<float>(i % 2) * 2});
      e.frames(1);
    }
    const float moved = scroll->Scroll.y - before;
    e.h.release({x, past});
    e.frames(1);
    EXPECT_GT(down ? moved : -moved, 200.0f) << (down ? "down" : "up");
    e.h.type("X");
    e.frames(3);
    // What the drag selected is gone: more rows than a screen holds.
    const std::string after = e.text();
    EXPECT_GT(text.size() + 1 - after.size(), std::size_t{6 * 40}) << (down ? "down" : "up");
  }
}

TEST(StoryEditorWindow, LargeStories) {
  // A megabyte of text, a word of two megabytes, ten thousand paragraphs, long right-to-left
  // paragraphs and ideographs: drawn without fault.
  const std::string texts[] = {[] {
                                 std::string s;
                                 while (s.size() < (1 << 20)) s += "Lorem ipsum dolor sit amet, consectetur. ";
                                 return s;
                               }(),
                               std::string(2 << 20, 'w'), [] {
                                 std::string s;
                                 for (int i = 0; i < 10000; ++i) s += "para\n";
                                 return s;
                               }(),
                               // Right-to-left paragraphs, and ideographs without a space, longer than
                               // the field cuts into blocks.
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 3000; ++i) s += "\u0645\u0631\u062d\u0628\u0627 ";
                                 return s + "\n" + s;
                               }(),
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 5000; ++i) s += "\u6f22\u5b57";
                                 return s;
                               }()};
  for (const std::string& text : texts) {
    Editor e("x");
    json::Object args;
    args.insert_or_assign("story", e.story_id());
    args.insert_or_assign("text", text);
    ASSERT_TRUE(e.session.execute("story.setText", json::Value(std::move(args))));
    ASSERT_TRUE(e.run("app.storyEditor", e.story_param()));
    e.frames(2);
    EXPECT_TRUE(e.shown()) << text.size();
    EXPECT_EQ(e.text().size(), text.size());
  }
}

}  // namespace story_editor_test
}  // namespace qv::ui
