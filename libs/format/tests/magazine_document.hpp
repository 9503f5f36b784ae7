#pragma once
// A magazine of any number of facing pages, made through the model's own operations as a user's edits
// would make it: every spread an article threaded through a text frame on each of its pages, with
// headings, footnotes, a table on two spreads of every five, text anchors, cross-references, index
// entries, hyperlinks and an inline picture now and then; a placed picture, a group of shapes (nested
// one level) and a stroked star on every spread; contents and index stories, bookmarks, articles,
// sections and swatches. The container tests open and save a small one; bench/doc_file_bench times
// the 1,000-page one against parsing its document.json.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "geom/shapes.hpp"

namespace qv::format::test {

// The pictures a magazine places, in turn: spread i shows picture i mod size(). Asset ids follow
// the document's counter.
using MagazinePictures = std::vector<Shared<Asset::Bytes>>;

// `count` small distinct stand-ins for JPEG files (start and end markers around seeded bytes).
inline MagazinePictures magazine_small_pictures(std::size_t count) {
  MagazinePictures out;
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < count; ++i) {
    Asset::Bytes b = {0xff, 0xd8, 0xff, 0xe0};
    for (std::size_t n = 0; n < 600 + 37 * i; ++n) b.push_back(static_cast<std::uint8_t>(rng()));
    b.insert(b.end(), {0xff, 0xd9});
    out.push_back(share(std::move(b)));
  }
  return out;
}

// The text of a paragraph of article `article`: `words` words from a fixed list, some not ASCII.
inline std::string magazine_words(std::mt19937& rng, std::size_t words) {
  static const char* const list[] = {"layout", "the", "of", "page", "spread", "caf\u00e9", "type", "and",
                                     "na\u00efve", "\u201cquoted\u201d", "grid", "colour", "\u2014", "margin",
                                     "frame", "story", "Stra\u00dfe", "\u65e5\u672c", "text", "a"};
  std::string out;
  for (std::size_t w = 0; w < words; ++w) {
    if (w) out += ' ';
    out += list[rng() % std::size(list)];
  }
  return out + '.';
}

