/*
 * Checks how an index travels through the importer. index_topics_of turns nested Topic elements
 * into index_topics, keyed by Self, and their CrossReference children into index_refs;
 * page_reference then looks topics up there, so topics have to be read before the stories that
 * point at them. In a story each entry is an IndexRef paired with one story::INDEX_MARK character
 * in the text. The first four tests drive these steps on small XML fragments, and the last exports
 * and imports a whole document.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "doc/new_document.hpp"
#include "doc/story/markers.hpp"
#include "idml/importer.hpp"
#include "idml/tests/import_fixture.hpp"
#include "idml/tests/round_trip.hpp"

namespace qv::idml {
namespace {

using testing::element;
using testing::importer;
using V = std::vector<std::string>;

// Searches for the UTF-8 bytes of c, so a mark of several bytes counts once. Starting again one
// byte after a hit cannot count it twice, because no UTF-8 sequence begins inside another.
std::size_t count_of(std::string_view text, char32_t c) {
  std::string m;
  utf8::append(m, c);
  std::size_t n = 0;
  for (std::size_t at = text.find(m); at != std::string_view::npos; at = text.find(m, at + 1)) ++n;
  return n;
}

TEST(IdmlIndex, RecordsTopicPathsAndSortKeysByLevel) {
  Importer im = importer();
  // A topic without a Self gets no entry of its own, yet its name still leads the paths below it:
  // 'deep' becomes {"NoSelf", ""}, its own missing Name held as an empty level.
  im.index_topics_of(element("<Index>"
                             "<Topic Self='a' Name='A'><Topic Self='ab' Name='B' SortOrder='b'/></Topic>"
                             "<Topic Self='c' Name='C' SortOrder='c'><Topic Self='cd' Name='D' SortOrder='d'/>"
                             "<Topic Self='ce' Name='E' SortOrder=''/></Topic>"
                             "<Topic Name='NoSelf'><Topic Self='deep'/></Topic>"
                             "<Topic Self='a' Name='Again'/>"
                             "</Index>"),
                     {});
  // Sort keys line up with names by position, so a gap is kept as "" ('ab' gives {"", "b"}), while
  // empty keys at the end are dropped ('ce' gives {"c"} for two names).
  const struct {
    const char* self;
    V names, sort;
  } cases[] = {
      {"ab", {"A", "B"}, {"", "b"}},
      {"cd", {"C", "D"}, {"c", "d"}},
      {"ce", {"C", "E"}, {"c"}},
      {"deep", {"NoSelf", ""}, {}},
      {"a", {"Again"}, {}},  // the later topic of one Self wins
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(im.index_topics.contains(c.self)) << c.self;
    EXPECT_EQ(im.index_topics.at(c.self), (IndexTopic{c.names, c.sort})) << c.self;
  }
  EXPECT_TRUE(im.index_refs.empty());
}

// The target is written as its names joined by ": ", so 'ab' reads "A: B". A missing or unknown
// ReferencedTopic still makes an entry, with empty text. SeeAlsoHerein counts as SeeAlso, and the
// unknown type 'Other' as See.
TEST(IdmlIndex, MakesSeeAndSeeAlsoEntriesFromCrossReferences) {
  Importer im = importer();
  im.index_topics_of(element("<Index>"
                             "<Topic Self='a' Name='A' SortOrder='s'>"
                             "<Topic Self='ab' Name='B'><CrossReference ReferencedTopic='z' CrossReferenceType='SeeAlsoHerein'/>"
                             "</Topic></Topic>"
                             "<Topic Self='y' Name='Y'><CrossReference ReferencedTopic='ab' CrossReferenceType='See'/>"
                             "<CrossReference CrossReferenceType='SeeAlso'/><CrossReference ReferencedTopic='nowhere' "
                             "CrossReferenceType='Other'/></Topic>"
                             "<Topic Self='z' Name='Z'/>"
                             "</Index>"),
                     {});
  // Top-level topics' references first, then those under them (a reference to a later topic too).
  const std::vector<IndexRef> want = {
      {{"Y"}, {}, IndexRange::See{"A: B"}},
      {{"Y"}, {}, IndexRange::SeeAlso{""}},
      {{"Y"}, {}, IndexRange::See{""}},
      {{"A", "B"}, {"s"}, IndexRange::SeeAlso{"Z"}},
  };
  EXPECT_EQ(im.index_refs, want);
}

TEST(IdmlIndex, DeepTopicsWithLongNamesAreHeldToABudget) {
  // Each topic copies the names above it: 500 levels of 1 KiB names would copy some 128 MiB from
  // half a megabyte of XML.
  const std::string name(1024, 'x');
  std::string xml;
  for (int d = 0; d < 500; ++d) xml += "<Topic Self='t" + std::to_string(d) + "' Name='" + name + "'>";
  // Sits in t499, the innermost topic, and points at t0, which is kept. Its absence below
  // therefore comes from the topic holding it, not from its target.
  xml += "<CrossReference ReferencedTopic='t0'/>";
  for (int d = 0; d < 500; ++d) xml += "</Topic>";
  Importer im = importer();
  im.index_topics_of(element("<Index>" + xml + "</Index>"), {});
  // One warning stands for all the topics left out.
  EXPECT_EQ(im.warnings, std::vector<std::string>{"index topics were left out where their names would have taken more than 64 MiB in all"});
  // Topic tN holds N + 1 names of 1 KiB. By names alone, 361 topics take 361 * 362 / 2 = 65341 KiB
  // of the 65536 KiB in 64 MiB, so 300 and 400 lie well to either side of the cut.
  ASSERT_TRUE(im.index_topics.contains("t300"));
  EXPECT_EQ(im.index_topics.at("t300").names.size(), 301u);
  EXPECT_FALSE(im.index_topics.contains("t400"));
  EXPECT_FALSE(im.index_topics.contains("t499"));
  EXPECT_TRUE(im.index_refs.empty()) << "the reference stood under a topic left out";
  std::size_t kept = 0;
  for (const auto& [self, topic] : im.index_topics) kept += topic.bytes();
  EXPECT_LE(kept, import::kMaxIndexBytes);
}

TEST(IdmlIndex, PageReferencesBecomeIndexEntriesInStoryText) {
  Importer im = importer();
  im.index_topics.emplace("t", IndexTopic{{"Fruit", "Pear"}, {"f"}});
  // An unknown topic gives empty names, but the range is still read. The paragraph limit is cut to
  // a whole number and held between 1 and the largest 32-bit value: 0 gives 1, 4.8 gives 4, 1e20
  // gives 4294967295.
  const struct {
    const char* attrs;
    IndexRef want;
  } cases[] = {
      {"ReferencedTopic='t'", {{"Fruit", "Pear"}, {"f"}, IndexRange::CurrentPage{}}},
      {"ReferencedTopic='nope' PageReferenceType='ToEndOfSection'", {{}, {}, IndexRange::ToEndOfStory{}}},
      {"PageReferenceType='ToEndOfDocument'", {{}, {}, IndexRange::ToEndOfStory{}}},
      {"PageReferenceType='ForNextNParagraphs' PageReferenceLimit='0'", {{}, {}, IndexRange::NextParagraphs{1}}},
      {"PageReferenceType='ForNextNParagraphs'", {{}, {}, IndexRange::NextParagraphs{1}}},
      {"PageReferenceType='ForNextNParagraphs' PageReferenceLimit='4.8'", {{}, {}, IndexRange::NextParagraphs{4}}},
      {"PageReferenceType='ForNextNParagraphs' PageReferenceLimit='1e20'", {{}, {}, IndexRange::NextParagraphs{4294967295u}}},
      {"PageReferenceType='SuppressPageNumbers'", {{}, {}, IndexRange::SuppressPageRange{}}},
      {"PageReferenceType='Other'", {{}, {}, IndexRange::CurrentPage{}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(im.page_reference(element(std::string("<PageReference ") + c.attrs + "/>")), c.want) << c.attrs;
  }

  const Story s = im.story_with_para(StoryId{3},
                                     element("<Story><ParagraphStyleRange><CharacterStyleRange><Content>ab</Content>"
                                             "<PageReference ReferencedTopic='t'/><Content>c</Content>"
                                             "<PageReference PageReferenceType='SuppressPageNumbers'/>"
                                             "</CharacterStyleRange></ParagraphStyleRange></Story>"),
                                     ParaFormat{});
  EXPECT_TRUE(s.check());
  // Marks and entries must agree in number and order, as the n-th mark belongs to the n-th entry.
  EXPECT_EQ(count_of(s.text.get(), story::INDEX_MARK), 2u);
  ASSERT_EQ(s.index_refs.size(), 2u);
  EXPECT_EQ(*s.index_refs[0], cases[0].want);
  EXPECT_EQ(s.index_refs[1]->range, IndexRange(IndexRange::SuppressPageRange{}));
}

TEST(IdmlIndex, ComesBackFromAnExportedDocument) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  auto frame = doc.add_text_frame(SpreadRef::doc(0), Rect{36, 36, 300, 400}, doc.layers.front().id, "Apples and pears",
                                  ParaFormat{});
  ASSERT_TRUE(frame);
  Story* story = doc.story_mut(frame->second);
  const std::vector<IndexRef> refs = {
      {{"Fruit", "Apple"}, {"f"}, IndexRange::CurrentPage{}},
      {{"Fruit", "Pear"}, {}, IndexRange::NextParagraphs{2}},
      {{"Veg"}, {}, IndexRange::ToEndOfStory{}},
  };
  // The end is read afresh for each entry because every insertion adds a mark to the text; this
  // keeps the entries in the order of refs.
  for (const IndexRef& r : refs) story->insert_index_ref(story->text.get().size(), r);
  story->insert_index_ref(0, IndexRef{{"Produce"}, {}, IndexRange::See{"Fruit"}});
  // Also inserted at 0, so it lands in front of the Produce entry.
  story->insert_index_ref(0, IndexRef{{"Pears"}, {}, IndexRange::SeeAlso{"Fruit"}});
  ASSERT_TRUE(doc.check());
  const auto back = testing::round_trip(doc);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->stories.size(), 1u);
  const Story& got = *back->stories.begin()->second;
  std::vector<IndexRef> have;
  for (const auto& r : got.index_refs) have.push_back(*r);
  // The see and see-also entries come back once each, from the index's cross-references, first in
  // the story (topics in order); the sort key of the Fruit level as the export records it.
  std::vector<IndexRef> want = {{{"Pears"}, {}, IndexRange::SeeAlso{"Fruit"}}, {{"Produce"}, {}, IndexRange::See{"Fruit"}}};
  want.insert(want.end(), refs.begin(), refs.end());
  // Two see entries come first, so want[3] is refs[1], Fruit and Pear. It went out without a sort
  // key and returns with "f", since both Fruit entries share one topic.
  want[3].sort = {"f"};
  EXPECT_EQ(have, want);
  EXPECT_EQ(count_of(got.text.get(), story::INDEX_MARK), 5u);
}

}  // namespace
}  // namespace qv::idml
