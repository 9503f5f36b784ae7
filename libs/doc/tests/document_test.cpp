#include "doc/document.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/shared_list.hpp"
#include "doc/shared_map.hpp"
#include "doc/shared_vector.hpp"
#include "doc/story/story.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

Shared<Asset> stored_asset(std::uint64_t id) {
  Asset a;
  a.id = AssetId{id};
  a.mime = "image/png";
  a.bytes = share(Asset::Bytes{std::uint8_t(id)});
  return share(std::move(a));
}

// Three document spreads and a parent; spread 1 holds a group (20) of a frame (21) and a group (22)
// holding frame 23; stories 1 to 3; assets 1 and 2.
Document sample() {
  Document d;
  d.spreads.push_back(share(spread_with(1, {rect_item(10, {0, 0, 10, 10})})));
  d.spreads.push_back(share(spread_with(
      2, {rect_item(11, {0, 0, 10, 10}),
          group_item(20, {share(rect_item(21, {0, 0, 5, 5})),
                          share(group_item(22, {share(rect_item(23, {0, 0, 5, 5})), share(rect_item(24, {0, 0, 1, 1}))}))})})));
  d.spreads.push_back(share(spread_with(1, {rect_item(12, {0, 0, 10, 10})})));
  d.parents.push_back(share(spread_with(2, {rect_item(30, {0, 0, 10, 10})})));
  for (std::uint64_t s = 1; s <= 3; ++s) d.stories.emplace(StoryId{s}, story_through(s, {}));
  d.assets.emplace(AssetId{1}, stored_asset(1));
  d.assets.emplace(AssetId{2}, stored_asset(2));
  return d;
}

const Item& member(const Shared<Item>& group, std::size_t i) { return *group->content.group()->items[i]; }

