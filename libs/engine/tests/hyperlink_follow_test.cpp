// A text hyperlink keeps to its words while its story is edited: typing, deleting, replacing over a
// selection, Change All, tracked changes accepted and rejected; undo and redo bring the range back
// with the text; the moved range is saved and read back, and the exported PDF's link box lies on the
// linked words.
#include <gtest/gtest.h>
#include <poppler.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "creation_fixture.hpp"
#include "format/container.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace hyperlink_follow_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

Selection text(std::uint64_t anchor, std::uint64_t focus) {
  Selection s;
  s.text = TextSel{StoryId{1}, anchor, focus, std::nullopt, std::nullopt};
  return s;
}

// Story 1 "Hello world" in frame 10, a URL link on "world" (bytes 6 to 11).
std::unique_ptr<Session> linked() {
  auto s = session_on(test::text_document());
  s->active_doc()->selection = text(6, 11);
  EXPECT_EQ(run(*s, "hyperlink.create", R"({"url": "https://example.org/"})"), R"({"ids":[1001]})");
  return s;
}

// The story's text, then the first link's range and the words it covers, or "gone".
std::string state(Session& s) {
  const Document& doc = doc_of(s);
  const std::string t = doc.story(StoryId{1})->text;
  if (doc.hyperlinks.empty()) return t + " | gone";
  const auto& place = std::get<StoryTextPlace>(doc.hyperlinks.front().source.value);
  const std::string words = place.end <= t.size() && place.start <= place.end
                                ? t.substr(place.start, place.end - place.start)
                                : std::string("?");
  return t + " | [" + std::to_string(place.start) + "," + std::to_string(place.end) + ") " + words;
}

TEST(HyperlinkFollow, TextEditsMoveTheLink) {
  struct Case {
    const char* what;
    std::uint64_t anchor, focus;
    const char* command;
    const char* params;
    const char* want;
  };
  const Case cases[] = {
      {"typed before", 0, 0, "text.insert", R"({"text": "Oh, "})", "Oh, Hello world | [10,15) world"},
      {"typed just before", 6, 6, "text.insert", R"({"text": "big "})", "Hello big world | [10,15) world"},
      {"typed inside", 8, 8, "text.insert", R"({"text": "-"})", "Hello wo-rld | [6,12) wo-rld"},
      {"typed just after", 11, 11, "text.insert", R"({"text": "!"})", "Hello world! | [6,11) world"},
      {"deleted before", 0, 2, "text.delete", "{}", "llo world | [4,9) world"},
      {"deleted inside", 7, 9, "text.delete", "{}", "Hello wld | [6,9) wld"},
      {"deleted across the start", 4, 8, "text.delete", "{}", "Hellrld | [4,7) rld"},
      {"deleted across the end", 8, 11, "text.delete", "{}", "Hello wo | [6,8) wo"},
      {"its text deleted", 6, 11, "text.delete", "{}", "Hello  | gone"},
      {"deleted with more", 5, 11, "text.delete", "{}", "Hello | gone"},
      {"its text typed over", 6, 11, "text.insert", R"({"text": "Earth"})", "Hello Earth | [6,11) Earth"},
      {"typed over with more", 4, 11, "text.insert", R"({"text": "!"})", "Hell! | gone"},
      {"changed all in it", 0, 0, "find.change", R"({"find": "world", "change": "planet"})",
       "Hello planet | [6,12) planet"},
      {"changed all around it", 0, 0, "find.change", R"({"find": "o", "change": "00"})",
       "Hell00 w00rld | [7,13) w00rld"},
  };
  for (const Case& c : cases) {
    auto s = linked();
    s->active_doc()->selection = text(c.anchor, c.focus);
    const std::string result = run(*s, c.command, c.params);
    EXPECT_EQ(state(*s), c.want) << c.what << ": " << result;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
    // Undo puts the link back with the text, redo takes the edit's range again.
    const std::string edited = state(*s);
    ASSERT_NE(run(*s, "edit.undo").find("undone"), std::string::npos) << c.what;
    EXPECT_EQ(state(*s), "Hello world | [6,11) world") << c.what;
    ASSERT_NE(run(*s, "edit.redo").find("redone"), std::string::npos) << c.what;
    EXPECT_EQ(state(*s), edited) << c.what;
  }
}

// A tracked deletion before the link keeps the text, so the link stays; accepting it removes the
// text and the link moves back. A tracked insertion just before it, rejected, leaves it as it was.
TEST(HyperlinkFollow, TrackedChangesAcceptedAndRejected) {
  auto s = linked();
  ASSERT_EQ(run(*s, "changes.track", R"({"on": true})").find("invalid"), std::string::npos);
  s->active_doc()->selection = text(0, 6);
  run(*s, "text.delete");
  EXPECT_EQ(state(*s), "Hello world | [6,11) world");
  run(*s, "changes.acceptAll");
  EXPECT_EQ(state(*s), "world | [0,5) world");

  auto r = linked();
  ASSERT_EQ(run(*r, "changes.track", R"({"on": true})").find("invalid"), std::string::npos);
  r->active_doc()->selection = text(6, 6);
  run(*r, "text.insert", R"({"text": "big "})");
  EXPECT_EQ(state(*r), "Hello big world | [10,15) world");
  run(*r, "changes.rejectAll");
  EXPECT_EQ(state(*r), "Hello world | [6,11) world");
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// Commands that rewrite the text in many places in one pass, or make more edits than a few, move
// the link as the same edits made one at a time would: resolving all changes, Change All and Change
// Case, with and without tracking.
TEST(HyperlinkFollow, EditsInManyPlacesInOneCommand) {
  struct Step {
    std::uint64_t anchor, focus;
    const char* command;
    std::string params = "{}";
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string want;
  };
  const std::string track = R"({"on": true})";
  const auto insert = [](std::uint64_t at, const std::string& json_text) {
    return Step{at, at, "text.insert", R"({"text": ")" + json_text + R"("})"};
  };
  const Step upper{0, 19, "type.changeCase", R"({"case": "upper"})"};
  const Case cases[] = {
      {"insertions on both sides rejected",
       {{0, 0, "changes.track", track}, insert(6, "big "), insert(15, " again"), {0, 0, "changes.rejectAll"}},
       "Hello world | [6,11) world"},
      {"deletions on both sides accepted",
       {insert(11, " again"), {0, 0, "changes.track", track}, {0, 2, "text.delete"}, {14, 17, "text.delete"},
        {0, 0, "changes.acceptAll"}},
       "llo world ag | [4,9) world"},
      {"changed all under tracking",
       {{0, 0, "changes.track", track}, {0, 0, "find.change", R"({"find": "o", "change": "0"})"}},
       "Hello0 wo0rld | [7,13) wo0rld"},
      {"changed all under tracking, then accepted",
       {{0, 0, "changes.track", track}, {0, 0, "find.change", R"({"find": "o", "change": "0"})"},
        {0, 0, "changes.acceptAll"}},
       "Hell0 w0rld | [6,11) w0rld"},
      {"case changed", {insert(0, "\uFB01\\n"), insert(15, "\\n\uFB01"), upper}, "FI\nHELLO WORLD\nFI | [9,14) WORLD"},
      {"case changed over part of it",
       {insert(0, "\uFB01\\n"), insert(15, "\\n\uFB01"), {0, 12, "type.changeCase", R"({"case": "upper"})"}},
       "FI\nHELLO WOrld\n\uFB01 | [9,14) WOrld"},
      {"case changed under tracking",
       {insert(0, "\uFB01\\n"), insert(15, "\\n\uFB01"), {0, 0, "changes.track", track}, upper},
       "\uFB01FI\nHello worldHELLO WORLD\n\uFB01FI | [12,17) world"},
      // Each of these makes forty edits and more in one command.
      {"many paragraphs joined",
       {insert(0, repeated("x\\n", 20)), insert(51, repeated("\\nx", 20)),
        {0, 0, "find.change", R"({"find": "\n", "change": "--"})"}},
       repeated("x--", 20) + "Hello world" + repeated("--x", 20) + " | [66,71) world"},
      {"many changes rejected one by one",
       {insert(0, repeated("o ", 20)), insert(51, repeated(" o", 20)), {0, 0, "changes.track", track},
        {0, 0, "find.change", R"({"find": "o", "change": "0"})"}, insert(0, "\\n"), {0, 0, "changes.rejectAll"}},
       repeated("o ", 20) + "Hello world" + repeated(" o", 20) + " | [46,51) world"},
      {"many changes accepted one by one",
       {insert(0, repeated("o ", 20)), insert(51, repeated(" o", 20)), insert(0, "\\n"),
        {0, 0, "changes.track", track}, {0, 0, "find.change", R"({"find": "o", "change": "0"})"},
        {0, 1, "text.delete"}, {0, 0, "changes.acceptAll"}},
       repeated("0 ", 20) + "Hell0 w0rld" + repeated(" 0", 20) + " | [46,51) w0rld"},
  };
  for (const Case& c : cases) {
    auto s = linked();
    for (const Step& step : c.steps) {
      s->active_doc()->selection = text(step.anchor, step.focus);
      const std::string result = run(*s, step.command, step.params);
      EXPECT_TRUE(result.empty() || result[0] == '{' || result == "null") << c.what << ": " << step.command << " " << result;
    }
    EXPECT_EQ(state(*s), c.want) << c.what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
  }
}

// The moved range is what the file keeps.
TEST(HyperlinkFollow, SavedAndReopenedAfterAnEdit) {
  auto s = linked();
  s->active_doc()->selection = text(0, 0);
  run(*s, "text.insert", R"({"text": "Oh, "})");
  const auto opened = format::load(test::creation::saved(doc_of(*s)));
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->hyperlinks, doc_of(*s).hyperlinks);
  EXPECT_EQ(std::get<StoryTextPlace>(opened->hyperlinks.front().source.value).start, 10u);
}

// The link boxes of the exported file's first page, as poppler reads them: [x1, x2] each.
std::vector<std::pair<double, double>> link_boxes(Session& s) {
  const EngineResult<json::Value> r = s.execute("file.exportPdf", json::Value(json::Object{}));
  EXPECT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
  if (!r || !r->find("base64")) return {};
  const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r->find("base64")->as_string());
  GBytes* data = g_bytes_new(pdf.data(), pdf.size());
  PopplerDocument* file = poppler_document_new_from_bytes(data, nullptr, nullptr);
  g_bytes_unref(data);
  if (!file) return {};
  std::vector<std::pair<double, double>> boxes;
  PopplerPage* page = poppler_document_get_page(file, 0);
  GList* mapping = poppler_page_get_link_mapping(page);
  for (GList* l = mapping; l; l = l->next) {
    const PopplerRectangle& area = static_cast<PopplerLinkMapping*>(l->data)->area;
    boxes.emplace_back(area.x1, area.x2);
  }
  poppler_page_free_link_mapping(mapping);
  g_object_unref(page);
  g_object_unref(file);
  return boxes;
}

// The fixture's font gives every character one advance: after "Oh, " is typed before the line, the
// box starts four characters later and still spans the five of "world".
TEST(HyperlinkFollow, ThePdfLinkBoxIsOnTheLinkedWordsAfterAnEdit) {
  auto s = linked();
  const std::vector<std::pair<double, double>> before = link_boxes(*s);
  ASSERT_EQ(before.size(), 1u);
  const double advance = (before[0].second - before[0].first) / 5;
  ASSERT_GT(advance, 0);
  s->active_doc()->selection = text(0, 0);
  run(*s, "text.insert", R"({"text": "Oh, "})");
  const std::vector<std::pair<double, double>> after = link_boxes(*s);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NEAR(after[0].first, before[0].first + 4 * advance, 0.01);
  EXPECT_NEAR(after[0].second, before[0].second + 4 * advance, 0.01);
}

}  // namespace hyperlink_follow_test
}  // namespace qv
