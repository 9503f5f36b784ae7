/*
 * Checks the JSON forms of a document's structural records: hyperlinks, bookmarks, articles,
 * conditions, XML settings and, in the last test, indexes, tables of contents, text variables and
 * data merge as well. The first tests hand `expect_reads` pairs of an input and either the text it
 * is written back as or the error it gives. The bookmark test probes the nesting limit from both
 * sides, with chains from `structure_test_chain`. The last test writes one record after another,
 * gathers the texts in a temporary file and has the external `jq` program parse them, so it needs
 * `jq` on the path, a shell and a writable `/tmp`.
 */
#include "format/structure.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "format/tests/read_cases.hpp"
#include "format/data_merge.hpp"
#include "format/references.hpp"
#include "format/text_variables.hpp"

namespace qv {
namespace {

using json::test::read_text;

using format::test::expect_reads;

TEST(StructureJson, Hyperlinks) {
  // Written exactly as the writer gives it, with `é` left unescaped, so it serves as both input
  // and expected output.
  const std::string text_link = R"({"id":5,"name":"Home","source":{"kind":"text","story":3,"start":2,"end":9},)"
                                R"("dest":{"kind":"url","value":"https://example.org/é"}})";
  // The one form that several inputs below come down to: arrays, reordered keys and extra keys all
  // end up as this text.
  const std::string page_link =
      R"({"id":1,"name":"n","source":{"kind":"item","id":4},"dest":{"kind":"page","value":2}})";
  // Wraps a source in an otherwise valid link, so an error can come only from the source.
  // `with_dest` does the same for the destination.
  auto with_source = [](const std::string& source) {
    return R"({"id":1,"name":"n","source":)" + source + R"(,"dest":{"kind":"page","value":2}})";
  };
  auto with_dest = [](const std::string& dest) {
    return R"({"id":1,"name":"n","source":{"kind":"item","id":4},"dest":)" + dest + "}";
  };
  // The two tagged parts follow different rules. A source keeps its fields beside `kind`, and
  // array lengths in its errors leave out the tag: `["item",4,5]` has length 2. A destination
  // keeps its data under `value` and counts the tag: `["url","u",1]` has length 3. Its tag may
  // also be a map with a single key, such as `{"url":null}`. Where several fields are missing, the
  // first in declared order is named, so a link without `id` and `dest` reports `id`.
  expect_reads<Hyperlink>({
      {text_link, text_link},
      {R"([1,"n",["item",4],["page",2]])", page_link},
      {R"({"x":1,"dest":["page",2],"source":["item",4],"name":"n","id":1})", page_link},
      {R"([1,"n",["item",4]])", "invalid length 3, expected struct Hyperlink with 4 elements"},
      {R"([1,"n",["item",4],["page",2],0])", "invalid length 5, expected fewer elements in array"},
      {R"({"name":"n","source":["item",4]})", "missing field `id`"},
      {R"({"id":1,"dest":["page",2]})", "missing field `name`"},
      {"null", "invalid type: null, expected struct Hyperlink"},
      // Sources: item before text.
      {with_source(R"({"kind":"item","id":4,"story":9})"), page_link},
      {with_source(R"({"kind":"text","story":1,"start":0,"end":2,"id":5})"),
       R"({"id":1,"name":"n","source":{"kind":"text","story":1,"start":0,"end":2},"dest":{"kind":"page","value":2}})"},
      {with_source(R"({"kind":"Item"})"), "unknown variant `Item`, expected `item` or `text`"},
      {with_source(R"(["text",1,2])"), "invalid length 2, expected struct variant HyperlinkSource::Text with 3 elements"},
      {with_source(R"(["item"])"), "invalid length 0, expected struct variant HyperlinkSource::Item with 1 element"},
      {with_source(R"(["item",4,5])"), "invalid length 2, expected fewer elements in array"},
      {with_source("5"), "invalid type: integer `5`, expected internally tagged enum HyperlinkSource"},
      {with_source("{}"), "missing field `kind`"},
      {with_source(R"({"kind":"text","story":1,"end":2})"), "missing field `start`"},
      // Destinations: the tag and the value side by side, in either order.
      {with_dest(R"({"value":"a@example.org","kind":"email"})"),
       R"({"id":1,"name":"n","source":{"kind":"item","id":4},"dest":{"kind":"email","value":"a@example.org"}})"},
      {with_dest(R"({"kind":{"url":null},"value":"u","x":1})"),
       R"({"id":1,"name":"n","source":{"kind":"item","id":4},"dest":{"kind":"url","value":"u"}})"},
      {with_dest(R"({"kind":"URL","value":"x"})"), "unknown variant `URL`, expected one of `url`, `email`, `page`"},
      {with_dest(R"({"kind":"page"})"), "missing field `value`"},
      {with_dest(R"({"value":1})"), "missing field `kind`"},
      {with_dest(R"({"kind":"page","value":-1})"), "invalid value: integer `-1`, expected u64"},
      {with_dest(R"({"kind":"page","value":1.5})"), "invalid type: floating point `1.5`, expected u64"},
      {with_dest(R"({"kind":"page","value":"3"})"), R"(invalid type: string "3", expected u64)"},
      {with_dest(R"({"kind":"url","value":5})"), "invalid type: integer `5`, expected a string"},
      {with_dest(R"({"kind":{},"value":5})"), "invalid value: map, expected map with a single key"},
      {with_dest(R"({"kind":3,"value":1})"), "invalid type: integer `3`, expected string or map"},
      {with_dest(R"(["url"])"), "invalid length 1, expected adjacently tagged enum HyperlinkDest"},
      {with_dest(R"(["url","u",1])"), "invalid length 3, expected fewer elements in array"},
      {with_dest(R"("url")"), R"(invalid type: string "url", expected adjacently tagged enum HyperlinkDest)"},
  });
}

TEST(StructureJson, BookmarksArticlesConditions) {
  expect_reads<Bookmark>({
      {R"({"name":"A","page":0})", R"({"name":"A","page":0})"},
      {R"({"name":"A","page":0,"children":[]})", R"({"name":"A","page":0})"},
      {R"({"name":"A","page":1,"children":[{"name":"B","page":2},["C",3,[["D",4]]]]})",
       R"({"name":"A","page":1,"children":[{"name":"B","page":2},{"name":"C","page":3,"children":[)"
       R"({"name":"D","page":4}]}]})"},
      {R"(["A",0])", R"({"name":"A","page":0})"},
      {R"(["A"])", "invalid length 1, expected struct Bookmark with 3 elements"},
      {R"(["A",0,[],1])", "invalid length 4, expected fewer elements in array"},
      {R"({"page":0})", "missing field `name`"},
      {R"({"name":"A"})", "missing field `page`"},
      {R"({"name":"A","page":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"name":"A","page":0,"children":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"A","page":0,"children":[1]})", "invalid type: integer `1`, expected struct Bookmark"},
      {R"({"name":"A","page":0,"children":[{"name":"B"}]})", "missing field `page`"},
  });
  // `export` defaults to true and, unlike a bookmark's empty `children`, is written even when the
  // input left it out.
  expect_reads<Article>({
      {R"({"name":"A","items":[1,2]})", R"({"name":"A","items":[1,2],"export":true})"},
      {R"({"name":"A","items":[],"export":false})", R"({"name":"A","items":[],"export":false})"},
      {R"(["A",[3]])", R"({"name":"A","items":[3],"export":true})"},
      {R"(["A"])", "invalid length 1, expected struct Article with 3 elements"},
      {R"({"name":"A","items":[-1]})", "invalid value: integer `-1`, expected u64"},
      {R"({"name":"A","items":null})", "invalid type: null, expected a sequence"},
      {R"({"name":"A"})", "missing field `items`"},
      {R"({"name":"A","items":[],"export":"no"})", R"(invalid type: string "no", expected a boolean)"},
  });
  // All three fields are required. A colour is exactly three integers from 0 to 255: 256 and -1
  // fail as values out of range, 1.5 as the wrong type. Too few and too many numbers give
  // different messages.
  expect_reads<Condition>({
      {R"({"name":"C","color":[255,0,10],"visible":false})", R"({"name":"C","color":[255,0,10],"visible":false})"},
      {R"({"name":"C","color":[1,2,3]})", "missing field `visible`"},
      {R"({"visible":true})", "missing field `name`"},
      {R"({"name":"C","color":[255,0],"visible":true})", "invalid length 2, expected an array of length 3"},
      {R"({"name":"C","color":[0,0,256],"visible":true})", "invalid value: integer `256`, expected u8"},
      {R"({"name":"C","color":[0,0,-1],"visible":true})", "invalid value: integer `-1`, expected u8"},
      {R"({"name":"C","color":[0,0,1.5],"visible":true})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"name":"C","color":[0,0,0,0],"visible":true})", "invalid length 4, expected fewer elements in array"},
      {R"({"name":"C","color":"#ff0000","visible":true})",
       R"(invalid type: string "#ff0000", expected an array of length 3)"},
      {R"(["C",[1,2,3]])", "invalid length 2, expected struct Condition with 3 elements"},
      {R"(["C",[1,2,3],true])", R"({"name":"C","color":[1,2,3],"visible":true})"},
      {"[]", "invalid length 0, expected struct Condition with 3 elements"},
  });
}

TEST(StructureJson, XmlSettings) {
  const std::string full = R"({"root":"Root","tags":[{"name":"p","color":[1,2,3]}],"styleMap":[["Body","p"]],)"
                           R"("dtd":"<!ELEMENT Root (p*)>"})";
  // Each field has a default, so `{}` and `[]` both read. An empty `dtd` is dropped on writing,
  // while empty `root`, `tags` and `styleMap` are kept. The inner parts are not so lenient: a
  // style mapping needs exactly two strings and a tag needs its colour.
  expect_reads<XmlSettings>({
      {"{}", R"({"root":"","tags":[],"styleMap":[]})"},
      {"[]", R"({"root":"","tags":[],"styleMap":[]})"},
      {R"({"root":"Root","dtd":""})", R"({"root":"Root","tags":[],"styleMap":[]})"},
      {full, full},
      {R"(["Root",[["p",[1,2,3]]],[["Body","p"]],"<!ELEMENT Root (p*)>"])", full},
      {R"(["",[],[],"",0])", "invalid length 5, expected fewer elements in array"},
      {R"({"styleMap":[["Body"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"styleMap":[["a","b","c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"styleMap":[["a",1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"tags":[{"name":"T"}]})", "missing field `color`"},
      {R"({"tags":[["T"]]})", "invalid length 1, expected struct XmlTag with 2 elements"},
      {R"({"dtd":null})", "invalid type: null, expected a string"},
      {"null", "invalid type: null, expected struct XmlSettings"},
  });
  XmlSettings x;
  EXPECT_TRUE(x.is_empty());
  // Sets one of the four fields on a fresh object in each pass, so a field forgotten by `is_empty`
  // shows up under its own number. Presence is what counts, not content: a `dtd` of one space or a
  // mapping of two empty strings is enough.
  for (int field = 0; field < 4; ++field) {
    XmlSettings one;
    if (field == 0) one.root = "r";
    if (field == 1) one.tags.push_back(XmlTag{"t", {0, 0, 0}});
    if (field == 2) one.style_map.emplace_back("", "");
    if (field == 3) one.dtd = " ";
    EXPECT_FALSE(one.is_empty()) << field;
  }
}

// A chain of `depth` bookmarks, each the only child of the one before.
Bookmark structure_test_chain(std::size_t depth) {
  // Builds from the innermost bookmark outwards, with the page giving the distance from the root:
  // depth 3 yields pages 0, 1, 2 from the outside in. `depth` must be at least 1, since `depth -
  // 1` is unsigned and would wrap.
  Bookmark chain("leaf", depth - 1);
  for (std::size_t i = 1; i < depth; ++i) {
    std::vector<Bookmark> kids;
    // Moved in with `push_back` because a braced list would copy its element, and with it the
    // whole chain built so far. `chain` is assigned anew right after, so its moved-from state is
    // not read.
    kids.push_back(std::move(chain));
    chain = Bookmark("level", depth - 1 - i, std::move(kids));
  }
  return chain;
}

// Bookmarks nest without limit in memory; a file holds what its parser reads back: 64 levels of
// bookmarks are 127 levels of objects and "children" arrays.
TEST(StructureJson, DeepBookmarksWriteWhatReadsBackAndRefuseTheRest) {
  const Bookmark fits = structure_test_chain(64);
  json::Writer w;
  json::write(w, fits);
  auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  auto back = json::from_text<Bookmark>(*text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, fits);

  // 64 objects and the 63 arrays between them reach level 127. The 64th `children` array would be
  // level 128, which is why the error names that key.
  EXPECT_EQ(json::test::compact(structure_test_chain(65)),
            "error: nesting deeper than 127 levels of arrays and objects, which no reader of this program takes "
            "(key `children`)");
  // Far deeper, as commands could build it: refused just the same, without walking the whole tree on
  // the stack; as a value tree it is whole, and reading that tree stops at the reader's own limit.
  const Bookmark deep = structure_test_chain(5'000);
  // `rfind` with position 0 looks only at the start of the text, so this tests for a prefix.
  EXPECT_EQ(json::test::compact(deep).rfind("error: nesting deeper than 127 levels", 0), 0u);
  const json::Value tree = json::to_value(deep);
  // This limit belongs to the bookmark reader, not to the writer, hence the different wording.
  EXPECT_EQ(json::test::error_of(json::read<Bookmark>(tree)), "bookmarks nested deeper than 127 levels");
}

// jq (from scripts/setup) reads every record of these forms as written, compact and pretty, and each
// reads back to a record written the same.
TEST(StructureJson, EveryRecordIsJsonToJq) {
  std::vector<std::string> texts;
  // Each record is also read back from its text and written again the same.
  const auto add = [&](const auto& record) {
    // Each call adds two texts, one compact and one in the writer's default layout, so the count
    // given to `jq` is twice the number of records.
    texts.push_back(json::test::compact(record));
    // `decltype(record)` is a const reference, and `remove_cvref_t` strips it to the plain type
    // the reader needs.
    EXPECT_EQ(read_text<std::remove_cvref_t<decltype(record)>>(texts.back()), texts.back());
    json::Writer w;
    json::write(w, record);
    texts.push_back(std::move(w).finish().value());
  };
  add(TextAnchor{1, "a \"b\"\t"});
  // The largest unsigned 64-bit integer, 2^64 - 1. The read-back in `add` shows that it keeps all
  // its digits; `jq` only counts values and would not notice rounding.
  add(CrossRef{18446744073709551615u, "Page Number"});
  add(xref::default_formats());
  add(IndexSpec{});
  for (const IndexRange& r : {IndexRange(IndexRange::CurrentPage{}), IndexRange(IndexRange::ToEndOfStory{}),
                              IndexRange(IndexRange::NextParagraphs{4294967295u}),
                              IndexRange(IndexRange::SuppressPageRange{}), IndexRange(IndexRange::See{"x"}),
                              IndexRange(IndexRange::SeeAlso{"y"})}) {
    add(IndexRef{{"Zoë", "漢字"}, {"Zoe"}, r});
  }
  // The two entries differ in their optional fields, one holding an empty string and the other
  // nothing, so both states are written.
  add(Toc{StoryId{3}, "Contents", {TocEntry{"H1", 1, "E", TocPageNumber::before, ""}, TocEntry{"H2", 2, std::nullopt, TocPageNumber::none, std::nullopt}}, true, "T"});
  add(vars::defaults());
  add(TextVariable{"C", VarKind::Custom{"\u00a9 2024"}, "(", ")"});
  // The second row has no cells although the source has one field, so rows of uneven length are
  // covered too.
  DataSource source{7, "/a.csv", "a.csv", "a", Delimiter::tab, "S", {{"N", DataFieldKind::qr}}, {{"1"}, {}},
                    Fingerprint{1, -1}, SourceStatus::modified, {"w"}};
  // Both placeholders name source 7 and field `N` of the source above, one bound to an item and
  // the other to a range of text.
  add(DataMerge{{source},
                {Placeholder{8, 7, "N", PlaceholderRole::qr, TextOrItem::Item{ItemId{2}}},
                 Placeholder{9, 7, "N", PlaceholderRole::text, TextOrItem::Text{StoryId{1}, 0, 5}}},
                MergeOptions{}});
  MergeOptions options;
  options.limit = 3;
  // A fraction, a very small number, a very large one and a whole one, to cover the different ways
  // a double may be spelled.
  options.insets = {0.1, 1e-7, 1e16, 36};
  add(options);
  add(Hyperlink{1, "h", TextOrItem::Text{StoryId{2}, 1, 3}, HyperlinkDest::Email{"a@b"}});
  add(Hyperlink{2, "p", TextOrItem::Item{ItemId{4}}, HyperlinkDest::Page{0}});
  // 20 levels stay well below the 64 that a file can hold, so this chain is written in full.
  add(structure_test_chain(20));
  add(Article{"A", {ItemId{1}, ItemId{2}}, false});
  add(Condition{"C", {255, 0, 1}, true});
  add(XmlSettings{"R", {XmlTag{"t", {1, 2, 3}}}, {{"Body", "t"}}, "<!ELEMENT R ANY>"});

  std::string stream;
  for (const std::string& t : texts) {
    // A failed write leaves a text starting with `error`; stopping here names that record instead
    // of leaving `jq` to reject the whole stream.
    ASSERT_EQ(t.rfind("error", 0), std::string::npos) << t;
    // `jq` reads a sequence of values, not lines, so the line breaks inside the indented texts do
    // no harm.
    stream += t + "\n";
  }
  // `mkstemp` replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char path[] = "/tmp/qv_format_structure_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed from here on; the stream below opens the file again by its
  // path.
  close(fd);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before `jq` opens it.
  std::ofstream(path, std::ios::binary) << stream;
  // `-n` with `inputs` gathers every value of the stream into one array, and `-e` turns a false
  // result into a non-zero exit status. Malformed text fails as well, and a wrong number of values
  // is caught by the comparison.
  const std::string command =
      "jq -e -n '[inputs] | length == " + std::to_string(texts.size()) + "' < " + path + " > /dev/null";
  const int status = std::system(command.c_str());
  // Removed before the checks, because a failing `ASSERT_TRUE` returns from the test and would
  // leave the file behind.
  std::remove(path);
  // `std::system` returns a wait status here, not an exit code, and `WEXITSTATUS` has a meaning
  // only after a normal exit. A shell that cannot find `jq` exits with 127, which fails the last
  // check.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

}  // namespace
}  // namespace qv