TEST(Document, CopySharesEveryPart) {
  const Document d = sample();
  const Document copy = d;
  ASSERT_EQ(copy.spreads.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(copy.spreads[i], d.spreads[i]);
  EXPECT_EQ(copy.parents[0], d.parents[0]);
  for (const auto& [id, s] : d.stories) EXPECT_EQ(*copy.stories.get(id), s);
  for (const auto& [id, a] : d.assets) EXPECT_EQ(*copy.assets.get(id), a);
  EXPECT_EQ(copy.styles, d.styles);
  EXPECT_TRUE(copy.styles);
}

TEST(Document, OneItemEditCopiesOnlyItsSpreadAndPath) {
  const Document snapshot = sample();
  Document d = snapshot;
  const Shared<Spread> old_spread = snapshot.spreads[1];
  const Shared<Item>& old_group = old_spread->items[1];

  Item* it = d.item_mut(ItemId{23});
  ASSERT_TRUE(it);
  it->name = "edited";

  EXPECT_EQ(snapshot.item(ItemId{23})->name, "");  // the snapshot never sees the change
  EXPECT_EQ(d.item(ItemId{23})->name, "edited");
  // Copied: the spread, the two groups on the path and the item.
  EXPECT_NE(d.spreads[1], old_spread);
  const Shared<Item>& group = d.spreads[1]->items[1];
  EXPECT_NE(group, old_group);
  EXPECT_NE(group->content.group()->items[1], old_group->content.group()->items[1]);
  EXPECT_NE(&member(group->content.group()->items[1], 0), &member(old_group->content.group()->items[1], 0));
  // Shared: everything beside the path.
  EXPECT_EQ(d.spreads[1]->items[0], old_spread->items[0]);
  EXPECT_EQ(group->content.group()->items[0], old_group->content.group()->items[0]);
  EXPECT_EQ(group->content.group()->items[1]->content.group()->items[1],
            old_group->content.group()->items[1]->content.group()->items[1]);
  EXPECT_EQ(d.spreads[0], snapshot.spreads[0]);
  EXPECT_EQ(d.spreads[2], snapshot.spreads[2]);
  EXPECT_EQ(d.parents[0], snapshot.parents[0]);
  for (const auto& [id, s] : snapshot.stories) EXPECT_EQ(*d.stories.get(id), s);
  EXPECT_EQ(d.styles, snapshot.styles);

  // A second edit on the now private path copies nothing more.
  const Item* before = d.item(ItemId{23});
  EXPECT_EQ(d.item_mut(ItemId{23}), before);
}

TEST(Document, ItemMutOnAnUnsharedDocumentChangesInPlace) {
  Document d = sample();
  const Spread* spread = d.spreads[1].get();
  const Item* item = d.item(ItemId{21});
  EXPECT_EQ(d.item_mut(ItemId{21}), item);
  EXPECT_EQ(d.spreads[1].get(), spread);
  EXPECT_EQ(d.item_mut(ItemId{999}), nullptr);
}

TEST(Document, StoryAndStylesCopyOnWrite) {
  const Document first = sample();
  Document d = first;
  Story* s = d.story_mut(StoryId{2});
  ASSERT_TRUE(s);
  s->text = "changed";
  EXPECT_EQ(first.story(StoryId{2})->text, "");
  EXPECT_EQ(d.story(StoryId{2})->text, "changed");
  EXPECT_NE(*d.stories.get(StoryId{2}), *first.stories.get(StoryId{2}));
  EXPECT_EQ(*d.stories.get(StoryId{1}), *first.stories.get(StoryId{1}));
  EXPECT_EQ(*d.stories.get(StoryId{3}), *first.stories.get(StoryId{3}));
  EXPECT_EQ(d.story_mut(StoryId{9}), nullptr);
  EXPECT_EQ(d.story(StoryId{9}), nullptr);

  d.styles_mut().default_paragraph = "Body";
  EXPECT_NE(d.styles, first.styles);
  EXPECT_NE(first.styles->default_paragraph, "Body");
}

// The spread lists are shared by a copy until one of the two changes a list or a spread in it: an
// edit elsewhere (a story, an item that is not there) leaves them shared, and no change through the
// copy reaches the document it was made from, nor one through the document the copy.
TEST(Document, TheSpreadListsAreSharedUntilAnEditChangesThem) {
  const Document original = sample();
  Document d = original;
  EXPECT_TRUE(d.spreads.shares(original.spreads));
  EXPECT_TRUE(d.parents.shares(original.parents));
  d.story_mut(StoryId{1})->text = "typed";
  d.remove_items(std::vector<ItemId>{ItemId{999}});
  EXPECT_TRUE(d.spreads.shares(original.spreads));
  EXPECT_TRUE(d.parents.shares(original.parents));

  d.spread_mut(SpreadRef::doc(2))->allow_shuffle = false;
  EXPECT_FALSE(d.spreads.shares(original.spreads));
  EXPECT_TRUE(d.parents.shares(original.parents));
  EXPECT_TRUE(original.spreads[2]->allow_shuffle);
  EXPECT_EQ(d.spreads[0], original.spreads[0]);

  d.remove_items(std::vector<ItemId>{ItemId{12}, ItemId{30}});
  EXPECT_EQ(d.item(ItemId{12}), nullptr);
  EXPECT_EQ(d.item(ItemId{30}), nullptr);
  EXPECT_NE(original.item(ItemId{12}), nullptr);
  EXPECT_NE(original.item(ItemId{30}), nullptr);

  // The other way round: a spread added to the document the copy was made from.
  Document from = sample();
  const Document copy = from;
  from.spreads.push_back(share(spread_with(1, {})));
  EXPECT_EQ(from.spreads.size(), 4u);
  EXPECT_EQ(copy.spreads.size(), 3u);

  // Pages laid out again from a shared list: the copy keeps its spreads, the document has them all.
  Document laid = original;
  laid.repaginate();
  EXPECT_EQ(original.spreads.size(), 3u);
  for (const ItemId id : {ItemId{10}, ItemId{11}, ItemId{12}, ItemId{23}}) {
    EXPECT_NE(laid.item(id), nullptr) << id.value;
    EXPECT_NE(original.item(id), nullptr) << id.value;
  }
}

// take() leaves the list empty; values another list shares are copied out, so that list keeps them.
TEST(SharedVector, TakeLeavesTheListEmptyAndAnotherHolderItsValues) {
  SharedVector<std::string> alone{"a", "b"};
  const std::string* first = alone.data();
  std::vector<std::string> out = alone.take();
  EXPECT_TRUE(alone.empty());
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out.data(), first);  // moved, not copied

  SharedVector<std::string> shared{"c"};
  const SharedVector<std::string> other = shared;
  out = shared.take();
  EXPECT_TRUE(shared.empty());
  EXPECT_EQ(out, std::vector<std::string>{"c"});
  EXPECT_EQ(other.get(), std::vector<std::string>{"c"});
}

