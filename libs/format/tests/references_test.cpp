/*
 * Checks how the cross-reference, index, table of contents and text variable records are read from
 * JSON and written back. Each table row pairs an input text with the text expected back, either
 * the record rewritten in its writer's key order or the exact error message. One string comparison
 * per row thus pins defaults, left-out keys, the array form and which of several faults is
 * reported first. The two built-in lists are also written out and read again, so writer and reader
 * must agree with each other. The default text of the index options serves both its table and a
 * directly built record.
 */
#include "format/references.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "format/tests/read_cases.hpp"
#include "format/ids.hpp"
#include "format/text_variables.hpp"

namespace qv {
namespace {

using json::test::read_text;

using format::test::expect_reads;

TEST(ReferencesJson, AnchorsCrossReferencesAndFormats) {
  // Both fields are required, in the object and the array form alike. The rewritten text has `id`
  // before `name` whatever the input order, and the unknown key `x` is dropped. An array must hold
  // exactly two values: with one the message names the struct and its element count, with three it
  // says "fewer elements", so the two sides of the length check can be told apart.
  expect_reads<TextAnchor>({
      {R"({"name":"a","id":7,"x":[1]})", R"({"id":7,"name":"a"})"},
      {R"([7,"a"])", R"({"id":7,"name":"a"})"},
      {"[7]", "invalid length 1, expected struct TextAnchor with 2 elements"},
      {"[]", "invalid length 0, expected struct TextAnchor with 2 elements"},
      {R"([7,"a",1])", "invalid length 3, expected fewer elements in array"},
      {R"({"name":"a"})", "missing field `id`"},
      {"null", "invalid type: null, expected struct TextAnchor"},
      {R"("a")", R"(invalid type: string "a", expected struct TextAnchor)"},
  });
  // 18446744073709551615 is the largest u64 and has to come back digit for digit; a detour through
  // a double would round it to 2^64. A negative integer is an "invalid value", the right type but
  // out of range, whereas 2.5 and "3" are an "invalid type". Digits in a string are not converted
  // to a number.
  expect_reads<CrossRef>({
      {"{}", "missing field `target`"},
      {R"({"target":1})", "missing field `format`"},
      {R"({"target":18446744073709551615,"format":"Page Number"})",
       R"({"target":18446744073709551615,"format":"Page Number"})"},
      {R"({"target":-1,"format":"F"})", "invalid value: integer `-1`, expected u64"},
      {R"({"target":2.5,"format":"F"})", "invalid type: floating point `2.5`, expected u64"},
      {R"({"target":"3","format":"F"})", R"(invalid type: string "3", expected u64)"},
      {R"({"target":null,"format":"F"})", "invalid type: null, expected u64"},
      // The first faulty key in byte order: "format" before "target".
      {R"({"target":-1,"format":1})", "invalid type: integer `1`, expected a string"},
      {R"([3,"F"])", R"({"target":3,"format":"F"})"},
      {"true", "invalid type: boolean `true`, expected struct CrossRef"},
  });
  // Markup inside a definition is plain text to the reader and comes back unchanged. An empty
  // definition is accepted, so the last row fails on the null name and not on the empty string,
  // although `definition` comes first in byte order.
  expect_reads<XrefFormat>({
      {R"({"definition":"x"})", "missing field `name`"},
      // A wrong type is found in the walk, before the missing key.
      {R"({"definition":5})", "invalid type: integer `5`, expected a string"},
      {R"(["Page","page <pageNum />"])", R"({"name":"Page","definition":"page <pageNum />"})"},
      {R"({"name":null,"definition":""})", "invalid type: null, expected a string"},
  });
  // Shared elements are written as the records they hold, with nothing in the text to show the
  // sharing. One list may mix the array and the object form. A single bad element fails the whole
  // list: `[2]` has no name, so the good anchor before it is not returned either.
  expect_reads<std::vector<Shared<TextAnchor>>>({
      {"[]", "[]"},
      {"null", "invalid type: null, expected a sequence"},
      {R"([[1,"a"],{"id":2,"name":"b"}])", R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])"},
      {R"([[1,"a"],[2]])", "invalid length 1, expected struct TextAnchor with 2 elements"},
  });
  // An empty object does not pass for an empty list, although in the other direction `[]` is
  // accepted for a record whose fields have defaults, as the index options show.
  expect_reads<std::vector<XrefFormat>>({{"[]", "[]"}, {"{}", "invalid type: map, expected a sequence"}});

