// Whole documents through the native file: a magazine as a user would make it, and random documents
// of finite values, saved, opened and saved again.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/deflate.hpp"
#include "base/json_write.hpp"
#include "base/zip.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "doc/tests/attr_gen.hpp"
#include "format/container.hpp"
#include "format/document.hpp"
#include "format/tests/magazine_document.hpp"
#include "geom/shapes.hpp"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two documents are equal as files are: the same root record and the same bytes under every asset id.
void document_file_expect_equal(const Document& a, const Document& b, const std::string& what) {
  auto text_a = format::write_document(a);
  auto text_b = format::write_document(b);
  ASSERT_TRUE(text_a && text_b) << what;
  EXPECT_TRUE(*text_a == *text_b) << what << ": the root records differ";
  ASSERT_EQ(a.assets.size(), b.assets.size()) << what;
  for (const auto& [id, asset] : a.assets) {
    const Shared<Asset>* other = b.assets.get(id);
    ASSERT_TRUE(other) << what << ": asset " << id.value;
    EXPECT_TRUE(Asset::same_bytes(asset->bytes, (*other)->bytes)) << what << ": asset " << id.value;
  }
}

// Saved, opened and saved again: the opened document passes the check, equals the saved one (less
// what saving drops: unused and duplicate assets), and saves to the same bytes.
void document_file_round_trip(const Document& doc, const std::string& what) {
  auto saved = format::save(doc);
  ASSERT_TRUE(saved) << what << ": " << saved.error().text();
  auto opened = format::load(*saved);
  ASSERT_TRUE(opened) << what << ": " << opened.error().text();
  EXPECT_TRUE(opened->check()) << what;
  Document compacted = doc;
  compacted.compact_assets();
  document_file_expect_equal(*opened, compacted, what);
  auto again = format::save(*opened);
  ASSERT_TRUE(again) << what;
  EXPECT_TRUE(*again == *saved) << what << ": the second save differs";
}

// The first line of a pretty text not indented two spaces for each array and object open before it
// (one fewer on a line that closes one), with its number; empty when there is none. Spreads and
// stories are written in parts on several threads: each must sit as deep as written in one piece.
std::string misindented_line(std::string_view text) {
  std::size_t depth = 0, line = 1;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      in_string = escaped || c != '"';
      escaped = !escaped && c == '\\';
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && depth > 0) --depth;
    if (c != '\n') continue;
    ++line;
    const std::size_t first = text.find_first_not_of(' ', i + 1);
    if (first == std::string_view::npos) break;
    const bool closes = text[first] == '}' || text[first] == ']';
    const std::size_t expected = 2 * (closes && depth > 0 ? depth - 1 : depth);
    if (first - (i + 1) != expected) return std::to_string(line) + ": " + std::string(text.substr(i + 1, 60));
  }
  return {};
}

TEST(DocumentFile, AMagazineOpensEqualAndSavesTheSameBytes) {
  const Document doc = format::test::magazine_document(24);
  ASSERT_TRUE(doc.check()) << doc.check().error().message();
  // What it holds: 13 spreads of articles, each with its notes, marks and items.
  std::size_t tables = 0, notes = 0, items = 0;
  for (const auto& [id, story] : doc.stories) {
    tables += story->tables.size();
    notes += story->notes.size();
  }
  for (const auto& spread : doc.spreads) items += spread->items.size();
  EXPECT_EQ(doc.spreads.size(), 13u);
  EXPECT_EQ(tables, 5u);
  EXPECT_EQ(notes, 26u);
  EXPECT_GE(items, 13u * 4);
  EXPECT_TRUE(doc.toc && doc.index);
  document_file_round_trip(doc, "magazine");
  const auto text = format::write_document(doc);
  ASSERT_TRUE(text);
  EXPECT_EQ(misindented_line(*text), "");
}