inline Document magazine_document(std::size_t pages, const MagazinePictures& pictures = magazine_small_pictures(12)) {
  NewDocument settings;
  settings.title = "Magazine";
  settings.pages = pages;
  settings.columns = 2;
  Document doc = Document::new_(settings);
  doc.created = 1'700'000'000;
  doc.modified = 1'700'000'600;
  const LayerId layer = doc.layers.front().id;
  std::mt19937 rng(2024);

  styles::Styles& styles = doc.styles_mut();
  for (const char* name : {"Heading", "Body", "Caption"}) {
    styles::ParagraphStyle s;
    s.name = name;
    s.based_on = std::string(styles::basic_paragraph);
    s.para.edit().space_after = 6.0;
    if (std::string_view(name) == "Heading") s.chars.edit().size = 18.5;
    styles.paragraph.push_back(std::move(s));
  }
  Swatch accent;
  accent.name = "Accent";
  accent.value = SwatchValue::Color{Color::cmyk(0.1f, 0.8f, 0.3f, 0), ColorType::Process};
  doc.swatches.push_back(accent);
  Swatch spot;
  spot.name = "Spot Green";
  spot.value = SwatchValue::Color{Color::cmyk(0.9f, 0, 0.7f, 0.1f), ColorType::Spot};
  doc.swatches.push_back(spot);

  std::vector<AssetId> assets;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Asset a;
    a.id = AssetId{ids::take(doc.next_id)};
    a.name = "photo-" + std::to_string(i) + ".jpg";
    a.mime = "image/jpeg";
    a.bytes = pictures[i];
    assets.push_back(a.id);
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
  }

  ParaFormat heading, body;
  heading.style = "Heading";
  body.style = "Body";
  const std::size_t spreads = doc.spreads.size();
  std::uint64_t anchor_id = 0;
  std::optional<std::pair<StoryId, std::uint64_t>> last_anchor;  // the previous article's anchor
  for (std::size_t s = 0; s < spreads; ++s) {
    const Spread& spread = *doc.spreads[s];
    std::vector<Rect> pages_at;
    for (const Page& p : spread.pages) pages_at.push_back({p.x + 36, 36, p.x + p.width - 36, p.height - 36});

    // The article: a heading and body paragraphs, threaded through a frame on each page.
    std::string text = "Article " + std::to_string(s + 1);
    for (int para = 0; para < 5; ++para) text += '\n' + magazine_words(rng, 40 + rng() % 60);
    auto made = doc.add_text_frame(SpreadRef::doc(s), pages_at.front(), layer, text, body);
    if (!made) continue;
    const auto [first_frame, story_id] = *made;
    for (std::size_t k = 1; k < pages_at.size(); ++k) {
      Item frame(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle, shapes::rectangle(pages_at[k]));
      frame.content = TextFrame{story_id, TextFrameOptions{}};
      doc.story_mut(story_id)->frames.edit().push_back(frame.id);
      (void)doc.insert_item(SpreadRef::doc(s), std::move(frame));
    }
    Story& story = *doc.story_mut(story_id);
    story.paras.front() = heading;
    const std::size_t heading_end = story.text.find('\n');
    // Notes, marks and tables, each inserted at the end of a paragraph so the positions stay simple.
    story.insert_note(heading_end + 20, "Source: " + magazine_words(rng, 8), body);
    story.insert_note(story.text.size() - 1, magazine_words(rng, 12), body);
    const std::uint64_t anchor = story.insert_anchor(heading_end, "Article " + std::to_string(s + 1), anchor_id);
    anchor_id = std::max(anchor_id, anchor);
    if (last_anchor) story.insert_xref(story.text.size() - 1, CrossRef{last_anchor->second, "Page Number"});
    last_anchor = {story_id, anchor};
    IndexRef entry;
    entry.topics = {"Articles", "Article " + std::to_string(s + 1)};
    story.insert_index_ref(heading_end, entry);
    if (s % 5 == 0 || s % 5 == 3) {
      std::vector<std::vector<std::string>> rows = {{"Issue", "Pages", "Price"}};
      for (int r = 0; r < 4; ++r) {
        rows.push_back({"No. " + std::to_string(r + 1), std::to_string(rng() % 200), "\u20ac" + std::to_string(rng() % 20)});
      }
      story.insert_table(story.text.size(), Table::from_strings(ids::take(doc.next_id), rows, body, CharFormat{}, 240));
    }
    if (s % 7 == 0 && !assets.empty()) {
      Item inline_picture(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle, shapes::rectangle({0, 0, 40, 30}));
      Graphic g;
      g.asset = assets[s % assets.size()];
      g.size = {400, 300};
      g.xf = Affine::scale(0.1, 0.1);
      inline_picture.content = Content(g);
      story.insert_object(heading_end + 1, AnchoredObject(std::move(inline_picture), AnchorPosition{}));
    }
    doc.hyperlinks.push_back(Hyperlink{ids::take(doc.next_id), "Link " + std::to_string(s + 1),
                                       StoryTextPlace{story_id, heading_end + 1, heading_end + 9},
                                       HyperlinkDest::Url{"https://example.com/issue/" + std::to_string(s + 1)}});

    // A picture, a group of shapes and a star on the last page of the spread.
    const Rect& page = pages_at.back();
    if (!assets.empty()) {
      Item picture(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle,
                   shapes::rectangle({page.x0, page.y1 - 200, page.x0 + 240, page.y1 - 20}));
      Graphic g;
      g.asset = assets[s % assets.size()];
      g.size = {1200, 900};
      g.xf = Affine::translate(page.x0, page.y1 - 200) * Affine::scale(0.2, 0.2);
      g.auto_fit = Fitting::fillProportionally;
      picture.content = Content(g);
      picture.stroke.swatch = "[Black]";
      picture.stroke.weight = 0.5;
      (void)doc.insert_item(SpreadRef::doc(s), std::move(picture));
    }
    Item box(ItemId{ids::take(doc.next_id)}, layer, Shape::rectangle, shapes::rectangle({0, 0, 80, 40}));
    box.fill = Fill::with_swatch("Accent");
    box.fill.tint = 0.5f;
    Item ring(ItemId{ids::take(doc.next_id)}, layer, Shape::oval, shapes::ellipse({10, 5, 70, 35}));
    ring.stroke = Stroke{};
    ring.stroke.swatch = "Spot Green";
    ring.stroke.weight = 2.25;
    ring.opacity = 0.75f;
    Item rule(ItemId{ids::take(doc.next_id)}, layer, Shape::graphicLine, shapes::line(0, 45, 80, 45));
    rule.stroke = Stroke{};
    rule.stroke.end = Arrowhead::triangle;
    Item inner(ItemId{ids::take(doc.next_id)}, layer, Shape::group, PathData{});
    inner.content = Content(Content::Group({share(std::move(ring)), share(std::move(rule))}));
    Item group(ItemId{ids::take(doc.next_id)}, layer, Shape::group, PathData{});
    group.content = Content(Content::Group({share(std::move(box)), share(std::move(inner))}));
    group.xf = Affine::translate(page.x1 - 90, 50);
    group.name = "Badge " + std::to_string(s + 1);
    (void)doc.insert_item(SpreadRef::doc(s), std::move(group));
    Item star(ItemId{ids::take(doc.next_id)}, layer, Shape::polygon,
              shapes::star(5, page.x1 - 40, page.y1 - 40, 20, 8, 0.1 * static_cast<double>(s)));
    star.stroke = Stroke{};
    star.stroke.type = StrokeType::Dashed{{3, 2}};
    star.fill = Fill::with_swatch("Spot Green");
    (void)doc.insert_item(SpreadRef::doc(s), std::move(star));

    if (s % 50 == 0) {
      doc.bookmarks.push_back(Bookmark("Part " + std::to_string(s / 50 + 1), s * 2,
                                       {Bookmark("Article " + std::to_string(s + 1), s * 2)}));
      doc.articles.push_back(Article{"Part " + std::to_string(s / 50 + 1), {first_frame}, true});
    }
  }

  // Contents and index: generated stories in frames of the first page.
  const Rect first = {doc.spreads.front()->pages.front().x + 36, 36, doc.spreads.front()->pages.front().x + 200, 300};
  if (auto contents = doc.add_text_frame(SpreadRef::doc(0), first, layer, "Contents", heading)) {
    doc.toc = Toc{contents->second, "Contents", {TocEntry{"Heading", 1, "Body", TocPageNumber::after, "\t"}}, true, "Heading"};
  }
  if (auto index = doc.add_text_frame(SpreadRef::doc(0), {first.x0, 320, first.x1, 600}, layer, "Index", heading)) {
    IndexSpec spec;
    spec.story = index->second;
    doc.index = spec;
  }
  if (pages > 8) {
    Section second;
    second.start = pages / 2;
    second.style = attrs::NumberStyle::upperRoman;
    second.prefix = "B-";
    second.include_prefix = true;
    doc.sections.push_back(second);
  }
  doc.user_words = {"quorvel", "na\u00efve"};
  return doc;
}

}  // namespace qv::format::test