// A list whose writes are asked for: reading it through a non-const holder copies nothing, edit()
// copies the values only when another list holds them, and the other list keeps its own.
TEST(SharedList, OnlyAnEditCopiesAndOnlyWhenShared) {
  SharedList<int> list{1, 2, 3};
  SharedList<int> copy = list;
  const int* held = list.data();
  EXPECT_EQ(list[1], 2);
  EXPECT_EQ(*list.begin(), 1);
  EXPECT_EQ(list.back(), 3);
  EXPECT_TRUE(list.shares(copy));
  EXPECT_EQ(list.data(), held);

  list.edit().push_back(4);
  EXPECT_FALSE(list.shares(copy));
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(copy, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy.data(), held);  // the copy keeps the values it had
  const int* own = list.data();
  list.edit()[0] = 9;  // held alone: written in place
  EXPECT_EQ(list.data(), own);
  EXPECT_EQ(list, (std::vector<int>{9, 2, 3, 4}));

  copy = std::vector<int>{};
  EXPECT_TRUE(copy.empty());
  SharedList<int> empty;
  EXPECT_EQ(copy, empty);
  empty.edit().push_back(5);
  EXPECT_EQ(empty, std::vector<int>{5});
  const SharedList<int> kept = empty;
  EXPECT_EQ(empty.take(), std::vector<int>{5});
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(kept, std::vector<int>{5});
}

// The entries as a list of pairs, to compare a SharedMap with the std::map it stands in for.
template <class M>
std::vector<std::pair<std::uint64_t, int>> entries_of(const M& m) {
  std::vector<std::pair<std::uint64_t, int>> out;
  for (const auto& [key, value] : m) out.emplace_back(key, value);
  return out;
}