// A document of several megabytes is written in pieces (where saving deflates them): the stories
// and spreads of one with many, each written on a thread of its own, and the text of one long story
// in pieces of up to a megabyte, rather than copied into buffers twice as large. The pieces join to the text written in one buffer byte for byte.
TEST(DocumentFile, ALargeDocumentsPiecesJoinToItsText) {
  Document story_doc = Document::new_(NewDocument{});
  std::string text;
  for (int i = 0; text.size() < 3 * json::Writer::kPieceBytes; ++i) {
    text += "Paragraph " + std::to_string(i) + (i % 7 ? " of plain words" : " caf\xc3\xa9 \"quoted\"\t") + "\n";
  }
  ASSERT_TRUE(story_doc.add_text_frame(SpreadRef::doc(0), {36, 36, 300, 200}, story_doc.layers.front().id, text,
                                       ParaFormat{}));
  const struct {
    const char* name;
    Document doc;
    std::size_t least_pieces;
  } cases[] = {
      {"magazine", format::test::magazine_document(24), 20},
      {"one long story", std::move(story_doc), 6},
  };
  for (const auto& c : cases) {
    const auto whole = format::write_document(c.doc);
    const auto pieces = format::write_document_pieces(c.doc);
    ASSERT_TRUE(whole && pieces) << c.name;
    std::string joined;
    for (const std::string& p : *pieces) joined += p;
    EXPECT_GE(pieces->size(), c.least_pieces) << c.name;
    EXPECT_TRUE(joined == *whole) << c.name;
    // Deflated where they lie, they give the bytes the one text gives: the file is the same.
    const std::vector<std::string_view> views(pieces->begin(), pieces->end());
    std::vector<std::uint8_t> from_pieces, from_whole;
    ASSERT_TRUE(flate::raw_into(from_pieces, std::span<const std::string_view>(views), flate::kNativeDocument));
    ASSERT_TRUE(flate::raw_into(from_whole, std::span(reinterpret_cast<const std::uint8_t*>(whole->data()), whole->size()),
                                flate::kNativeDocument));
    EXPECT_TRUE(from_pieces == from_whole) << c.name;
  }
}

// ---- Random documents --------------------------------------------------------------------------------

// A document of random content with every number drawn from all finite values and texts with escapes,
// control and non-ASCII characters: stories with paragraph and character overrides, notes, tables,
// anchors, cross-references, index entries and inline objects; items of every shape, grouped up to
// three deep, with random geometry, fills, strokes and opacity; swatches, hyperlinks and bookmarks.
struct DocumentFileGen {
  attrs::test::Gen gen;
  Document doc;

  explicit DocumentFileGen(std::uint32_t seed) : gen{std::mt19937(seed), true} {
    NewDocument settings;
    settings.pages = 1 + static_cast<std::size_t>(gen.pick(5));
    settings.facing_pages = gen.pick(2) == 0;
    settings.title = gen.draw<std::string>();
    doc = Document::new_(settings);
    doc.created = static_cast<std::int64_t>(gen.rng()) << gen.pick(31);
    doc.modified = -static_cast<std::int64_t>(gen.rng());
    for (int n = gen.pick(4); n > 0; --n) {
      Swatch s;
      s.name = "Swatch " + std::to_string(doc.swatches.size());
      s.value = SwatchValue::Color{Color::cmyk(gen.draw<float>(), gen.draw<float>(), gen.draw<float>(), gen.draw<float>()),
                                   ColorType::Process};
      doc.swatches.push_back(std::move(s));
    }
    for (int n = 1 + gen.pick(3); n > 0; --n) add_story();
    for (int n = gen.pick(6); n > 0; --n) {
      Item item = random_item(gen.pick(4));
      (void)doc.insert_item(SpreadRef::doc(static_cast<std::size_t>(gen.pick(static_cast<int>(doc.spreads.size())))),
                            std::move(item));
    }
    for (int n = gen.pick(3); n > 0; --n) {
      doc.bookmarks.push_back(Bookmark(gen.draw<std::string>(), gen.rng() % settings.pages,
                                       {Bookmark(gen.draw<std::string>(), 0)}));
    }
    doc.user_words = {gen.draw<std::string>()};
  }

  double number() { return gen.draw<double>(); }
  Rect rect() { return {number(), number(), number(), number()}; }

