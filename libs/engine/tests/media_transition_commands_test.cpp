// Page transitions and placed media through the session over the program's registry: the spreads
// "page.transition" addresses by page, position or all, its kinds and clamped durations, the listing;
// media files placed by "file.place" into new or selected frames, their playback options and posters;
// refusals that change nothing, and undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "interactive_fixture.hpp"
#include "render/rendered.hpp"

namespace qv {
namespace media_transition_test {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;

// Spreads holding pages {1}, {2, 3} and {4, 5}.
Document five_pages() {
  // The text document brings the first spread with page 1. Pages are numbered from 1 across the
  // spreads but spreads from 0, so page 3 is the second page of spread 1.
  Document doc = test::text_document();
  doc.spreads.push_back(share(compose::test::spread_of(2, {}, 3)));
  doc.spreads.push_back(share(compose::test::spread_of(2, {}, 4)));
  return doc;
}

TEST(TransitionCommands, SpreadsKindsAndDurations) {
  struct Case {
    const char* what;
    test::interactive::Steps steps;
    // The replies of the steps joined by " | ", with the reply of the closing listing as the last
    // part.
    const char* want;
  };
  // Only neighbouring repeats are dropped: pages 2, 4, 3 lie on spreads 1, 2, 1 and count as 3,
  // though two spreads change; the string "1" is passed over. Pages that don't exist give 0
  // spreads without an error. Durations are held to 0..60, so 120 becomes 60 and -1 becomes 0, and
  // a `horizontal` of 1 isn't a boolean and reads as false. Kinds are matched by case, and a
  // negative spread counts as none given.
  const Case cases[] = {
      {"pages map to their spreads, neighbouring repeats dropped, 0 and pages past the end too",
       {{"page.transition", R"({"pages": [2, 3], "kind": "fade"})"},
        {"page.transition", R"({"pages": [2, 4, 3, "1"], "kind": "push", "horizontal": true})"},
        {"page.transition", R"({"pages": [0, 99], "kind": "wipe"})"}},
       R"({"spreads":1} | {"spreads":3} | {"spreads":0} | )"
       R"([{"duration":1.0,"horizontal":true,"kind":"push","spread":1},{"duration":1.0,"horizontal":true,"kind":"push","spread":2}])"},
      {"durations are clamped, or 1 when not a number; spread 0 with all false",
       {{"page.transition", R"({"spread": 0, "all": false, "kind": "wipe", "duration": 120})"},
        {"page.transition", R"({"spread": 1, "kind": "box", "duration": -1, "horizontal": 1})"},
        {"page.transition", R"({"spread": 2, "kind": "zoomOut", "duration": "fast"})"}},
       R"({"spreads":1} | {"spreads":1} | {"spreads":1} | )"
       R"([{"duration":60.0,"horizontal":false,"kind":"wipe","spread":0},{"duration":0.0,"horizontal":false,"kind":"box","spread":1},)"
       R"({"duration":1.0,"horizontal":false,"kind":"zoomOut","spread":2}])"},
      {"all without a kind removes every transition",
       {{"page.transition", R"({"all": true, "kind": "dissolve", "duration": 2.5})"},
        {"page.transition", R"({"spread": 1, "kind": "none", "duration": "x"})"},
        {"page.transitions", "{}"},
        {"page.transition", R"({"all": true})"}},
       R"({"spreads":3} | {"spreads":1} | )"
       R"([{"duration":2.5,"horizontal":false,"kind":"dissolve","spread":0},{"duration":2.5,"horizontal":false,"kind":"dissolve","spread":2}] | )"
       R"({"spreads":3} | [])"},
      {"refusals",
       {{"page.transition", R"({"spread": 0, "kind": "Wipe"})"}, {"page.transition", R"({"pages": [], "kind": "fade"})"},
        {"page.transition", R"({"pages": ["2"], "kind": "fade"})"}, {"page.transition", R"({"all": false, "kind": "fade"})"},
        {"page.transition", R"({"spread": 3, "kind": "fade"})"}, {"page.transition", R"({"spread": -1, "kind": "fade"})"}},
       "invalid parameters for `page.transition`: unknown kind `Wipe` | invalid parameters for `page.transition`: give "
       "`pages` (1-based), `spread` or `all` | invalid parameters for `page.transition`: give `pages` (1-based), "
       "`spread` or `all` | invalid parameters for `page.transition`: give `pages` (1-based), `spread` or `all` | "
       "invalid parameters for `page.transition`: no spread 3 | invalid parameters for `page.transition`: give "
       "`pages` (1-based), `spread` or `all` | []"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh session, so transitions left by one can't show in the listing of the
    // next.
    auto s = session_on(five_pages());
    EXPECT_EQ(test::interactive::outcome(*s, c.steps, "page.transitions"), c.want) << c.what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
  }
  // Only the first page of a spread carries it; a change undoes to the very document.
  auto s = session_on(five_pages());
  const DocPtr before = s->active_doc()->document;
  // Page 3 is the second page of its spread, yet the transition has to land on the first, page 2.
  EXPECT_EQ(run(*s, "page.transition", R"({"pages": [3], "kind": "split"})"), R"({"spreads":1})");
  EXPECT_TRUE(doc_of(*s).spreads[1]->pages[0].transition);
  EXPECT_FALSE(doc_of(*s).spreads[1]->pages[1].transition);
  // `before` was taken ahead of the one change made in this session, so a single undo has to lead
  // back to it.
  test::creation::sound_and_undoes(*s, before, "transition");
}

std::string base64_of(const std::vector<std::uint8_t>& bytes) { return base64::encode(bytes); }

// Four bytes a pixel, all 200: an even picture that is valid as an image. The width is widened
// before multiplying, so the byte count isn't computed in 32 bits.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  Rendered r;
  r.width = w;
  r.height = h;
  r.pixels.assign(std::size_t{w} * h * 4, 200);
  return r.to_png();
}

// `more` is pasted in after the name and must therefore start with a comma, as in `, "width":
// 640`. The bytes are the same for every call, so whether a file is a video or a sound can only
// come from its name.
std::string place(Session& s, const char* name, const char* more = "") {
  const std::string bytes = base64::encode(std::string_view("bytes of a media file, never read"));
  return run(s, "file.place", std::string(R"({"base64": ")") + bytes + R"(", "name": ")" + name + "\"" + more + "}");
}

TEST(MediaCommands, PlacingFramesAndAssets) {
  Document doc = test::text_document();
  doc.spread_mut(SpreadRef::doc(0))->pages.front().margins = {36, 36, 36, 54};
  auto s = session_on(doc);
  // A new video frame at the single page's inside margin, above everything; the selection stays.
  EXPECT_EQ(place(*s, "clip.mp4"), R"({"asset":1001,"id":1002,"media":true})");
  const Item& video = item_of(*s, 1002);
  // A video gets 320 by 180 by default: 36 + 320 = 356 and 36 + 180 = 216.
  EXPECT_EQ(video.path.bounds(), (Rect{36, 36, 356, 216}));
  // The last item of a spread is the topmost.
  EXPECT_EQ(doc_of(*s).spreads[0]->items.back()->id, ItemId{1002});
  EXPECT_TRUE(s->active_doc()->selection.items.empty());
  ASSERT_TRUE(video.content.graphic());
  EXPECT_EQ(video.content.graphic()->xf, Affine::translate(36, 36));
  // Controls are on from the start; looping, playing on page load and the poster are not.
  EXPECT_EQ(video.media, (MediaOptions{false, false, true, std::nullopt}));
  s->active_doc()->selection.items = {ItemId{1002}};
  // Without an `id` the command reads the selected frame, which is why the video was selected by
  // hand just before.
  EXPECT_EQ(run(*s, "media.get"),
            R"({"controls":true,"kind":"video","loop":false,"name":"clip.mp4","playOnPageLoad":false,"poster":null})");
  // With a media frame selected the next file replaces its media; with none selected, the same file
  // again shares the asset; a sound file's default size; width and height override.
  EXPECT_EQ(place(*s, "song.wav"), R"({"asset":1003,"id":1002,"media":true})");
  // Needed for the next call to make a new frame; otherwise the file would again go into the
  // selected one.
  s->active_doc()->selection.items.clear();
  // Asset 1001 is found again even though frame 1002 has since been given the sound.
  EXPECT_EQ(place(*s, "clip.mp4", R"(, "width": 640, "height": 360, "x": 0, "y": 10)"),
            R"({"asset":1001,"id":1005,"media":true})");
  EXPECT_EQ(item_of(*s, 1005).path.bounds(), (Rect{0, 10, 640, 370}));
  EXPECT_EQ(place(*s, "song.mp3"), R"({"asset":1006,"id":1007,"media":true})");
  // A sound is 200 by 48 by default: from 36 to 236 and from 36 to 84.
  EXPECT_EQ(item_of(*s, 1007).path.bounds(), (Rect{36, 36, 236, 84}));
  s->active_doc()->selection.items = {ItemId{40}};
  // The given `id` wins over the selected object 40. The first 31 characters end right after the
  // kind, so the rest of the reply isn't compared here.
  EXPECT_EQ(run(*s, "media.get", R"({"id": 1007})").substr(0, 31), R"({"controls":true,"kind":"audio")");
  EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s)));

  // A selected empty frame is filled; with only a text frame selected a new frame is made; `frame`
  // naming a text frame is refused and changes nothing.
  s->active_doc()->selection.items = {ItemId{10}, ItemId{41}};
  EXPECT_EQ(place(*s, "clip.mov"), R"({"asset":1008,"id":41,"media":true})");
  // The graphic is 80 wide and not the default 320, so a filled frame isn't resized to suit the
  // media.
  EXPECT_EQ(item_of(*s, 41).content.graphic()->size.width, 80);
  s->active_doc()->selection.items = {ItemId{10}};
  // The same file again, so asset 1008 is shared, but the frame is new.
  EXPECT_EQ(place(*s, "clip.mov"), R"({"asset":1008,"id":1010,"media":true})");
  const DocPtr before = s->active_doc()->document;
  // Naming a text frame outright is an error, while merely having one selected, as above, is not.
  EXPECT_EQ(place(*s, "clip.mov", R"(, "frame": 10)"), "invalid parameters for `file.place`: `frame` names a text frame");
  EXPECT_EQ(place(*s, "clip.mov", R"(, "spread": 9)"), "no spread Doc(9)");
  EXPECT_EQ(s->active_doc()->document, before);
}