// A map whose writes are asked for, over a vector sorted by key: seeded writes of every kind (put in
// by operator[], emplace and insert_or_assign, taken out by key, by position and by a test) leave it
// holding what a std::map given the same writes holds, in the same order, and finding what that
// finds; a copy taken between the writes keeps its entries and its stamp, an edit of a shared map
// copies it and takes a new stamp, and one of a map held alone writes it in place.
TEST(SharedMap, WritesGiveWhatAStdMapGivesAndCopiesKeepTheirEntries) {
  std::mt19937 random(7);
  const auto below = [&](std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random);
  };
  SharedMap<std::uint64_t, int> map;
  std::map<std::uint64_t, int> want;
  EXPECT_EQ(map.stamp(), 0u);
  for (int step = 0; step < 2000; ++step) {
    const std::uint64_t key = below(60);
    const int value = step;
    const SharedMap<std::uint64_t, int> copy = map;
    const auto copied = entries_of(copy);
    const std::uint64_t stamp = map.stamp();
    const void* held = map.empty() ? nullptr : &*map.begin();
    switch (below(6)) {
      case 0:
        map.edit()[key] = value;
        want[key] = value;
        break;
      case 1:
        map.edit().emplace(key, value);
        want.emplace(key, value);
        break;
      case 2:
        map.edit().insert_or_assign(key, value);
        want.insert_or_assign(key, value);
        break;
      case 3:
        EXPECT_EQ(map.edit().erase(key), want.erase(key));
        break;
      case 4:
        if (const auto at = map.find(key); at != map.end()) {
          auto& own = map.edit();
          own.erase(own.find(key));
          want.erase(key);
        }
        break;
      default:
        map.edit().erase_if([&](const auto& e) { return e.first % 7 == key % 7; });
        std::erase_if(want, [&](const auto& e) { return e.first % 7 == key % 7; });
        break;
    }
    ASSERT_EQ(entries_of(map), entries_of(want)) << "step " << step;
    ASSERT_EQ(entries_of(copy), copied) << "step " << step << ": the copy lost its entries";
    EXPECT_EQ(copy.stamp(), stamp);
    if (!copy.empty() && !map.empty() && map.shares(copy)) {
      EXPECT_EQ(&*map.begin(), held);
    }
    const std::uint64_t probe = below(60);
    EXPECT_EQ(map.contains(probe), want.contains(probe));
    EXPECT_EQ(map.count(probe), want.count(probe));
    if (want.contains(probe)) {
      EXPECT_EQ(map.at(probe), want.at(probe));
    }
    const auto low = map.lower_bound(probe);
    const auto want_low = want.lower_bound(probe);
    ASSERT_EQ(low == map.end(), want_low == want.end());
    if (low != map.end()) {
      EXPECT_EQ(low->first, want_low->first);
    }
  }
  EXPECT_THROW((void)map.at(1000), std::out_of_range);

  // Held alone, an edit writes the entries in place; shared, it copies them and the other keeps its.
  map.edit()[1] = 1;
  const auto* first = &*map.begin();
  map.edit()[1] = 2;
  EXPECT_EQ(&*map.begin(), first);
  const SharedMap<std::uint64_t, int> kept = map;
  EXPECT_TRUE(kept.shares(map));
  map.edit()[1] = 3;
  EXPECT_FALSE(kept.shares(map));
  EXPECT_EQ(kept.at(1), 2);
  EXPECT_EQ(map.at(1), 3);
  EXPECT_NE(kept.stamp(), map.stamp());
  // Made from a std::map, it holds its entries in its order.
  const SharedMap<std::uint64_t, int> from = std::map<std::uint64_t, int>{{9, 1}, {2, 5}, {4, 0}};
  EXPECT_EQ(entries_of(from), (std::vector<std::pair<std::uint64_t, int>>{{2, 5}, {4, 0}, {9, 1}}));
}

TEST(Document, SpreadAccess) {
  Document d = sample();
  const Document snapshot = d;
  EXPECT_EQ(d.spread_mut(SpreadRef::doc(3)), nullptr);  // index equal to the length
  EXPECT_EQ(d.spread_mut(SpreadRef::parent(1)), nullptr);
  Spread* p = d.spread_mut(SpreadRef::parent(0));
  ASSERT_TRUE(p);
  p->allow_shuffle = false;
  EXPECT_TRUE(snapshot.parents[0]->allow_shuffle);
  EXPECT_EQ(d.spread(SpreadRef::doc(0)), snapshot.spreads[0].get());
  EXPECT_EQ(d.spread(SpreadRef::doc(7)), nullptr);
}

TEST(Document, SwatchByExactName) {
  Document d;
  d.swatches = swatch::default_swatches();
  Swatch dup = d.swatches.back();
  dup.locked = !dup.locked;
  d.swatches.push_back(dup);
  const Swatch* found = d.swatch(dup.name);
  ASSERT_TRUE(found);
  EXPECT_EQ(found, &d.swatches[d.swatches.size() - 2]);  // the first of two
  EXPECT_TRUE(d.swatch("[Black]"));
  EXPECT_FALSE(d.swatch("[black]"));
}

