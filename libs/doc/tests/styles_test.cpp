// The style set: its defaults, basedOn chains, resolution of paragraphs and runs, lookups by name.
#include "doc/attrs/styles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "doc/detail/style_chain.hpp"

namespace qv::styles {
namespace {

using json::test::json;

// One style reduced to its place in the hierarchy, so that a test can write a whole basedOn graph
// as a short table.
struct Link {
  std::string name;
  std::optional<std::string> based_on;
};

// Keeps the order of the links and doesn't check that parents exist or that names differ, because
// the tests need missing parents, cycles and duplicates.
std::vector<ParagraphStyle> para_styles(const std::vector<Link>& links) {
  std::vector<ParagraphStyle> out;
  for (const Link& l : links) {
    ParagraphStyle s;
    s.name = l.name;
    s.based_on = l.based_on;
    out.push_back(std::move(s));
  }
  return out;
}

// Works for paragraph and character chains alike. Iterating a chain yields pointers to styles, in
// the chain's own order, root first.
template <typename Chain>
std::vector<std::string> names_of(const Chain& chain) {
  std::vector<std::string> out;
  for (const auto* s : chain) out.push_back(s->name);
  return out;
}

// A chain of `n` styles S1 based on S2 ... based on Sn, Sn a root.
std::vector<Link> ladder(int n) {
  std::vector<Link> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back({"S" + std::to_string(i), i < n ? std::optional<std::string>("S" + std::to_string(i + 1)) : std::nullopt});
  }
  return out;
}

// Counts downwards because a ladder's root has the highest number: the chain of S1 in a ladder of
// 3 reads S3, S2, S1, which is ladder_names(3, 1).
std::vector<std::string> ladder_names(int from, int to) {  // from Sfrom down to Sto
  std::vector<std::string> out;
  for (int i = from; i >= to; --i) out.push_back("S" + std::to_string(i));
  return out;
}

attrs::ParaAttrs para_attrs(std::string_view json_text) {
  attrs::ParaAttrs out;
  const json::Value v = json(json_text);
  // The parsed value must stay in a named variable, since the loop walks members that live inside
  // it. A member that set_json refuses fails the test with its key, so a mistyped attribute can't
  // pass for one left unset.
  for (const json::Member& m : *v.if_object()) EXPECT_TRUE(out.set_json(m.key, m.value)) << m.key;
  return out;
}

// Character counterpart of para_attrs, with the same check on each member.
attrs::CharAttrs char_attrs(std::string_view json_text) {
  attrs::CharAttrs out;
  const json::Value v = json(json_text);
  for (const json::Member& m : *v.if_object()) EXPECT_TRUE(out.set_json(m.key, m.value)) << m.key;
  return out;
}

TEST(Styles, DefaultSetOfANewDocument) {
  const Styles s;
  ASSERT_EQ(s.paragraph.size(), 2u);
  EXPECT_EQ(s.paragraph[0].name, "[No Paragraph Style]");
  EXPECT_EQ(s.paragraph[0].next_style, std::nullopt);
  EXPECT_EQ(s.paragraph[1].name, "[Basic Paragraph]");
  EXPECT_EQ(s.paragraph[1].next_style, "[Basic Paragraph]");
  for (const ParagraphStyle& p : s.paragraph) {
    EXPECT_EQ(p.based_on, std::nullopt);
    EXPECT_TRUE(p.para.is_empty() && p.chars.is_empty() && p.shortcut.empty());
  }
  ASSERT_EQ(s.character.size(), 1u);
  // An exact comparison with a style that has no parent, no attributes and an empty shortcut, so a
  // default that sneaks into any compared field shows up.
  EXPECT_EQ(s.character[0], (CharacterStyle{"[None]", std::nullopt, {}, ""}));
  ASSERT_EQ(s.object.size(), 3u);
  EXPECT_EQ(s.object[0], (ObjectStyle{"[None]", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(s.object[1].name, "[Basic Graphics Frame]");
  ASSERT_TRUE(s.object[1].stroke.has_value());
  EXPECT_EQ(s.object[1].stroke->swatch, "[Black]");
  EXPECT_EQ(s.object[1].stroke->weight, 1.0);
  EXPECT_EQ(s.object[1].stroke->type.kind(), StrokeType::Kind::solid);
  EXPECT_EQ(s.object[1].stroke->miter_limit, 4.0);
  EXPECT_EQ(s.object[1].stroke->gap_swatch, "[None]");
  EXPECT_FALSE(s.object[1].fill || s.object[1].paragraph_style || s.object[1].text_frame || s.object[1].based_on);
  EXPECT_EQ(s.object[2].name, "[Basic Text Frame]");
  ASSERT_TRUE(s.object[2].fill.has_value());
  EXPECT_EQ(s.object[2].fill->swatch, "[None]");
  EXPECT_EQ(s.object[2].fill->tint, 1.0f);
  EXPECT_FALSE(s.object[2].fill->gradient_angle || s.object[2].fill->gradient_vector || s.object[2].fill->overprint);
  ASSERT_TRUE(s.object[2].stroke.has_value());
  // The text frame's stroke is built from the graphics frame's by changing the swatch alone, which
  // ties the two defaults together: a new weight or cap in one must also appear in the other.
  Stroke none_stroke = *s.object[1].stroke;
  none_stroke.swatch = "[None]";
  EXPECT_EQ(*s.object[2].stroke, none_stroke);
  EXPECT_EQ(s.object[2].paragraph_style, "[Basic Paragraph]");
  EXPECT_FALSE(s.object[2].text_frame || s.object[2].based_on);
  EXPECT_TRUE(s.composite_fonts.empty() && s.mojikumi_tables.empty() && s.export_tags.empty());
  EXPECT_EQ(s.default_paragraph, "[Basic Paragraph]");
  EXPECT_EQ(s.default_character, "[None]");
  EXPECT_EQ(s.default_text_frame, "[Basic Text Frame]");
  EXPECT_EQ(s.default_graphic_frame, "[Basic Graphics Frame]");

  // Every style resolves to the defaults, and so does a name no style has.
  for (const char* name : {"[Basic Paragraph]", "[No Paragraph Style]", "Nonexistent", ""}) {
    EXPECT_EQ(s.resolve_para(name, {}, {}), ResolvedPara{}) << name;
    EXPECT_EQ(s.resolve_para_style(name), ResolvedPara{}) << name;
  }
  EXPECT_EQ(s.resolve_char(attrs::CharProps{}, "[None]", {}), attrs::CharProps{});
}

// Each case gives a graph, a starting name and the expected chain. The walk goes from the queried
// style up through its parents, while the result lists the farthest ancestor first, so attributes
// can be applied in order with the nearest style last.
TEST(Styles, ChainsStopAtRepeatsMissingNamesAndThirtyTwoStyles) {
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::string query;
    std::vector<std::string> chain;  // root first
  };
  const std::vector<Case> cases = {
      {"a root", {{"A", std::nullopt}}, "A", {"A"}},
      {"no such style", {{"A", std::nullopt}}, "B", {}},
      {"names are compared exactly", {{"A", std::nullopt}}, "a", {}},
      {"based on a missing name", {{"A", "Gone"}}, "A", {"A"}},
      {"based on itself", {{"A", "A"}}, "A", {"A"}},
      {"A and B based on each other", {{"A", "B"}, {"B", "A"}}, "A", {"B", "A"}},
      {"B and A based on each other", {{"A", "B"}, {"B", "A"}}, "B", {"A", "B"}},
      {"a cycle entered from outside", {{"A", "B"}, {"B", "C"}, {"C", "B"}}, "A", {"C", "B", "A"}},
      {"three levels", {{"Body", "Base"}, {"Base", "Root"}, {"Root", std::nullopt}}, "Body", {"Root", "Base", "Body"}},
      {"the first of two with one name", {{"A", "X"}, {"A", "Y"}, {"X", std::nullopt}, {"Y", std::nullopt}}, "A", {"X", "A"}},
      {"a parent found by its first name", {{"A", "P"}, {"P", "Q"}, {"P", std::nullopt}, {"Q", std::nullopt}}, "A", {"Q", "P", "A"}},
      {"31 ancestors", ladder(32), "S1", ladder_names(32, 1)},
      {"40 levels: the 8 farthest play no part", ladder(40), "S1", ladder_names(32, 1)},
      {"40 levels from the middle", ladder(40), "S20", ladder_names(40, 20)},
  };
  for (const Case& c : cases) {
    Styles s;
    s.paragraph = para_styles(c.links);
    // The same links also fill the character styles, holding both kinds to one chain rule. They go
    // in behind the default [None], which no case asks for.
    for (const Link& l : c.links) {
      CharacterStyle cs;
      cs.name = l.name;
      cs.based_on = l.based_on;
      s.character.push_back(cs);
    }
    EXPECT_EQ(names_of(s.para_chain(c.query)), c.chain) << c.what;
    EXPECT_EQ(names_of(s.char_chain(c.query)), c.chain) << c.what;
  }
  // A ring of 40: the walk is cut at 32 styles, before it comes round.
  std::vector<Link> ring = ladder(40);
  // Bases the last style, S40, on S1 to close the ring. The limit of 32 ends the walk at S32, so
  // the repeat is never reached and the result equals that of the open ladder of 40.
  ring.back().based_on = "S1";
  Styles s;
  s.paragraph = para_styles(ring);
  EXPECT_EQ(names_of(s.para_chain("S1")), ladder_names(32, 1));
  // The chain holds the styles themselves, the first of their names.
  s.paragraph = para_styles({{"A", "B"}, {"B", std::nullopt}, {"A", std::nullopt}});
  // The two styles named A differ in their parent: the first is based on B and the second is a
  // root. A length of 2 therefore already tells which one was taken.
  const auto chain = s.para_chain("A");
  ASSERT_EQ(chain.size(), 2u);
  // Compares addresses, not contents, because equal copies would pass a comparison by value.
  // Indexing a chain gives a reference into the style list.
  EXPECT_EQ(&chain[1], &s.paragraph[0]);
  EXPECT_EQ(&chain[0], &s.paragraph[1]);
}

TEST(Styles, ParagraphsResolveFromTheRootDown) {
  Styles s;
  // Body stands before its parent X, so inheritance has to follow the names and not the order of
  // the list. Index 0 is the child below and index 1 the parent.
  s.paragraph = para_styles({{"Body", "X"}, {"X", std::nullopt}});
  s.paragraph[1].para = para_attrs(R"({"spaceBefore": 6, "align": "center"})");
  s.paragraph[1].chars = char_attrs(R"({"size": 14, "fill": "Red"})");
  s.paragraph[0].para = para_attrs(R"({"spaceBefore": 12})");
  s.paragraph[0].chars = char_attrs(R"({"fill": "Blue"})");

  // Body's 12 replaces X's 6 for spaceBefore and its Blue replaces Red, while align and size,
  // which Body leaves unset, come from X.
  ResolvedPara r = s.resolve_para("Body", {}, {});
  EXPECT_EQ(r.para.space_before, 12.0);
  EXPECT_EQ(r.para.align, attrs::Align::center);
  EXPECT_EQ(r.chars.size, 14.0);
  EXPECT_EQ(r.chars.fill, "Blue");
  // The paragraph's own overrides beat the chain.
  r = s.resolve_para("Body", para_attrs(R"({"spaceBefore": 3})"), char_attrs(R"({"fill": "Green"})"));
  EXPECT_EQ(r.para.space_before, 3.0);
  EXPECT_EQ(r.chars.fill, "Green");
  EXPECT_EQ(r.chars.size, 14.0);
  // With the style leaving it unset, the parent's value comes through.
  s.para_mut("Body")->para = {};
  EXPECT_EQ(s.resolve_para("Body", {}, {}).para.space_before, 6.0);
  // Resolving a style by itself must equal resolving a paragraph that has no overrides.
  EXPECT_EQ(s.resolve_para_style("Body"), s.resolve_para("Body", {}, {}));
  // A style that names no style: only the overrides.
  r = s.resolve_para("Missing", para_attrs(R"({"leftIndent": 9})"), {});
  ResolvedPara expected;
  expected.para.left_indent = 9;
  EXPECT_EQ(r, expected);
  // Setting to none over a style's value makes it none again.
  s.paragraph[1].para = para_attrs(R"({"startAt": 4})");
  EXPECT_EQ(s.resolve_para("Body", {}, {}).para.start_at, 4u);
  attrs::ParaAttrs none;
  // An attribute that can itself be none has two levels: unset, and set to none. emplace fills the
  // outer level with an empty inner value; assigning nullopt would leave it unset, and the 4 from
  // X would come through.
  none.edit().start_at.emplace(std::nullopt);
  EXPECT_EQ(s.resolve_para("Body", none, {}).para.start_at, std::nullopt);
}

TEST(Styles, RunsResolveOverTheirParagraph) {
  Styles s;
  s.paragraph = para_styles({{"Body", std::nullopt}});
  s.paragraph[0].chars = char_attrs(R"({"size": 14, "underline": true})");
  CharacterStyle base{"Base", std::nullopt, char_attrs(R"({"size": 9, "fill": "Red"})"), ""};
  CharacterStyle emph{"Emph", "Base", char_attrs(R"({"fill": "Blue"})"), ""};
  // Replaces the whole default list, so [None] is not a style in this test and its case below goes
  // through the path of an unknown name. Emph also precedes its parent Base.
  s.character = {emph, base};
  // The paragraph is resolved first and its character properties become the base for every run:
  // size 14 and underline from Body, tracking 50 from the paragraph's overrides.
  const attrs::CharProps para_chars = s.resolve_para("Body", {}, char_attrs(R"({"tracking": 50})")).chars;

  struct Case {
    const char* style;
    const char* over;
    double size;
    const char* fill;
  };
  // Layers apply in the order paragraph, character style chain, run overrides. For Emph with no
  // overrides, size goes from 14 to Base's 9 and fill from Base's Red to Emph's Blue. An unknown
  // style adds nothing, so size stays 14 and fill stays at the default [Black].
  const Case cases[] = {
      {"Base", "{}", 9, "Red"},
      {"Base", R"({"size": 7})", 7, "Red"},
      {"Emph", "{}", 9, "Blue"},
      {"Emph", R"({"fill": "Green"})", 9, "Green"},
      {"No such style", "{}", 14, "[Black]"},
      {"[None]", R"({"size": 8})", 8, "[Black]"},
  };
  for (const Case& c : cases) {
    const attrs::CharProps r = s.resolve_char(para_chars, c.style, char_attrs(c.over));
    EXPECT_EQ(r.size, c.size) << c.style << " " << c.over;
    EXPECT_EQ(r.fill, c.fill) << c.style << " " << c.over;
    EXPECT_TRUE(r.underline) << c.style;  // from the paragraph style, under everything of the run
    EXPECT_EQ(r.tracking, 50.0) << c.style;  // from the paragraph's own overrides
  }
}

// Here the chain merges into a set of attributes, not into full properties, so whatever no style
// in the chain sets stays unset. Emph gets its own Red plus the underline from Base.
TEST(Styles, CharacterStyleAttributesMergeTheChain) {
  Styles s;
  s.character.push_back({"Base", std::nullopt, char_attrs(R"({"fill": "[Black]", "underline": true})"), ""});
  s.character.push_back({"Emph", "Base", char_attrs(R"({"fill": "Red"})"), ""});
  EXPECT_EQ(s.char_style_attrs("Emph"), char_attrs(R"({"fill": "Red", "underline": true})"));
  EXPECT_EQ(s.char_style_attrs("Base"), char_attrs(R"({"fill": "[Black]", "underline": true})"));
  EXPECT_TRUE(s.char_style_attrs("Missing").is_empty());
  // The default [None] exists here but sets nothing, so it gives the same empty result as a
  // missing name.
  EXPECT_TRUE(s.char_style_attrs("[None]").is_empty());
}

TEST(Styles, LookupsTakeTheFirstOfAName) {
  Styles s;
  s.paragraph = para_styles({{"Twin", std::nullopt}, {"Twin", std::nullopt}});
  s.paragraph[0].shortcut = "first";
  ASSERT_NE(s.para_mut("Twin"), nullptr);
  EXPECT_EQ(s.para_mut("Twin"), &s.paragraph[0]);
  EXPECT_EQ(s.para("Twin")->shortcut, "first");
  EXPECT_EQ(s.para_mut("twin"), nullptr);
  EXPECT_EQ(s.para_mut("Twin "), nullptr);
  // Lands behind the default [None] at index 0, which must keep winning the lookup.
  s.character.push_back({"[None]", std::nullopt, {}, "second"});
  EXPECT_EQ(s.char_style_mut("[None]"), &s.character[0]);
  EXPECT_EQ(s.char_style_mut("Nothing"), nullptr);

  // A change through para_mut on a copy leaves the original as it was.
  Styles copy = s;
  copy.para_mut("Twin")->para = para_attrs(R"({"spaceAfter": 4})");
  EXPECT_TRUE(s.paragraph[0].para.is_empty());
  EXPECT_NE(copy, s);
}

// Lookups go through a name index built from the list: whatever is done to the list between lookups
// (styles added, removed, renamed in place, reordered, the list replaced by one of the same length),
// each lookup answers as a scan of the list does.
TEST(Styles, LookupsFollowTheListAsItChanges) {
  Styles s;
  s.paragraph = para_styles({{"A", std::nullopt}, {"B", "A"}, {"C", "B"}});
  // The reference answer: the first style of that name, or null. It captures s by reference and
  // reads the list afresh on each call, so it stays right through every edit below.
  const auto scan = [&s](std::string_view name) -> const ParagraphStyle* {
    for (const ParagraphStyle& p : s.paragraph)
      if (p.name == name) return &p;
    return nullptr;
  };
  // Compares pointers, so an index that finds an equal style at an outdated place fails too. The
  // names include some that are absent at a given step, which must give null.
  const auto agree = [&](const char* step) {
    for (const char* name : {"A", "B", "C", "D", "E", "[Basic Paragraph]"}) {
      EXPECT_EQ(s.para(name), scan(name)) << step << " " << name;
    }
  };
  agree("first");
  // The copy is renamed before the next lookup, so the list grows to A, B, C, D with no second A
  // in between.
  s.paragraph.push_back(s.paragraph[0]);
  s.paragraph.back().name = "D";
  agree("appended");
  s.paragraph[1].name = "E";  // renamed in place
  agree("renamed");
  // C still names B as its parent, but that style is now called E, so the chain holds C alone.
  EXPECT_EQ(s.para_chain("C").size(), 1u);  // its basedOn "B" is gone
  std::swap(s.paragraph[0], s.paragraph[2]);
  agree("swapped");
  s.paragraph.erase(s.paragraph.begin());
  agree("erased");
  // Changes neither names nor length; when the elements move to new storage, pointers kept from
  // earlier lookups would dangle.
  s.paragraph.reserve(100);
  agree("moved");
  const Styles other = [] {
    Styles o;
    o.paragraph = para_styles({{"D", std::nullopt}, {"C", "D"}, {"B", "C"}});
    return o;
  }();
  s = other;  // same length, perhaps in the same storage
  agree("assigned");
  // In the new list B is based on C and C on D, so the parents must come from the assigned styles
  // and not from the earlier ones.
  EXPECT_EQ(s.para_chain("B").size(), 3u);
  const Styles copy = s;
  // s has already answered lookups when it is copied, yet the copy must return styles from its own
  // list, not from that of s.
  EXPECT_EQ(copy.para("C"), &copy.paragraph[1]);
  EXPECT_EQ(copy, s);
}

// Random renames in place, swaps, appends and erasures of a list with shared names: every lookup, by
// the index or through a chain, finds what a scan of the list finds. Changes in place never put a name
// ahead of an earlier style of that name, which the index does not see (see NameIndex).
TEST(Styles, RandomEditsLookupsAgreeWithTheScan) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    // Needs n above 0, since n - 1 would wrap. The list never runs empty: it starts with over 400
    // styles, and 300 steps erase at most one each. The standard fixes the numbers of mt19937 but
    // not those of the distribution, so a failing step may not recur with another standard
    // library.
    const auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Only 300 names for 400 styles, so duplicates are certain. Parents are drawn from the same
    // names, which lets missing parents, self-references and cycles turn up by chance.
    const auto some_name = [&] { return "S" + std::to_string(pick(300)); };
    const auto some_style = [&] { return para_styles({{some_name(), some_name()}})[0]; };
    Styles s;
    for (int i = 0; i < 400; ++i) s.paragraph.push_back(some_style());
    const auto unique = [&s](std::size_t i) {
      return std::count_if(s.paragraph.begin(), s.paragraph.end(),
                           [&](const ParagraphStyle& p) { return p.name == s.paragraph[i].name; }) == 1;
    };
    int fresh = 0;
    for (int step = 0; step < 300; ++step) {
      const std::size_t i = pick(s.paragraph.size()), j = pick(s.paragraph.size());
      switch (pick(4)) {
        // The R names are used once each and never clash with the S names, so a rename can't
        // create a duplicate. It can uncover one: with S5 at 10 and 200, renaming the style at 10
        // makes S5 resolve to 200.
        case 0: s.paragraph[i].name = "R" + std::to_string(fresh++); break;
        case 1:
          // Swapping a style that shares its name could move it ahead of its twin, the one kind of
          // change in place this test has to avoid.
          if (unique(i) && unique(j)) std::swap(s.paragraph[i], s.paragraph[j]);
          break;
        case 2: s.paragraph.push_back(some_style()); break;
        default: s.paragraph.erase(s.paragraph.begin() + static_cast<std::ptrdiff_t>(i)); break;
      }
      for (int probe = 0; probe < 8; ++probe) {
        // Probes 0 and 4 ask for a renamed style once there is one; it may have been erased since,
        // in which case null is the right answer. The others draw S names, present or not.
        const std::string name = probe % 4 == 0 && fresh > 0 ? "R" + std::to_string(pick(fresh)) : some_name();
        const ParagraphStyle* scan = nullptr;
        for (const ParagraphStyle& p : s.paragraph) {
          if (p.name == name) {
            scan = &p;
            break;
          }
        }
        ASSERT_EQ(s.para(name), scan) << "seed " << seed << " step " << step << " " << name;
        // Builds the same chain from the bare list, without the index. The vectors below hold
        // pointers, so both walks must reach the very same styles in the same order.
        const auto by_scan = detail::chain_of(std::span<const ParagraphStyle>(s.paragraph), name);
        const auto by_index = s.para_chain(name);
        ASSERT_EQ(std::vector(by_index.begin(), by_index.end()), std::vector(by_scan.begin(), by_scan.end()))
            << "seed " << seed << " step " << step << " " << name;
      }
    }
  }
}

TEST(Styles, ExportTagsByKindAndExactName) {
  Styles s;
  // The key's prefix tells the kind, p: for paragraph and c: for character styles, and the second
  // argument of export_tag picks it: true means character. A paragraph and a character style of
  // one name can thus have separate tags.
  s.export_tags["p:Title"] = {"h1", "title"};
  s.export_tags["c:Emph"] = {"em", ""};
  ASSERT_NE(s.export_tag("Title", false), nullptr);
  EXPECT_EQ(*s.export_tag("Title", false), (ExportTag{"h1", "title"}));
  EXPECT_EQ(s.export_tag("Title", true), nullptr);
  EXPECT_EQ(s.export_tag("Emph", true)->tag, "em");
  EXPECT_EQ(s.export_tag("Emph", false), nullptr);
  EXPECT_EQ(s.export_tag("title", false), nullptr);
  EXPECT_EQ(s.export_tag(" Title", false), nullptr);
  // The map runs in byte order of its keys: capitals and ASCII before anything above 0x7F.
  s.export_tags["p:\xC3\x89t\xC3\xA9"] = {};
  s.export_tags["p:Z"] = {};
  s.export_tags["p:a"] = {};
  std::vector<std::string> keys;
  for (const auto& [key, tag] : s.export_tags) keys.push_back(key);
  // The first byte after p: decides here: T is 0x54, Z 0x5A, a 0x61 and the accented capital
  // starts with 0xC3. A locale-aware order would place these keys differently.
  EXPECT_EQ(keys, (std::vector<std::string>{"c:Emph", "p:Title", "p:Z", "p:a", "p:\xC3\x89t\xC3\xA9"}));
}

}  // namespace
}  // namespace qv::styles