TEST(MediaCommands, OptionsPostersAndRefusals) {
  Document doc = test::text_document();
  auto s = session_on(doc);
  ASSERT_EQ(place(*s, "clip.mp4"), R"({"asset":1001,"id":1002,"media":true})");
  const DocPtr placed = s->active_doc()->document;
  // Kept in a variable of its own because the table below takes its characters by pointer, so it
  // must live as long as the table.
  const std::string poster = R"({"poster": {"base64": ")" + base64_of(png(4, 3)) + R"(", "name": "still.png"}})";
  struct Case {
    const char* what;
    std::vector<std::uint64_t> selection;
    test::interactive::Steps steps;
    const char* want;
  };
  // A `controls` of 1 is ignored while the `loop` beside it still takes effect. For the poster, an
  // object sets a new image, a string leaves the present one and null removes it. Among the
  // refusals, `ids` picks frame 1002 although object 40 is selected, so those errors are about the
  // poster; an empty poster object is reported under the name `place`.
  const Case cases[] = {
      {"a media frame and a plain one: the media frame changes; a flag that is no boolean is left", {1002, 40},
       {{"media.options", R"({"loop": true, "controls": 1, "playOnPageLoad": false})"}},
       R"(null | {"controls":true,"kind":"video","loop":true,"name":"clip.mp4","playOnPageLoad":false,"poster":null})"},
      {"a poster, kept by a string, removed by null", {1002},
       {{"media.options", poster.c_str()}, {"media.options", R"({"poster": "x.png"})"}, {"media.get", "{}"},
        {"media.options", R"({"poster": null})"}},
       R"(null | null | {"controls":true,"kind":"video","loop":false,"name":"clip.mp4","playOnPageLoad":false,"poster":1003} | )"
       R"(null | {"controls":true,"kind":"video","loop":false,"name":"clip.mp4","playOnPageLoad":false,"poster":null})"},
      {"refusals", {40},
       {{"media.options", R"({"loop": true})"},
        {"media.options", R"({"ids": [1002], "poster": {"base64": "bm90IGFuIGltYWdl", "name": "x.png"}})"},
        {"media.options", R"({"ids": [1002], "poster": {}})"}, {"media.get", "{}"}, {"media.get", R"({"id": 999})"}},
       "invalid parameters for `media.options`: select a video or sound | invalid parameters for `media.options`: the "
       "poster isn't a readable image | invalid parameters for `place`: missing `path` or `base64` | invalid "
       "parameters for `media.get`: not a video or sound | invalid parameters for `media.get`: no such object | "
       "invalid parameters for `media.get`: not a video or sound"},
  };
  for (const Case& c : cases) {
    // Every case starts from the document with the one placed video, so the poster asset gets id
    // 1003 whatever the other cases did.
    auto t = session_on(*placed);
    Selection sel;
    for (const std::uint64_t id : c.selection) sel.items.push_back(ItemId{id});
    t->active_doc()->selection = sel;
    EXPECT_EQ(test::interactive::outcome(*t, c.steps, "media.get"), c.want) << c.what;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*t))) << c.what;
  }
  // Refusals keep the document, even the poster asset of a refused change; a change undoes.
  s->active_doc()->selection.items = {ItemId{40}};
  // Serves twice: the refused call below must leave this document in place, and undoing the
  // accepted one must bring it back.
  const DocPtr before = s->active_doc()->document;
  // The image itself is good, but the selected object 40 is neither video nor sound. The
  // comparison after it would also catch a poster asset added before the refusal.
  run(*s, "media.options", poster);
  EXPECT_EQ(s->active_doc()->document, before);
  s->active_doc()->selection.items = {ItemId{1002}};
  // Success replies "null", so the string compared here tells it from an error message.
  EXPECT_EQ(run(*s, "media.options", poster), "null");
  test::creation::sound_and_undoes(*s, before, "poster");
}

}  // namespace media_transition_test
}  // namespace qv