TEST(Document, StrokeKind) {
  Document d;
  const StrokeType dashed = StrokeType::Dashed{{4, 2}};
  d.stroke_styles = {{"Dots", StrokeType::of(StrokeType::Kind::dotted)},
                     {"Dots", StrokeType::of(StrokeType::Kind::wavy)},
                     {"Alias", StrokeType::Style{"Dots"}}};
  struct Case {
    const char* name;
    StrokeType in;
    StrokeType want;
  };
  const Case cases[] = {
      {"first definition of the name", StrokeType::Style{"Dots"}, StrokeType::of(StrokeType::Kind::dotted)},
      {"missing name", StrokeType::Style{"Nope"}, StrokeType::of(StrokeType::Kind::solid)},
      {"definition naming a style", StrokeType::Style{"Alias"}, StrokeType::of(StrokeType::Kind::solid)},
      {"dashed unchanged", dashed, dashed},
  };
  for (const Case& c : cases) EXPECT_EQ(d.stroke_kind(c.in), c.want) << c.name;
}

TEST(Document, DrawnOnLayer) {
  Document d;
  d.layers = {Layer{.id = LayerId{1}, .name = "front"}, Layer{.id = LayerId{2}, .name = "back"}};
  Item own(ItemId{10}, LayerId{1}, Shape::rectangle, PathData{});
  Item stray(ItemId{11}, LayerId{9}, Shape::rectangle, PathData{});
  EXPECT_TRUE(d.drawn_on_layer(own, 0));
  EXPECT_FALSE(d.drawn_on_layer(own, 1));
  // An item on a layer the list lacks goes with the backmost layer alone.
  EXPECT_FALSE(d.drawn_on_layer(stray, 0));
  EXPECT_TRUE(d.drawn_on_layer(stray, 1));
  EXPECT_FALSE(d.drawn_on_layer(stray, 2));
  d.layers.clear();
  EXPECT_FALSE(d.drawn_on_layer(stray, 0));
}

TEST(InkManager, Resolve) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> aliases;
    std::string want;
  };
  const Case cases[] = {
      {"chain", {{"A", "B"}, {"B", "C"}}, "C"},
      {"alias to itself", {{"A", "A"}}, "A"},
      {"cycle stops after eight steps", {{"A", "B"}, {"B", "A"}}, "A"},
      {"first alias counts", {{"A", "B"}, {"A", "C"}}, "B"},
      {"no alias", {{"X", "Y"}}, "A"},
  };
  for (const Case& c : cases) {
    InkManager m;
    m.aliases = c.aliases;
    EXPECT_EQ(m.resolve("A"), (InkManager::Resolved{c.want, false})) << c.name;
  }
  // A chain longer than eight steps ends where the eighth step leads.
  InkManager long_chain;
  for (int i = 0; i < 12; ++i) long_chain.aliases.push_back({"I" + std::to_string(i), "I" + std::to_string(i + 1)});
  EXPECT_EQ(long_chain.resolve("I0").ink, "I8");

  InkManager m;
  EXPECT_TRUE(m.is_default());
  m.to_process = {"C"};
  m.aliases = {{"A", "C"}};
  EXPECT_FALSE(m.is_default());
  EXPECT_EQ(m.resolve("A"), (InkManager::Resolved{"C", true}));
  EXPECT_EQ(m.resolve("B"), (InkManager::Resolved{"B", false}));
  m.all_to_process = true;
  EXPECT_EQ(m.resolve("B"), (InkManager::Resolved{"B", true}));
}

