#include "epub/body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "doc/tables/table.hpp"
#include "epub/tests/epub_test_util.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"
#include "images/raster.hpp"

namespace qv::epub {
namespace {

using namespace qv::epub::test;

// A small picture of `kind` (an ImageMagick format name) made by ImageMagick's convert.
std::vector<std::uint8_t> picture(const std::string& kind) {
  const auto file = qv::test::temp_dir() / ("pic." + kind);
  qv::test::run("convert -size 3x2 xc:'#336699' " + kind + ":'" + file.string() + "'");
  return qv::test::read_file(file);
}

std::string path_source(std::string_view path, std::string_view, std::span<const std::uint8_t>) { return std::string(path); }

TEST(SafeMime, TypesAndExtensions) {
  const struct {
    std::string mime;
    std::string_view type, extension;
  } cases[] = {
      {"image/jpeg", "image/jpeg", "jpg"},
      {"image/jpeg; q=1", "image/jpeg", "jpg"},
      {"  video/mp4 ", "video/mp4", "mp4"},
      {"imagejpeg", "image/png", "png"},
      {"image/svg+xml/x", "image/png", "png"},
      {"/png", "image/png", "png"},
      {"image/", "image/png", "png"},
      {"image/p ng", "image/png", "png"},
      {"IMAGE/JPEG", "IMAGE/JPEG", "png"},  // case untouched, and the table is exact
      {"audio/mpeg", "audio/mpeg", "mp3"},
      {"video/quicktime", "video/quicktime", "mov"},
      {"image/" + std::string(122, 'x'), "image/png", "png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_mime(c.mime), c.type) << c.mime;
    EXPECT_EQ(ext(safe_mime(c.mime)), c.extension) << c.mime;
  }
  EXPECT_EQ(safe_mime("image/" + std::string(121, 'x')), "image/" + std::string(121, 'x'));
}

TEST(BodyHtml, SectionsTitlesAndFigures) {
  Document doc = doc_with({1});
  add_story(doc, make_story(10, "First story\nmore"), {10, 10, 100, 50});
  const std::vector<std::uint8_t> png = picture("png");
  add_asset(doc, 5, "photo.png", "image/png", png);
  Item img = graphic_item(20, {10, 60, 100, 90}, 5);
  img.export_options.align = "center";
  img.export_options.page_break_before = true;
  Item again = graphic_item(21, {10, 300, 100, 320}, 5);  // the same picture again, no alt text, no style
  again.export_options.align = "middle";
  img.alt_text = "A \"photo\"";
  add_items(doc, {img});
  std::string long_title(100, 'x');
  // Markers U+E000..U+E0FF are not counted among the 60 characters; cut between whole code points.
  add_story(doc, make_story(30, "\xEE\x80\x8A" + std::string(59, 'a') + "\xC3\xA9\xC3\xA9tail"), {10, 100, 100, 150});
  add_story(doc, make_story(40, "   \nbody"), {10, 200, 100, 250});
  add_items(doc, {again});
  add_story(doc, make_story(50, long_title), {10, 400, 100, 450});
  const BodyParts b = body_html(doc, path_source);
  EXPECT_EQ(b.body.substr(0, b.body.find("<section id=\"s2\">")),
            "<section id=\"s0\">\n<p class=\"basic-paragraph\">First story</p>\n<p class=\"basic-paragraph\">more</p>\n"
            "</section>\n"
            "<figure style=\"text-align:center;page-break-before:always;break-before:page;\"><img "
            "src=\"images/5.png\" alt=\"A &quot;photo&quot;\"/></figure>\n");
  EXPECT_NE(b.body.find("<figure><img src=\"images/5.png\" alt=\"photo.png\"/></figure>\n"), std::string::npos);
  ASSERT_EQ(b.media.size(), 1u);
  EXPECT_EQ(b.media.at("images/5.png").mime, "image/png");
  EXPECT_EQ(*b.media.at("images/5.png").bytes, png);
  ASSERT_EQ(b.toc.size(), 3u);
  EXPECT_EQ(b.toc[0], (TocEntry{"s0", "First story"}));
  EXPECT_EQ(b.toc[1], (TocEntry{"s2", std::string(59, 'a') + "\xC3\xA9"}));
  EXPECT_EQ(b.toc[2], (TocEntry{"s5", std::string(60, 'x')}));
  EXPECT_NE(b.body.find("<section id=\"s3\">"), std::string::npos);  // a blank first paragraph: no entry
}

TEST(BodyHtml, MissingAndEmptyAssetsWriteNothing) {
  Document doc = doc_with({1});
  add_asset(doc, 5, "empty", "image/png", {});
  add_asset(doc, 6, "garbage", "image/png", bytes_of("not a picture at all"));
  add_asset(doc, 7, "psd", "image/vnd.adobe.photoshop", bytes_of("8BPS\x00\x01 and the rest is missing"));
  add_items(doc, {graphic_item(20, {0, 0, 10, 10}, 5), graphic_item(21, {0, 20, 10, 30}, 999),
                  graphic_item(22, {0, 40, 10, 50}, 6), graphic_item(23, {0, 60, 10, 70}, 7)});
  const BodyParts b = body_html(doc, path_source);
  EXPECT_EQ(b.body, "");
  EXPECT_TRUE(b.media.empty());
}

// What the reading order leaves out is named: the frames of parent pages, and hidden frames or, when
// articles decide the order, the frames outside them. A story threaded through two left-out frames
// counts once; blank stories and what is written count not at all.
TEST(BodyHtml, FramesLeftOutAreNamed) {
  Document doc = doc_with({1, 1});
  add_story(doc, make_story(10, "Read me"), {10, 10, 100, 50});
  add_story(doc, make_story(30, "Hidden text"), {10, 60, 100, 90});
  add_story(doc, make_story(40, "  \n "), {10, 100, 100, 120});  // only white space: nothing to lose
  Item hidden_picture = graphic_item(50, {10, 130, 100, 160}, 5);
  hidden_picture.hidden = true;
  add_items(doc, {std::move(hidden_picture)}, 1);
  {
    Spread s = *doc.spreads[0];
    for (Shared<Item>& it : s.items)
      if (it->id == ItemId{31}) {
        Item h = *it;
        h.hidden = true;
        it = share(std::move(h));
      }
    doc.spreads[0] = share(std::move(s));
  }
  // A parent spread: a footer story threaded through two frames, a logo and a rule.
  Story footer = make_story(60, "Chapter One");
  footer.frames = {ItemId{61}, ItemId{62}};
  doc.stories.insert_or_assign(footer.id, share(std::move(footer)));
  Spread parent;
  parent.id = SpreadId{7};
  parent.pages = doc.spreads[0]->pages;
  Item rule = frame_item(64, {10, 270, 190, 271});  // a line drawn on every page, counted with the frames
  rule.stroke = Stroke{};
  for (Item it : {text_item(61, {10, 280, 100, 295}, 60), text_item(62, {110, 280, 190, 295}, 60),
                  graphic_item(63, {10, 10, 30, 30}, 5), rule})
    parent.items.push_back(share(std::move(it)));
  doc.parents.push_back(share(std::move(parent)));
  // A hidden group hides its members: the picture in it is a hidden frame, its filled shape is not
  // a shape left out, as a hidden shape is not.
  Item filled = frame_item(71, {10, 170, 50, 190});
  filled.fill.swatch = "Red";
  Item hidden_group = group_of(70, {graphic_item(72, {60, 170, 100, 190}, 5), std::move(filled)});
  hidden_group.hidden = true;
  add_items(doc, {std::move(hidden_group)});

  EXPECT_EQ(body_html(doc, path_source).warnings,
            (std::vector<std::string>{
                "3 frames on parent pages were not written (a reflowing book has no pages to repeat parent-page items on)",
                "3 hidden frames were not written"}));

  // Articles decide the order: a hidden member is written, and the frames in no exporting article
  // are named instead of the hidden ones.
  doc.articles = {Article{.name = "A", .items = {ItemId{31}}, .export_ = true}};
  EXPECT_EQ(body_html(doc, path_source).warnings,
            (std::vector<std::string>{
                "3 frames on parent pages were not written (a reflowing book has no pages to repeat parent-page items on)",
                "3 frames outside the exported articles were not written"}));

  // Nothing left out, nothing said.
  Document plain = doc_with({1});
  add_story(plain, make_story(10, "Read me"), {10, 10, 100, 50});
  EXPECT_TRUE(body_html(plain, path_source).warnings.empty());
}

// A shape that draws something (a fill, a stroke, an effect) has no place in a reflowing book and is
// named, inside a group too; one that draws nothing, a hidden one and a non-printing one are not. A
// written picture keeps its frame's opacity and drop shadow, and a story its first frame's; the
// effects CSS has no counterpart for are named.
TEST(BodyHtml, ShapesAreNamedAndOpacityAndShadowsWritten) {
  const std::vector<std::string> one_shape = {"1 shape was not written"};
  const struct {
    const char* what;
    bool picture, grouped;
    void (*set)(Item&);
    std::string style;  // the picture's style attribute, "" for none
    std::vector<std::string> warnings;
  } cases[] = {
      {"filled", false, false, [](Item& i) { i.fill.swatch = "Red"; }, "", one_shape},
      {"stroked, in a group", false, true, [](Item& i) { i.stroke = Stroke{}; }, "", one_shape},
      {"only a shadow", false, false, [](Item& i) { i.effects.drop_shadow.on = true; }, "", one_shape},
      {"drawing nothing", false, false, [](Item&) {}, "", {}},
      {"hidden", false, false, [](Item& i) { i.fill.swatch = "Red"; i.hidden = true; }, "", {}},
      {"non-printing", false, false, [](Item& i) { i.fill.swatch = "Red"; i.nonprinting = true; }, "", {}},
      {"picture at 60 %", true, false, [](Item& i) { i.opacity = 0.6f; }, "opacity: 0.600;", {}},
      {"picture with a shadow", true, false,
       [](Item& i) {
         i.effects.drop_shadow.on = true;
         i.effects.drop_shadow.color = "Red";
       },
       "filter: drop-shadow(4.950pt 4.950pt 5.000pt rgba(255, 0, 0, 0.750));", {}},
      {"picture with a fill at a tint", true, false,
       [](Item& i) {
         i.fill.swatch = "Red";
         i.fill.tint = 0.3f;
       },
       "background-color: #ffb2b2;", {}},
      {"picture with a dashed stroke", true, false,
       [](Item& i) {
         i.stroke.swatch = "Red";
         i.stroke.weight = 2;
         i.stroke.type = StrokeType::of(StrokeType::Kind::dashed);
       },
       "outline: 2.000pt dashed #ff0000; outline-offset: -1.000pt;", {}},
      {"picture stroked outside, with round joins", true, false,
       [](Item& i) {
         i.stroke.swatch = "Red";
         i.stroke.weight = 2;
         i.stroke.align = StrokeAlign::outside;
         i.stroke.join = Join::round;
       },
       "border: 2.000pt solid #ff0000; border-radius: 1.000pt;", {}},
      {"picture stroked inside, bevelled, in dashes of given lengths with coloured gaps", true, false,
       [](Item& i) {
         i.stroke.swatch = "Red";
         i.stroke.weight = 2;
         i.stroke.align = StrokeAlign::inside;
         i.stroke.join = Join::bevel;
         i.stroke.type = StrokeType::Dashed{{6, 2}};
         i.stroke.gap_swatch = "Red";
       },
       "outline: 2.000pt dashed #ff0000; outline-offset: -2.000pt;",
       {"3 frame stroke details were not written (CSS draws no dash lengths, gap colours, patterned lines or bevelled "
        "corners)"}},
      {"picture in a wavy line whose miters are cut", true, false,
       [](Item& i) {
         i.stroke.swatch = "Red";
         i.stroke.weight = 1;
         i.stroke.align = StrokeAlign::outside;
         i.stroke.type = StrokeType::of(StrokeType::Kind::wavy);
         i.stroke.miter_limit = 1;
       },
       "border: 1.000pt solid #ff0000;",
       {"2 frame stroke details were not written (CSS draws no dash lengths, gap colours, patterned lines or bevelled "
        "corners)"}},
      {"picture in Color Burn", true, false, [](Item& i) { i.blend = BlendMode::ColorBurn; },
       "mix-blend-mode: color-burn;", {}},
      {"picture with a fill of no plain colour", true, false, [](Item& i) { i.fill.swatch = "Nowhere"; }, "",
       {"1 frame fill or stroke without a plain colour was not written"}},
      {"picture with a glow and a bevel", true, false,
       [](Item& i) {
         i.effects.outer_glow.on = true;
         i.effects.bevel.on = true;
       },
       "", {"2 effects other than drop shadows were not written"}},
  };
  for (const auto& c : cases) {
    Document doc = doc_with({1});
    add_asset(doc, 5, "photo.png", "image/png", picture("png"));
    Item item = c.picture ? graphic_item(20, {10, 10, 50, 50}, 5) : frame_item(20, {10, 10, 50, 50});
    c.set(item);
    add_items(doc, {c.grouped ? group_of(21, {std::move(item)}) : std::move(item)});
    const BodyParts b = body_html(doc, path_source);
    EXPECT_EQ(b.warnings, c.warnings) << c.what;
    if (c.picture) {
      const std::string img = "<img src=\"images/5.png\" alt=\"photo.png\"";
      EXPECT_NE(b.body.find(c.style.empty() ? img + "/>" : img + " style=\"" + c.style + "\"/>"), std::string::npos)
          << c.what << "\n" << b.body;
    } else {
      EXPECT_EQ(b.body, "") << c.what;
    }
  }
  // A story's section takes the look of its first frame.
  Document doc = doc_with({1});
  add_story(doc, make_story(10, "Faded"), {10, 10, 100, 50});
  Item frame = *doc.spreads[0]->items.back();
  frame.opacity = 0.25f;
  add_items(doc, {frame});
  make_mut(doc.spreads[0]).items.erase(make_mut(doc.spreads[0]).items.begin());
  EXPECT_EQ(body_html(doc, path_source).body.substr(0, 45), "<section id=\"s0\" style=\"opacity: 0.250;\">\n<p ");
}

// A story's section takes its first frame's insets as padding inside the frame's border, less the
// part of the stroke that lies inside the frame's edge, which print measures them from: the section's
// text stood against its border. The section holds the text of every frame of the thread, and a later
// frame that looks otherwise was dropped without a word: it is named.
TEST(BodyHtml, SectionsKeepTheirFramesInsetsAndNameLaterFramesLookingOtherwise) {
  const std::string later = "1 look of a threaded frame after the first was not written (a story's section takes its "
                            "first frame's look)";
  const struct {
    const char* what;
    void (*first)(Item&);
    void (*second)(Item&);  // null: a story of one frame
    std::string style;      // the section's style attribute, "" for none
    std::vector<std::string> warnings;
  } cases[] = {
      {"insets, no stroke", [](Item& i) { i.content.text()->options.inset = {6, 3, 12, 0}; }, nullptr,
       "padding: 6.000pt 0.000pt 12.000pt 3.000pt;", {}},
      {"insets inside a centred stroke",
       [](Item& i) {
         i.content.text()->options.inset = {6, 6, 6, 1};
         i.stroke.swatch = "Red";
         i.stroke.weight = 4;
       },
       nullptr, "border: 4.000pt solid #ff0000; padding: 4.000pt 0.000pt 4.000pt 4.000pt;", {}},
      {"insets inside an outside stroke",
       [](Item& i) {
         i.content.text()->options.inset = {6, 6, 6, 6};
         i.stroke.swatch = "Red";
         i.stroke.weight = 4;
         i.stroke.align = StrokeAlign::outside;
       },
       nullptr, "border: 4.000pt solid #ff0000; padding: 6.000pt 6.000pt 6.000pt 6.000pt;", {}},
      {"a later frame alike", [](Item& i) { i.fill.swatch = "Red"; }, [](Item& i) { i.fill.swatch = "Red"; },
       "background-color: #ff0000;", {}},
      {"a later frame filled otherwise", [](Item& i) { i.fill.swatch = "Red"; }, [](Item&) {},
       "background-color: #ff0000;", {later}},
      {"a later frame with insets of its own", [](Item&) {},
       [](Item& i) { i.content.text()->options.inset = {9, 9, 9, 9}; }, "", {later}},
  };
  for (const auto& c : cases) {
    Document doc = doc_with({1});
    Story story = make_story(10, "Threaded");
    story.frames = {ItemId{11}, ItemId{12}};
    if (!c.second) story.frames = {ItemId{11}};
    doc.stories.insert_or_assign(story.id, share(std::move(story)));
    Item first = text_item(11, {10, 10, 100, 50}, 10);
    c.first(first);
    std::vector<Item> items{std::move(first)};
    if (c.second) {
      Item second = text_item(12, {10, 60, 100, 100}, 10);
      c.second(second);
      items.push_back(std::move(second));
    }
    add_items(doc, std::move(items));
    const BodyParts b = body_html(doc, path_source);
    const std::string open = c.style.empty() ? "<section id=\"s0\">" : "<section id=\"s0\" style=\"" + c.style + "\">";
    EXPECT_TRUE(b.body.starts_with(open)) << c.what << "\n" << b.body;
    EXPECT_EQ(b.warnings, c.warnings) << c.what;
  }
}

// A cell keeps its insets as padding, in rem of the 12 point base, and where its text sits; a
// justified cell, which CSS cannot spread, is set at the top and named.
TEST(BodyHtml, TableCellsKeepTheirInsetsAndVerticalJustification) {
  const std::string justified = "1 vertical justification of a table cell was not written (the text is set at the top)";
  const struct {
    const char* what;
    std::array<double, 4> insets;  // top, left, bottom, right
    VerticalJustification vj;
    std::string style;
    std::vector<std::string> warnings;
  } cases[] = {
      {"defaults", {4, 4, 4, 4}, VerticalJustification::top, "padding: 0.333rem 0.333rem 0.333rem 0.333rem; vertical-align: top;", {}},
      {"each edge its own, centred", {6, 3, 12, 0}, VerticalJustification::center,
       "padding: 0.500rem 0.000rem 1.000rem 0.250rem; vertical-align: middle;", {}},
      {"below 0 and not finite, at the bottom", {-2, std::nan(""), 24, 1}, VerticalJustification::bottom,
       "padding: 0.000rem 0.083rem 2.000rem 0.000rem; vertical-align: bottom;", {}},
      {"justified", {4, 4, 4, 4}, VerticalJustification::justify,
       "padding: 0.333rem 0.333rem 0.333rem 0.333rem; vertical-align: top;", {justified}},
  };
  for (const auto& c : cases) {
    Document doc = doc_with({1});
    Story story = make_story(10, "x");
    Table t = Table::new_(0, 1, 1, 0, 0, 100);
    t.cells[0].text = Story::with_text(StoryId{}, "c", ParaFormat{});
    t.cells[0].insets = c.insets;
    t.cells[0].vj = c.vj;
    story.insert_table(1, std::move(t));
    add_story(doc, std::move(story), {10, 10, 100, 50});
    const BodyParts b = body_html(doc, path_source);
    EXPECT_NE(b.body.find("; " + c.style + "\"><p "), std::string::npos) << c.what << "\n" << b.body;
    EXPECT_EQ(b.warnings, c.warnings) << c.what;
  }
}

TEST(BodyHtml, PicturesReadersMayNotShowBecomePng) {
  Document doc = doc_with({1});
  const struct {
    std::uint64_t id;
    std::string kind, label;
    std::string_view stored;  // the type stored
  } cases[] = {
      {1, "tiff", "image/tiff", "image/png"},
      {2, "bmp", "image/bmp", "image/png"},
      {3, "webp", "image/webp", "image/png"},
      {4, "jpeg", "image/png", "image/png"},   // bytes contradicting their type
      {5, "jpeg", "image/jpeg; q=1", "image/jpeg"},
      {6, "gif", "image/gif", "image/gif"},
      {7, "png", "image/png", "image/png"},
  };
  double y = 0;
  for (const auto& c : cases) {
    add_asset(doc, c.id, c.kind, c.label, picture(c.kind));
    add_items(doc, {graphic_item(100 + c.id, {0, y, 10, y + 5}, c.id)});
    y += 10;
  }
  const BodyParts b = body_html(doc, path_source);
  for (const auto& c : cases) {
    const std::string path = "images/" + std::to_string(c.id) + "." + std::string(ext(c.stored));
    ASSERT_TRUE(b.media.contains(path)) << c.kind << " " << path;
    const MediaFile& f = b.media.at(path);
    EXPECT_EQ(f.mime, c.stored) << c.kind;
    EXPECT_EQ(images::mime(*f.bytes), c.stored) << c.kind;
    const auto px = images::decode_rgba(*f.bytes);
    ASSERT_TRUE(px) << c.kind;
    EXPECT_EQ(px->width, 3u);
    EXPECT_EQ(px->height, 2u);
    if (c.stored == "image/png" && c.kind != "png" && c.kind != "jpeg") {
      EXPECT_NEAR(px->pixels[0], 0x33, 4) << c.kind;  // WebP is lossy
    }
  }
}

TEST(BodyHtml, VideoAudioAndPosters) {
  Document doc = doc_with({1});
  add_asset(doc, 5, "clip <1>.mp4", "video/mp4", bytes_of("....ftypisom"));
  add_asset(doc, 6, "song.mp3", "audio/mpeg", bytes_of("ID3 and more"));
  add_asset(doc, 7, "still", "image/png", picture("png"));
  add_asset(doc, 8, "bmp still", "image/bmp", picture("bmp"));
  Item video = graphic_item(20, {0, 0, 10, 10}, 5);
  video.media = MediaOptions{.play_on_page_load = true, .loop = true, .controls = true, .poster = AssetId{8}};
  Item audio = graphic_item(21, {0, 20, 10, 30}, 6);
  audio.media = MediaOptions{.poster = AssetId{7}};
  Item plain = graphic_item(22, {0, 40, 10, 50}, 5);
  add_items(doc, {video, audio, plain});
  const BodyParts b = body_html(doc, [](std::string_view path, std::string_view mime, std::span<const std::uint8_t> bytes) {
    return std::string(path) + "|" + std::string(mime) + "|" + std::to_string(bytes.size());
  });
  EXPECT_EQ(b.body,
            "<figure><video src=\"media/5.mp4|video/mp4|12\" controls=\"controls\" autoplay=\"autoplay\" loop=\"loop\" "
            "poster=\"images/8.png|image/png|" +
                std::to_string(b.media.at("images/8.png").bytes->size()) +
                "\">clip &lt;1&gt;.mp4</video></figure>\n"
                "<figure><audio src=\"media/6.mp3|audio/mpeg|12\">song.mp3</audio></figure>\n"
                "<figure><video src=\"media/5.mp4|video/mp4|12\">clip &lt;1&gt;.mp4</video></figure>\n");
  std::vector<std::string> paths;
  for (const auto& [p, f] : b.media) paths.push_back(p);
  // The audio's poster is stored though no attribute names it.
  EXPECT_EQ(paths, (std::vector<std::string>{"images/7.png", "images/8.png", "media/5.mp4", "media/6.mp3"}));
}

}  // namespace
}  // namespace qv::epub