  // The built-in formats, written and read back whole.
  const std::vector<XrefFormat> builtin = xref::default_formats();
  // The count is spelled out, so adding or removing a built-in format needs a change here too.
  // Being an ASSERT, a wrong count ends the test before the text is looked at.
  ASSERT_EQ(builtin.size(), 11u);
  const std::string text = json::test::compact(builtin);
  // The 48 characters reach into the second key: 10 for the opening up to the name's quote, 28 for
  // the name and 10 for the start of `definition`. That pins which format comes first, the key
  // order, and that `&` is written without an escape.
  EXPECT_EQ(text.substr(0, 48), R"([{"name":"Full Paragraph & Page Number","definit)");
  // Reading the text and writing it again must give identical characters. This compares texts, not
  // records, so a field the writer left out would be absent from both sides; the text variables
  // are compared as records for that reason.
  EXPECT_EQ(read_text<std::vector<XrefFormat>>(text), text);
}

// What an index options record writes when nothing is set: nine keys in the writer's order, with
// defaults written out and not skipped. The spaces in the separators count, and the dash in
// `pageRange` is written as the character itself, not as an escape. A changed default or a
// reordered key has to be changed here, and the rows that use this text follow.
const std::string references_test_spec_defaults =
    R"({"story":0,"title":"Index","sectionHeadings":true,"runIn":false,"followingTopic":"  ",)"
    R"("betweenPages":", ","pageRange":"–","betweenEntries":"; ","beforeCrossRef":". "})";

TEST(ReferencesJson, IndexOptions) {
  // No field is required, so `{}` and `[]` give the same defaults. The `[4,"Register"]` row fills
  // two positions and takes the rest of its expected text from the defaults, starting at the comma
  // before `sectionHeadings`. Nine values fit the array form, so the tenth is refused with
  // "invalid length 10". In the last object row the error is about 2, not 1, because `runIn` is
  // read before `title` in byte order.
  expect_reads<IndexSpec>({
      {"{}", references_test_spec_defaults},
      {"[]", references_test_spec_defaults},
      {R"([4,"Register"])", R"({"story":4,"title":"Register")" + references_test_spec_defaults.substr(references_test_spec_defaults.find(",\"sectionHeadings\""))},
      {R"([0,"",true,false,"","","","","",1])", "invalid length 10, expected fewer elements in array"},
      {R"({"title":null})", "invalid type: null, expected a string"},
      {R"({"runIn":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"story":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"story":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"title":1,"runIn":2})", "invalid type: integer `2`, expected a boolean"},
      {"7", "invalid type: integer `7`, expected struct IndexSpec"},
  });
  // A record built in code must hold the same defaults that the reader fills in for `{}`. If the
  // two drifted apart, a new index and one read from an empty object would behave differently.
  EXPECT_EQ(json::test::compact(IndexSpec{}), references_test_spec_defaults);
}

TEST(ReferencesJson, IndexEntriesAndRanges) {
  // `topics` is the one required key. An empty `sort` is left out when written, so absent and `[]`
  // come back the same, yet null is refused. `range` falls back to `currentPage` and is written
  // even then. In the array form `[["a","b"]]` supplies just the topics, while `[]` fails for lack
  // of them; its message still counts 3 elements, because it gives the full length of the struct
  // and not the required part.
  expect_reads<IndexRef>({
      {"{}", "missing field `topics`"},
      {R"({"topics":[]})", R"({"topics":[],"range":{"type":"currentPage"}})"},
      {R"({"topics":["a"],"sort":[]})", R"({"topics":["a"],"range":{"type":"currentPage"}})"},
      {R"({"topics":["a"],"sort":null})", "invalid type: null, expected a sequence"},
      {R"({"topics":null})", "invalid type: null, expected a sequence"},
      {R"({"topics":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"([["a","b"]])", R"({"topics":["a","b"],"range":{"type":"currentPage"}})"},
      {"[]", "invalid length 0, expected struct IndexRef with 3 elements"},
      {R"([[],[],["see","x"],1])", "invalid length 4, expected fewer elements in array"},
      {R"({"range":{"type":"seeAlso","value":"b"},"sort":["A",""],"topics":["a","c"]})",
       R"({"topics":["a","c"],"sort":["A",""],"range":{"type":"seeAlso","value":"b"}})"},
      {R"({"topics":[],"range":"currentPage"})",
       R"(invalid type: string "currentPage", expected adjacently tagged enum IndexRange)"},
      {"5", "invalid type: integer `5`, expected struct IndexRef"},
  });
  // The kind sits under `type` and its payload under `value`. Kinds without a payload take an
  // absent or null `value` and refuse anything else, even 0 or an empty array, and they are
  // written without the key. The tag may also be a map with exactly one key whose value is null,
  // so `{"see":null}` means `see`. The array form needs both places filled: `["currentPage",null]`
  // reads but `["currentPage"]` does not. 4294967295 is the largest u32, and one more is an
  // invalid value.
  expect_reads<IndexRange>({
      {R"({"type":"currentPage","value":null})", R"({"type":"currentPage"})"},
      {R"({"type":"currentPage","value":0})",
       "invalid type: integer `0`, expected unit variant IndexRange::CurrentPage"},
      {R"({"type":"toEndOfStory","value":"x"})",
       R"(invalid type: string "x", expected unit variant IndexRange::ToEndOfStory)"},
      {R"({"type":"suppressPageRange","value":[]})",
       "invalid type: sequence, expected unit variant IndexRange::SuppressPageRange"},
      {R"({"type":"nextParagraphs"})", "missing field `value`"},
      {R"({"value":3})", "missing field `type`"},
      {"{}", "missing field `type`"},
      {R"({"type":"nextParagraphs","value":4294967295})", R"({"type":"nextParagraphs","value":4294967295})"},
      {R"({"type":"nextParagraphs","value":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"type":"nextParagraphs","value":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"type":"nextParagraphs","value":"3"})", R"(invalid type: string "3", expected u32)"},
      {R"({"type":{"see":null},"value":"t"})", R"({"type":"see","value":"t"})"},
      {R"({"type":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"see":null,"seeAlso":null}})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"see":1},"value":"t"})", "invalid type: integer `1`, expected unit"},
      {R"({"type":"CurrentPage"})",
       "unknown variant `CurrentPage`, expected one of `currentPage`, `toEndOfStory`, `nextParagraphs`, "
       "`suppressPageRange`, `see`, `seeAlso`"},
      {R"({"type":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":"see","value":5})", "invalid type: integer `5`, expected a string"},
      {R"({"type":"see","value":"t","x":1})", R"({"type":"see","value":"t"})"},
      {R"("currentPage")", R"(invalid type: string "currentPage", expected adjacently tagged enum IndexRange)"},
      {"null", "invalid type: null, expected adjacently tagged enum IndexRange"},
      {R"(["currentPage",null])", R"({"type":"currentPage"})"},
      {R"(["see","t"])", R"({"type":"see","value":"t"})"},
      {R"(["currentPage"])", "invalid length 1, expected adjacently tagged enum IndexRange"},
      {"[]", "invalid length 0, expected adjacently tagged enum IndexRange"},
      {R"(["see","t",1])", "invalid length 3, expected fewer elements in array"},
      {R"([1,null])", "invalid type: integer `1`, expected variant identifier"},
  });
}

TEST(ReferencesJson, TablesOfContents) {
  // Expected for the object and the array input that give just the three required values.
  // `pageNumbers` is written although it was not given, while an unset `titleStyle` leaves no key
  // behind.
  const std::string minimal = R"({"story":1,"title":"","entries":[],"pageNumbers":false})";
  // The first three rows add one key at a time, which shows that absent keys are reported in field
  // order: `story`, `title`, `entries`. Null is accepted for the optional `titleStyle` but refused
  // for `title` and `entries`. In the nested array row `["H1"]` becomes a full entry with level 1
  // and number position `after`, so entry defaults apply inside a table read by position as well.
  expect_reads<Toc>({
      {"{}", "missing field `story`"},
      {R"({"story":1})", "missing field `title`"},
      {R"({"story":1,"title":""})", "missing field `entries`"},
      {R"({"story":1,"title":"","entries":[]})", minimal},
      {R"({"story":1,"title":"","entries":[],"titleStyle":null})", minimal},
      {R"({"story":1,"title":null,"entries":[]})", "invalid type: null, expected a string"},
      {R"([1,"",[]])", minimal},
      {R"([1,""])", "invalid length 2, expected struct Toc with 5 elements"},
      {R"([1,"",[],true,"T",0])", "invalid length 6, expected fewer elements in array"},
      {R"([1,"Contents",[["H1"]],true,"T"])",
       R"({"story":1,"title":"Contents","entries":[{"style":"H1","level":1,"pageNumber":"after"}],)"
       R"("pageNumbers":true,"titleStyle":"T"})"},
      {R"({"story":1,"title":"","entries":null})", "invalid type: null, expected a sequence"},
      {R"({"story":1,"title":"","entries":[{"style":"H1"},7]})", "invalid type: integer `7`, expected struct TocEntry"},
      {R"({"story":1,"title":"","entries":[],"pageNumbers":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"story":-1,"title":"","entries":[]})", "invalid value: integer `-1`, expected u64"},
      {"[]", "invalid length 0, expected struct Toc with 5 elements"},
      {R"("toc")", R"(invalid type: string "toc", expected struct Toc)"},
  });
  // An optional string keeps the difference between empty and unset: a separator of "" is written
  // back, while null reads as not given and loses its key. `level` is a u8, so 0 and 255 pass
  // while 256 and -1 are out of range; 0 is kept and not replaced by the default 1. Written order
  // is fixed, which is why `entryStyle` moves behind `level`. A sixth array value is refused, even
  // after nulls in the optional places.
  expect_reads<TocEntry>({
      {R"({"style":"H1"})", R"({"style":"H1","level":1,"pageNumber":"after"})"},
      {R"({"style":"H1","separator":""})", R"({"style":"H1","level":1,"pageNumber":"after","separator":""})"},
      {R"({"style":"H1","separator":null,"entryStyle":null})", R"({"style":"H1","level":1,"pageNumber":"after"})"},
      {R"({"style":"H1","entryStyle":"E","level":0,"pageNumber":"before","separator":". "})",
       R"({"style":"H1","level":0,"entryStyle":"E","pageNumber":"before","separator":". "})"},
      {R"({"style":"H1","level":255,"pageNumber":{"none":null}})", R"({"style":"H1","level":255,"pageNumber":"none"})"},
      {R"({"style":"H1","level":256})", "invalid value: integer `256`, expected u8"},
      {R"({"style":"H1","level":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"style":"H1","level":1.5})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"style":"H1","pageNumber":"After"})", "unknown variant `After`, expected one of `after`, `before`, `none`"},
      {R"({"style":"H1","pageNumber":null})", "invalid type: null, expected string or map"},
      {R"({"style":"H1","pageNumber":{}})", "invalid value: map, expected map with a single key"},
      {R"({"style":"H1","pageNumber":{"none":0}})", "invalid type: integer `0`, expected unit"},
      {R"({"style":"H1","entryStyle":5})", "invalid type: integer `5`, expected a string"},
      {R"({"style":null})", "invalid type: null, expected a string"},
      {"{}", "missing field `style`"},
      {"[]", "invalid length 0, expected struct TocEntry with 5 elements"},
      {R"(["H1"])", R"({"style":"H1","level":1,"pageNumber":"after"})"},
      {R"(["H1",1,null,"after",null,0])", "invalid length 6, expected fewer elements in array"},
      // The first faulty key in byte order: "level" before "style".
      {R"({"style":5,"level":300})", "invalid value: integer `300`, expected u8"},
  });
}

TEST(ReferencesJson, TextVariables) {
  // The keys of the kind lie beside `name` in one flat object, and keys belonging to another kind
  // are ignored: `format` on a `custom` variable is dropped. The kind may be given by name or by
  // index counted from 0, so 3 is `fileName` and 7 is `runningHeader`, while 8 is out of range and
  // "3" is an unknown name. Unlike the index range tag, a map is refused as the kind, and there is
  // no array form. An empty `before` is left out when written, but null is an error.
  expect_reads<TextVariable>({
      {R"({"name":"Chapter","type":"chapterNumber"})", R"({"name":"Chapter","type":"chapterNumber"})"},
      {R"({"name":"Chapter","type":"chapterNumber","before":"Chapter ","text":1,"style":null})",
       R"({"name":"Chapter","type":"chapterNumber","before":"Chapter "})"},
      {R"({"name":"X","type":"custom"})", "missing field `text`"},
      {R"({"name":"X","type":"custom","text":""})", R"({"name":"X","type":"custom","text":""})"},
      {R"({"name":"X","type":"custom","text":"a","format":"MM/dd/yy","extra":1})",
       R"({"name":"X","type":"custom","text":"a"})"},
      {R"({"name":"X","type":"lastPageNumber"})", R"({"name":"X","type":"lastPageNumber","section":false})"},
      {R"({"name":"X","type":"fileName"})", R"({"name":"X","type":"fileName","extension":false})"},
      {R"({"name":"X","type":"creationDate","format":"yy","after":"!"})",
       R"({"name":"X","type":"creationDate","format":"yy","after":"!"})"},
      {R"({"name":"X","type":"modificationDate","format":"%s%n"})",
       R"({"name":"X","type":"modificationDate","format":"%s%n"})"},
      {R"({"name":"X","type":"outputDate"})", "missing field `format`"},
      {R"({"name":"X","type":"runningHeader","style":"Heading"})",
       R"({"name":"X","type":"runningHeader","style":"Heading","use":"firstOnPage","character":false})"},
      {R"({"name":"X","type":"runningHeader"})", "missing field `style`"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":"lastOnPage","character":true})",
       R"({"name":"X","type":"runningHeader","style":"H","use":"lastOnPage","character":true})"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":{"lastOnPage":null}})",
       R"({"name":"X","type":"runningHeader","style":"H","use":"lastOnPage","character":false})"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":{"lastOnPage":{}}})",
       R"({"name":"X","type":"runningHeader","style":"H","use":"lastOnPage","character":false})"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":1})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"name":"X","type":"runningHeader","style":"H","use":"last"})",
       "unknown variant `last`, expected `firstOnPage` or `lastOnPage`"},
      {R"({"name":"X","type":"Custom"})",
       "unknown variant `Custom`, expected one of `custom`, `lastPageNumber`, `chapterNumber`, `fileName`, "
       "`creationDate`, `modificationDate`, `outputDate`, `runningHeader`"},
      {R"({"name":"X","type":3})", R"({"name":"X","type":"fileName","extension":false})"},
      {R"({"name":"X","type":7,"style":"S"})",
       R"({"name":"X","type":"runningHeader","style":"S","use":"firstOnPage","character":false})"},
      {R"({"name":"X","type":8})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {R"({"name":"X","type":"3"})", "unknown variant `3`, expected one of `custom`, `lastPageNumber`, "
                                      "`chapterNumber`, `fileName`, `creationDate`, `modificationDate`, "
                                      "`outputDate`, `runningHeader`"},
      {R"({"name":"X","type":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"name":"X","type":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"name":"X","type":null})", "invalid type: null, expected variant identifier"},
      {R"({"name":"X","type":{"custom":null},"text":"a"})", "invalid type: map, expected variant identifier"},
      {R"({"type":"custom","text":"a"})", "missing field `name`"},
      {R"({"name":"X"})", "missing field `type`"},
      {"{}", "missing field `name`"},
      {R"({"name":"X","type":"custom","text":"a","before":""})", R"({"name":"X","type":"custom","text":"a"})"},
      {R"({"name":"X","type":"custom","text":"a","before":null})", "invalid type: null, expected a string"},
      {R"({"name":"X","type":"lastPageNumber","section":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      // "name", "before" and "after" are read in the walk, in byte order, before anything of the kind.
      {R"({"name":3,"before":2,"after":1,"type":"custom"})", "invalid type: integer `1`, expected a string"},
      {R"({"name":3,"type":"custom","text":5})", "invalid type: integer `3`, expected a string"},
      {R"({"type":"nope","text":5})", "missing field `name`"},
      {R"(["X","custom","a"])", "invalid type: sequence, expected struct TextVariable"},
      {R"("X")", R"(invalid type: string "X", expected struct TextVariable)"},
  });
  // Null is refused at both levels, with different messages: for the list itself a sequence was
  // expected, for an element the struct.
  expect_reads<std::vector<TextVariable>>({
      {"null", "invalid type: null, expected a sequence"},
      {"[null]", "invalid type: null, expected struct TextVariable"},
      {"[]", "[]"},
  });

  // The built-in variables, each kind written with its own keys, read back the same.
  const std::vector<TextVariable> builtin = vars::defaults();
  const std::string text = json::test::compact(builtin);
  // The full text is spelled out, so a change to a built-in variable, its order or a key name
  // shows up here. Seven of the eight kinds appear; `custom` does not. Empty `before` and `after`
  // texts leave no key, whereas false flags such as `extension` are written.
  EXPECT_EQ(text,
            R"([{"name":"Chapter Number","type":"chapterNumber"},)"
            R"({"name":"Creation Date","type":"creationDate","format":"MM/dd/yy"},)"
            R"({"name":"File Name","type":"fileName","extension":false},)"
            R"({"name":"Last Page Number","type":"lastPageNumber","section":false},)"
            R"({"name":"Modification Date","type":"modificationDate","format":"MMMM d, yyyy h:mm aa"},)"
            R"({"name":"Output Date","type":"outputDate","format":"MM/dd/yy"},)"
            R"({"name":"Running Header","type":"runningHeader","style":"[Basic Paragraph]","use":"firstOnPage",)"
            R"("character":false}])");
  auto back = json::from_text<std::vector<TextVariable>>(text);
  // The result holds either the list or an error, so success has to be asserted before it is
  // dereferenced below. On failure the reader's message is printed.
  ASSERT_TRUE(back) << back.error().text();
  // Compares the records themselves, which would also catch a field that the writer drops and the
  // reader then fills with a different default.
  EXPECT_EQ(*back, builtin);
}

}  // namespace
}  // namespace qv