TEST(DocSettings, Defaults) {
  const DocSettings s;
  EXPECT_EQ(s.intent, Intent::print);
  EXPECT_EQ(s.page_width, 612);
  EXPECT_EQ(s.page_height, 792);
  EXPECT_TRUE(s.facing_pages);
  EXPECT_FALSE(s.right_to_left_binding || s.primary_text_frame);
  EXPECT_EQ(s.bleed, (Margins{}));
  EXPECT_EQ(s.slug, (Margins{}));
  EXPECT_EQ(s.horizontal_units, Unit::picas);
  EXPECT_EQ(s.vertical_units, Unit::picas);
  EXPECT_EQ(s.baseline_grid, (BaselineGrid{36, 12, GridRelative::topOfPage, {140, 205, 230}, 0.75}));
  EXPECT_EQ(s.grid, (DocumentGrid{72, 72, 8, {200, 200, 200}, true}));
  EXPECT_EQ(s.pasteboard, (std::pair<double, double>{72, 72}));
  EXPECT_EQ(s.margin_color, (Rgb8{255, 56, 255}));
  EXPECT_EQ(s.column_color, (Rgb8{166, 40, 255}));
  EXPECT_EQ(s.bleed_color, (Rgb8{255, 72, 103}));
  EXPECT_EQ(s.slug_color, (Rgb8{100, 188, 221}));
  EXPECT_EQ(s.keyboard_increment, 1);
  EXPECT_TRUE(s.lists.empty());
  EXPECT_FALSE(s.primary_story);
  EXPECT_EQ(s.chapter_number, 1u);
  EXPECT_EQ(s.global_light, 120);
  EXPECT_EQ(s.advanced_type, (AdvancedType{58.3, 33.3, 58.3, 33.3}));
  EXPECT_EQ(s.blend_space, BlendSpace::cmyk);
  EXPECT_TRUE(s.overprint_black);
  EXPECT_FALSE(s.track_changes);
  EXPECT_FALSE(s.glyph_fallback);

  DocSettings other = s;
  EXPECT_EQ(other, s);
  other.lists.push_back({"L", true});
  EXPECT_NE(other, s);
  other = s;
  other.global_light = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(other, other);  // a NaN never equals
}

Section section(std::size_t start, std::optional<std::uint32_t> number, attrs::NumberStyle style = attrs::NumberStyle::arabic,
                std::string prefix = "", bool include_prefix = false) {
  Section s;
  s.start = start;
  s.start_number = number;
  s.style = style;
  s.prefix = std::move(prefix);
  s.include_prefix = include_prefix;
  return s;
}

TEST(Document, PageNumbersAndNamesThroughSections) {
  using NS = attrs::NumberStyle;
  struct Case {
    const char* name;
    std::vector<Section> sections;
    std::size_t page;
    std::uint32_t number;
    std::string page_name;
  };
  const Case cases[] = {
      {"no sections", {}, 6, 7, "7"},
      {"first section", {section(0, {}), section(3, 10)}, 0, 1, "1"},
      {"first section, page 2", {section(0, {}), section(3, 10)}, 2, 3, "3"},
      {"second section starts at 10", {section(0, {}), section(3, 10)}, 3, 10, "10"},
      {"second section runs on", {section(0, {}), section(3, 10)}, 5, 12, "12"},
      {"continues from the page before", {section(0, 5), section(4, {})}, 4, 9, "9"},
      {"before the only section", {section(2, {})}, 0, 1, "1"},
      {"before the only section, page 1", {section(2, {})}, 1, 2, "2"},
      {"section without number after no section", {section(2, {})}, 2, 3, "3"},
      {"the later of two with one start", {section(0, 1), section(0, 20)}, 1, 21, "21"},
      {"order in the list does not matter", {section(3, 10), section(0, {})}, 5, 12, "12"},
      {"wraps in 32 bits", {section(0, 4294967295u)}, 1, 0, "0"},
      {"roman with prefix", {section(0, 4, NS::upperRoman, "A-", true)}, 0, 4, "A-IV"},
      {"roman, prefix not included", {section(0, 4, NS::upperRoman, "A-", false)}, 0, 4, "IV"},
      {"no governing section", {section(12, {}, NS::upperRoman, "X", true)}, 9, 10, "10"},
      {"letters in a second section", {section(0, {}, NS::lowerRoman), section(3, 1, NS::upperLetters, "App. ", true)},
       4, 2, "App. B"},
      {"lower roman front matter", {section(0, {}, NS::lowerRoman), section(3, 1)}, 2, 3, "iii"},
      {"padded", {section(0, 7, NS::arabicThreeDigits, "p", true)}, 0, 7, "p007"},
      {"symbols", {section(0, {}, NS::symbols)}, 6, 7, "**"},
  };
  for (const Case& c : cases) {
    Document d;
    d.sections = c.sections;
    EXPECT_EQ(d.page_number(c.page), c.number) << c.name;
    EXPECT_EQ(d.page_name(c.page), c.page_name) << c.name;
  }
}

}  // namespace
}  // namespace qv