  // A place in `text` where a marker may go: a character start.
  std::size_t position(const std::string& text) {
    std::vector<std::size_t> starts = {0, text.size()};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) starts.push_back(i);
    }
    return starts[static_cast<std::size_t>(gen.pick(static_cast<int>(starts.size())))];
  }

  ParaFormat para_format() {
    ParaFormat p;
    p.style = gen.pick(2) ? std::string(styles::basic_paragraph) : gen.draw<std::string>();
    p.para = gen.sparse<attrs::ParaAttrFields>();
    p.chars = gen.sparse<attrs::CharAttrFields>();
    return p;
  }

  void add_story() {
    std::string text;
    for (int n = 1 + gen.pick(4); n > 0; --n) text += (text.empty() ? "" : "\n") + gen.draw<std::string>() + " text";
    const LayerId layer = doc.layers.front().id;
    auto made = doc.add_text_frame(SpreadRef::doc(0), rect(), layer, text, para_format());
    if (!made) return;
    Story& story = *doc.story_mut(made->second);
    for (ParaFormat& p : story.paras) p = para_format();
    for (int n = gen.pick(4); n > 0; --n) {
      const std::size_t a = position(story.text), b = position(story.text);
      story.format_chars(std::min(a, b), std::max(a, b), [&](CharFormat& f) {
        f.over = gen.sparse<attrs::CharAttrFields>();
        if (gen.pick(3) == 0) f.style = gen.draw<std::string>();
      });
    }
    std::uint64_t anchor = 0;
    for (int n = gen.pick(8); n > 0; --n) {
      const std::size_t at = position(story.text);
      switch (gen.pick(6)) {
        case 0:
          story.insert_note(at, gen.draw<std::string>(), para_format());
          break;
        case 1:
          anchor = story.insert_anchor(at, gen.draw<std::string>(), anchor);
          break;
        case 2:
          story.insert_xref(at, CrossRef{anchor, gen.draw<std::string>()});
          break;
        case 3: {
          IndexRef ref;
          ref.topics = {gen.draw<std::string>(), "topic"};
          story.insert_index_ref(at, ref);
          break;
        }
        case 4:
          story.insert_table(at, Table::from_strings(ids::take(doc.next_id), {{gen.draw<std::string>(), "b"}, {"c"}},
                                                     para_format(), CharFormat{}, number()));
          break;
        default:
          story.insert_object(at, AnchoredObject(random_item(1), AnchorPosition{}));
          break;
      }
    }
    if (gen.pick(2) == 0) {
      const std::size_t a = position(story.text), b = position(story.text);
      doc.hyperlinks.push_back(Hyperlink{ids::take(doc.next_id), gen.draw<std::string>(),
                                         StoryTextPlace{made->second, std::min(a, b), std::max(a, b)},
                                         HyperlinkDest::Url{gen.draw<std::string>()}});
    }
  }

  // An item of a random shape; a group of up to three members, `depth` levels deep, when depth > 0.
  Item random_item(int depth) {
    static constexpr Shape shapes_[] = {Shape::rectangle, Shape::oval, Shape::polygon, Shape::graphicLine, Shape::path};
    const LayerId layer = doc.layers.front().id;
    if (depth > 0 && gen.pick(2) == 0) {
      std::vector<Shared<Item>> members;
      for (int n = 1 + gen.pick(3); n > 0; --n) members.push_back(share(random_item(depth - 1)));
      Item group(ItemId{ids::take(doc.next_id)}, layer, Shape::group, PathData{});
      group.content = Content(Content::Group(std::move(members)));
      group.xf = Affine{number(), number(), number(), number(), number(), number()};
      return group;
    }
    const Shape shape = shapes_[gen.pick(5)];
    PathData path = shape == Shape::oval            ? shapes::ellipse(rect())
                    : shape == Shape::graphicLine   ? shapes::line(number(), number(), number(), number())
                    : shape == Shape::polygon       ? shapes::star(3 + gen.rng() % 9, number(), number(), number(), number(), number())
                                                    : shapes::rectangle(rect());
    Item item(ItemId{ids::take(doc.next_id)}, layer, shape, std::move(path));
    item.xf = Affine{number(), number(), number(), number(), number(), number()};
    item.fill.swatch = doc.swatches[static_cast<std::size_t>(gen.pick(static_cast<int>(doc.swatches.size())))].name;
    item.fill.tint = gen.draw<float>();
    if (gen.pick(2) == 0) item.fill.gradient_angle = number();
    item.stroke = Stroke{};
    item.stroke.weight = number();
    item.stroke.miter_limit = number();
    if (gen.pick(2) == 0) item.stroke.type = StrokeType::Dashed{{number(), number()}};
    item.opacity = gen.draw<float>();
    item.name = gen.draw<std::string>();
    item.label = gen.draw<std::string>();
    return item;
  }
};

// Cheap under the sanitizers: small documents, many seeds. A failing seed is named, to become a case.
TEST(DocumentFile, RandomDocumentsOfFiniteValuesReopenAndSaveTheSameBytes) {
  std::size_t tables = 0, notes = 0, objects = 0, groups = 0;
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    DocumentFileGen g(seed);
    ASSERT_TRUE(g.doc.check()) << "seed " << seed << ": " << g.doc.check().error().message();
    document_file_round_trip(g.doc, "seed " + std::to_string(seed));
    if (HasFatalFailure() || HasNonfatalFailure()) break;
    for (const auto& [id, story] : g.doc.stories) {
      tables += story->tables.size();
      notes += story->notes.size();
      objects += story->objects.size();
    }
    for (const auto& spread : g.doc.spreads) {
      for (const auto& item : spread->items) groups += item->content.group() != nullptr;
    }
  }
  // The seeds reach every kind the generator makes.
  EXPECT_GT(tables, 0u);
  EXPECT_GT(notes, 0u);
  EXPECT_GT(objects, 0u);
  EXPECT_GT(groups, 0u);
}

}  // namespace
}  // namespace qv
