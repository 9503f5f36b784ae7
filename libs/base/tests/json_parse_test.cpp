#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/detail/greedy_deflate.hpp"
#include "base/detail/json_parse.hpp"
#include "base/json.hpp"
#include "base/leaks.hpp"
#include "base/regex.hpp"

namespace qv::json {
namespace {

std::string keys_of(const Value& v) {
  std::string out;
  for (const Member& m : *v.if_object()) out += m.key.str() + ",";
  return out;
}

TEST(JsonParse, BuildsTreeWithSortedKeysAndNumberKinds) {
  auto v = parse(R"({"b": true, "a": [1, -2, 2.5, "x", null], "B": {}, "\u00e9": 4, "": 0})");
  ASSERT_TRUE(v) << v.error().text();
  // Ascending byte order: "" < "B" < "a" < "b" < "é" (0xC3 0xA9).
  EXPECT_EQ(keys_of(*v), ",B,a,b,\xC3\xA9,");
  const Array& a = *v->find("a")->if_array();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].kind(), Kind::unsigned_integer);
  EXPECT_EQ(a[1].kind(), Kind::signed_integer);
  EXPECT_EQ(a[1].as_i64(), -2);
  EXPECT_EQ(a[2].kind(), Kind::floating);
  EXPECT_EQ(a[2].if_float()->text, "2.5");
  EXPECT_EQ(a[3].as_string(), "x");
  EXPECT_TRUE(a[4].is_null());
  EXPECT_EQ(v->find("b")->as_bool(), true);
}

TEST(JsonParse, NumbersKeepTheirKindAndText) {
  struct Case {
    const char* text;
    Kind kind;
    const char* float_text;
  };
  const Case cases[] = {
      {"0", Kind::unsigned_integer, ""},
      {"-1", Kind::signed_integer, ""},
      {"18446744073709551615", Kind::unsigned_integer, ""},
      {"-9223372036854775808", Kind::signed_integer, ""},
      // Beyond 64 bits an integer is only representable as a float.
      {"18446744073709551616", Kind::floating, "18446744073709551616"},
      {"-9223372036854775809", Kind::floating, "-9223372036854775809"},
      {"1.0", Kind::floating, "1.0"},
      {"1E2", Kind::floating, "1E2"},
      {"0.30000001192092896", Kind::floating, "0.30000001192092896"},
      // Written without fraction or exponent, "-0" is an integer: 0, which integer keys accept.
      {"-0", Kind::unsigned_integer, ""},
      {"-0.0", Kind::floating, "-0.0"},
      // Texts up to 7 bytes are held in place, longer ones in a block with the number.
      {"-1.2345", Kind::floating, "-1.2345"},
      {"-1.23456", Kind::floating, "-1.23456"},
      {"-1.2345678901234567e-30", Kind::floating, "-1.2345678901234567e-30"},
      {"-1.23456789012345678901e-300", Kind::floating, "-1.23456789012345678901e-300"},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().text();
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    if (c.kind == Kind::floating) {
      EXPECT_EQ(v->if_float()->text, c.float_text) << c.text;
    }
  }
  // A long text outlives the tree it was parsed into, in copies and after moves.
  Value long_text;
  {
    const Value parsed = *parse("[0.100000000000000000000000001]");
    long_text = parsed;
  }
  Value moved = std::move(long_text);
  EXPECT_EQ((*moved.if_array())[0].if_float()->text, "0.100000000000000000000000001");
  EXPECT_EQ(parse("-0")->as_u64(), 0u);
  EXPECT_TRUE(std::signbit(parse("-0.0")->if_float()->value));
  EXPECT_EQ(parse("18446744073709551615")->as_u64(), UINT64_MAX);
}

TEST(JsonParse, RepeatedKeysKeepTheLastOrAreRefused) {
  auto v = parse(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->if_object()->size(), 2u);
  EXPECT_EQ(v->find("a")->as_u64(), 3u);

  ParseOptions strict;
  strict.duplicate_keys = DuplicateKeys::refuse;
  EXPECT_TRUE(parse(R"({"a": 1, "b": {"a": 2}})", strict));
  auto refused = parse("{\"a\": 1,\n \"b\": 2, \"a\": 3}", strict);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "duplicate field `a` at line 2 column 12");
  // The first repeat in the text is the one reported, even when it sits in an outer object.
  auto outer = parse(R"({"a": 1, "a": {"b": 1, "b": 2}})", strict);
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error().message, "duplicate field `a`");
}

TEST(JsonParse, DepthLimit) {
  auto nested = [](std::size_t n, bool objects) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += objects ? "{\"k\":" : "[";
    s += "0";
    for (std::size_t i = 0; i < n; ++i) s += objects ? "}" : "]";
    return s;
  };
  EXPECT_TRUE(parse(nested(127, false)));
  EXPECT_TRUE(parse(nested(127, true)));
  auto arrays = parse(nested(128, false));
  ASSERT_FALSE(arrays);
  EXPECT_EQ(arrays.error().text(), "recursion limit exceeded at line 1 column 128");
  auto objects = parse(nested(128, true));
  ASSERT_FALSE(objects);
  EXPECT_EQ(objects.error().message, "recursion limit exceeded");

  ParseOptions shallow;
  shallow.max_depth = 2;
  EXPECT_TRUE(parse("[[1]]", shallow));
  EXPECT_EQ(parse("[[[1]]]", shallow).error().text(), "recursion limit exceeded at line 1 column 3");
}

// A hostile text far deeper than any stack: refused at the limit, without recursion anywhere.
TEST(JsonParse, MillionOpenBracketsFailCleanly) {
  const std::string text(1'000'000, '[');
  auto v = parse(text);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), "recursion limit exceeded at line 1 column 128");
}

// A budget of values: as many as it allows parse, one more is refused with its place, by both readers.
TEST(JsonParse, ValueBudget) {
  struct Case {
    const char* text;
    std::size_t budget;
    const char* error;  // null: parses
  };
  const Case cases[] = {
      {"[1,2,3]", 4, nullptr},
      {"[1,2,3]", 3, "more than 3 values at line 1 column 7"},
      {R"({"a": 1, "b": [2]})", 4, nullptr},
      {R"({"a": 1, "b": [2]})", 3, "more than 3 values at line 1 column 17"},
      {"[[],{},\"x\"]", 4, nullptr},
      {"[[],{},\"x\"]", 3, "more than 3 values at line 1 column 10"},
      {"7", 1, nullptr},
  };
  for (const Case& c : cases) {
    const ParseOptions options{.max_values = c.budget};
    const auto v = parse(c.text, options);
    EXPECT_EQ(v ? std::string() : v.error().text(), c.error ? c.error : "") << c.text;
    EXPECT_EQ(detail::parse_fast(c.text, options).has_value(), c.error == nullptr) << c.text;
  }
}

// Texts over 16 MiB are looked over before the fast reader indexes them: one nested past the limit or
// holding more values than the budget is left to the reference reader, which refuses it where the
// limit is passed. The look-over never turns away a text that parses: brackets, commas and quotes
// inside strings (escaped quotes too) count for nothing, wherever they fall in its sixteen-byte steps.
TEST(JsonParse, TheLookOverBeforeIndexingRefusesOnlyWhatWouldBeRefused) {
  std::string filler;
  std::size_t strings = 0;
  for (; filler.size() < 4096; ++strings) filler += "\"[[{,\\\"]],\", ";
  for (std::size_t shift = 0; shift < 16; ++shift) {
    const std::string pad(shift, ' ');
    const std::string inner = std::string(126, '[') + "0" + std::string(126, ']');
    const std::string fits = "[" + pad + filler + inner + "]";
    ASSERT_TRUE(parse(fits)) << shift;
    EXPECT_TRUE(detail::worth_indexing(fits, {})) << shift;
    const std::string deeper = "[" + pad + filler + "[" + inner + "]]";
    EXPECT_FALSE(detail::worth_indexing(deeper, {})) << shift;
    EXPECT_EQ(parse(deeper).error().message, "recursion limit exceeded") << shift;
  }
  const std::string many = "[" + filler + "0]";
  const std::size_t values = 2 + strings;  // the array, its strings and the 0
  EXPECT_TRUE(detail::worth_indexing(many, {.max_values = values}));
  EXPECT_TRUE(parse(many, {.max_values = values}));
  // A text holds at least one value more than its commas: a budget below that is certainly passed.
  EXPECT_FALSE(detail::worth_indexing(many, {.max_values = strings}));
  EXPECT_EQ(parse(many, {.max_values = strings}).error().message, "more than " + std::to_string(strings) + " values");
  // Small texts of every kind that parse within their limits are all worth indexing.
  const char* texts[] = {R"({"a": [1, {"b": "\\"}, "]", "\"[", 2], "c": {}})", "[[[[]]]]", "\"a,b,c\"",
                         R"(["\\\\", "\\\"", ",,,,", "{{{{"])"};
  for (const char* text : texts) {
    ASSERT_TRUE(parse(text, {.max_depth = 4, .max_values = 9})) << text;
    EXPECT_TRUE(detail::worth_indexing(text, {.max_depth = 4, .max_values = 9})) << text;
  }
}

TEST(JsonParse, SyntaxErrorsNameTheFaultAndItsPlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[x]", "expected value at line 1 column 2"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n\"tail\"", "trailing characters at line 2 column 1"},
      {"1e999", "number out of range at line 1 column 5"},
      {"[-]", "invalid number at line 1 column 3"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "lone surrogate in hex escape at line 1 column 8"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << "accepted: " << c.text;
    EXPECT_EQ(v.error().text(), c.error) << "text: " << c.text;
  }
}

TEST(JsonParse, WhiteSpaceAroundTheValueIsAccepted) {
  auto v = parse(" \t\r\n {\"a\": [ ] } \n\t ");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_TRUE(v->find("a")->if_array()->empty());
  EXPECT_TRUE(parse("\"\\u00e9\\ud83d\\ude00\"")) << "escaped surrogate pair";
  EXPECT_EQ(parse("\"\\ud83d\\ude00\"")->as_string(), "\xF0\x9F\x98\x80");
  // A byte order mark before the text, as some editors save it, is passed over.
  EXPECT_TRUE(parse("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(parse("{}\xEF\xBB\xBF"));
}

// A NUL byte ends neither reader's input early: what follows the value is trailing text, and anywhere
// else it is a byte out of place, named where it stands. (The lexer under the reference reader takes a
// NUL for the end of its input.)
TEST(JsonParse, ANulByteIsNoEndOfTheText) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"80\0x"s, "trailing characters at line 1 column 3"},
      {"{}\0"s, "trailing characters at line 1 column 3"},
      {"[1]\n\0[[[["s, "trailing characters at line 2 column 1"},
      {"\0{}"s, "expected value at line 1 column 1"},
      {"\n\n  \0"s, "expected value at line 3 column 3"},
      {"[\0]"s, "expected value at line 1 column 2"},
      {"[1\0]"s, "expected `,` or `]` at line 1 column 3"},
      {"[1,\0]"s, "expected value at line 1 column 4"},
      {"{\0}"s, "key must be a string at line 1 column 2"},
      {"{\"a\"\0:1}"s, "expected `:` at line 1 column 5"},
      {"{\"a\":\0}"s, "expected value at line 1 column 6"},
      {"{\"a\":1\0}"s, "expected `,` or `}` at line 1 column 7"},
      {"[1 t\0]"s, "expected `,` or `]` at line 1 column 4"},
      {"nul\0"s, "expected ident at line 1 column 4"},
      {"\"a\0b\""s, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xE2\x82\0\""s, "invalid unicode code point at line 1 column 4"},
  };
  for (const auto& [text, error] : cases) {
    for (const auto& read : {parse(text), detail::parse_reference(text, {})}) {
      ASSERT_FALSE(read) << "accepted: " << text.size() << " bytes";
      EXPECT_EQ(read.error().text(), error) << text.size() << " bytes";
    }
  }
}

// Bytes that begin no token (malformed UTF-8, a stray letter) and misspelt words are named for what
// the place wanted, at their first byte; malformed UTF-8 in a string at the byte that breaks it, and
// never for words the string itself holds.
TEST(JsonParse, StrayBytesAreNamedForWhatThePlaceWanted) {
  const std::pair<const char*, const char*> cases[] = {
      {"\xFF", "expected value at line 1 column 1"},
      {"[\xFF]", "expected value at line 1 column 2"},
      {"[1\xFF]", "expected `,` or `]` at line 1 column 3"},
      {"[1 x]", "expected `,` or `]` at line 1 column 4"},
      {"[1 tru]", "expected `,` or `]` at line 1 column 4"},
      {"[truex]", "expected `,` or `]` at line 1 column 6"},
      {"{\xFF}", "key must be a string at line 1 column 2"},
      {"{tr}", "key must be a string at line 1 column 2"},
      {"{\"a\"\xFF", "expected `:` at line 1 column 5"},
      {"{\"a\" nul}", "expected `:` at line 1 column 6"},
      {"{\"a\":1\xFF}", "expected `,` or `}` at line 1 column 7"},
      {"\n  [1,2\xC3]", "expected `,` or `]` at line 2 column 7"},
      {"\"control character\xFF\"", "invalid unicode code point at line 1 column 19"},
      {"\"missing closing quote\xFF\"", "invalid unicode code point at line 1 column 23"},
      {"[\"surrogate\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 13"},
  };
  for (const auto& [text, error] : cases) {
    for (const auto& read : {parse(text), detail::parse_reference(text, {})}) {
      ASSERT_FALSE(read) << "accepted: " << text;
      EXPECT_EQ(read.error().text(), error) << text;
    }
  }
}

// Trees built in memory have no depth limit: copying, comparing and destroying them must not recurse.
TEST(JsonValue, DeepTreesAreCopiedComparedAndDestroyedWithoutRecursion) {
  const std::size_t depth = 200'000;  // far past what a recursive walk survives
  Value root;
  for (std::size_t i = 0; i < depth; ++i) {
    Object o;
    o.insert_or_assign("k", std::move(root));
    Array a;
    a.emplace_back(std::move(o));
    root = Value(std::move(a));
  }
  Value copy = root;
  EXPECT_TRUE(copy == root);
  Value other = root;
  *other.if_array()->front().if_object()->find("k") = Value(1);
  EXPECT_FALSE(other == root);
}

// Deep trees freed and copied over and over on one thread, and again by a destructor that runs as the
// thread ends, after what the thread kept for such walks is gone: each comes out whole.
TEST(JsonValue, DeepTreesAreFreedAndCopiedAgainAndAsAThreadEnds) {
  const auto deep = [](std::size_t depth) {
    Value root = "bottom";
    for (std::size_t i = 0; i < depth; ++i) {
      Array a;
      a.emplace_back(std::move(root));
      a.emplace_back(Value(std::uint64_t{i}));
      root = Value(std::move(a));
    }
    return root;
  };
  Value given = deep(1000);
  const Value want = given;
  bool copied_at_the_end = false;
  std::thread([&] {
    // Made before the thread walks any tree, so that it is destroyed after what the walks keep.
    struct AtExit {
      Value tree;
      const Value* want;
      bool* copied;
      ~AtExit() {
        const Value copy = tree;  // copied, compared and freed; then the tree itself is freed
        *copied = copy == *want;
      }
    };
    thread_local AtExit at_exit{std::move(given), &want, &copied_at_the_end};
    for (const std::size_t depth : {10, 40, 1000, 5000, 300}) {
      const Value tree = deep(depth);
      for (int i = 0; i < 3; ++i) {
        const Value copy = tree;
        EXPECT_TRUE(copy == tree) << depth;
      }
    }
    const Value copy = at_exit.tree;
    EXPECT_TRUE(copy == want);
  }).join();
  EXPECT_TRUE(copied_at_the_end);
}

TEST(JsonValue, ObjectsStaySortedUnderEdits) {
  Object o;
  o.insert_or_assign("m", 1);
  o.insert_or_assign("a", 2);
  o.insert_or_assign("z", 3);
  o.insert_or_assign("a", 4);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.members()[0].key, "a");
  EXPECT_EQ(o.find("a")->as_u64(), 4u);
  EXPECT_EQ(o.members()[2].key, "z");
  EXPECT_TRUE(o.erase("m"));
  EXPECT_FALSE(o.erase("m"));
  auto taken = o.take("z");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->as_u64(), 3u);
  EXPECT_EQ(o.size(), 1u);

  Object built = Object::from_members({{"b", 1}, {"a", 2}, {"b", 3}});
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built.members()[0].key, "a");
  EXPECT_EQ(built.find("b")->as_u64(), 3u);
}

TEST(JsonValue, MadeFromCppValues) {
  EXPECT_EQ(Value(-3).kind(), Kind::signed_integer);
  EXPECT_EQ(Value(3).kind(), Kind::unsigned_integer);
  EXPECT_EQ(Value(std::int64_t{0}).kind(), Kind::unsigned_integer);
  EXPECT_EQ(Value(0.5f).as_f64(), 0.5);
  // A JSON number has no form for these: the value becomes null.
  EXPECT_TRUE(Value(std::nan("")).is_null());
  EXPECT_TRUE(Value(INFINITY).is_null());
  EXPECT_EQ(Value("text").as_string(), "text");
  EXPECT_EQ(Value(true).as_bool(), true);
  // Numbers compare by kind and value, not by the text they were read from.
  EXPECT_TRUE(*parse("1.50") == Value(1.5));
  EXPECT_FALSE(Value(1) == Value(1.0));
  // Moving a child over its parent is safe.
  Value v = *parse(R"([[1, [2]]])");
  v = std::move(v.if_array()->front());
  EXPECT_TRUE(v == *parse("[1, [2]]"));
}

// A string of up to 15 bytes sits in its value, a longer one in a block: on either side of the bound
// a string reads back whole as a value and as a key, parsed and made, copied and moved.
TEST(JsonValue, StringsEitherSideOfTheInlineBoundReadBackWhole) {
  const std::string cases[] = {"", std::string("a\0b", 3), std::string(15, 'q'), std::string(16, 'r'),
                               "\xC3\xA9" + std::string(14, 's'), std::string(4000, 't')};
  for (const std::string& s : cases) {
    std::string escaped;
    for (const char c : s) escaped += c == '\0' ? std::string("\\u0000") : std::string(1, c);
    const std::string text = "{\"" + escaped + "\": [\"" + escaped + "\"]}";
    const Value parsed = *parse(text);
    Object made;
    made.insert_or_assign(s, Value(Array{Value(s)}));
    for (const Value& v : {parsed, Value(made)}) {
      const Member& m = v.if_object()->members()[0];
      EXPECT_EQ(m.key.view(), s) << s.size();
      EXPECT_EQ((*m.value.if_array())[0].as_string(), s) << s.size();
      Value copy = v;
      const Value moved = std::move(copy);
      EXPECT_EQ(moved, v) << s.size();
      EXPECT_EQ(moved.find(s)->if_array()->front().if_string()->size(), s.size());
    }
  }
}

// Parsed arrays and objects change as vectors of their children do, growing out of the parse's blocks;
// an element copied into its own array is copied before the array grows.
TEST(JsonValue, ParsedContainersEditLikeVectors) {
  Value v = *parse(R"([1, "a string longer than fifteen", [2, 3], {"k": 4.25, "j": null}])");
  Array& a = *v.if_array();
  a.insert(a.begin() + 1, Value("x"));
  a.erase(a.begin() + 3);
  a.push_back(a[2]);
  a.emplace_back(Array{1, 2});
  a.reserve(40);
  EXPECT_GE(a.capacity(), 40u);
  a.resize(9);
  a.pop_back();
  EXPECT_EQ(v, *parse(R"([1, "x", "a string longer than fifteen", {"j": null, "k": 4.25},
                          "a string longer than fifteen", [1, 2], null, null])"));
  EXPECT_THROW((void)a.at(8), std::out_of_range);
  Object& o = *a[3].if_object();
  o.insert_or_assign("a string key of more than fifteen bytes", Value(a[2]));
  o.insert_or_assign("k", Value(5));
  EXPECT_TRUE(o.erase("j"));
  EXPECT_EQ(a[3], *parse(R"({"a string key of more than fifteen bytes": "a string longer than fifteen", "k": 5})"));
  a.erase(a.begin(), a.begin() + 3);
  a.clear();
  EXPECT_TRUE(a.empty());
  a.push_back(Value(true));
  EXPECT_EQ(v, *parse("[true]"));
}

TEST(JsonError, TextAddsThePlaceOnlyWhenThereIsOne) {
  EXPECT_EQ((Error{"missing field `a`"}).text(), "missing field `a`");
  EXPECT_EQ((Error{"expected value", 3, 7}).text(), "expected value at line 3 column 7");
}

// Every float's text in the tree, in order.
std::string float_texts(const Value& v) {
  if (const auto f = v.if_float()) return std::string(f->text) + " ";
  std::string out;
  if (const auto* a = v.if_array())
    for (const Value& e : *a) out += float_texts(e);
  if (const auto* o = v.if_object())
    for (const Member& m : *o) out += float_texts(m.value);
  return out;
}

// The fast reader gives the reference reader's tree (kinds and float texts included) for what it
// accepts, and declines every text the reference refuses, so the messages stay the reference's.
TEST(JsonParse, FastReaderAgreesWithTheReference) {
  const char* accepted[] = {
      R"({"b": [1, -2, 2.50, 1E2, -0, -0.0, 18446744073709551615, -9223372036854775808], "a": {"x": null}})",
      "\xEF\xBB\xBF [true, false, \"\\u00e9\\ud83d\\ude00\\n\", \"\xC3\xA9\"]  \r\n",
      R"({"k": 1, "k": 2})",
      "12.5e-3",
      R"("top")",
      "[-0.46744073709551677580800, 1e-300, 0.1]",  // simdjson 3.0 itself reads the first as 0
      "null",
  };
  for (const char* text : accepted) {
    const auto fast = detail::parse_fast(text, {});
    const auto reference = detail::parse_reference(text, {});
    ASSERT_TRUE(fast) << text;
    ASSERT_TRUE(reference) << text;
    EXPECT_EQ(*fast, *reference) << text;
    EXPECT_EQ(float_texts(*fast), float_texts(*reference)) << text;
  }
  const char* declined[] = {
      "", "[1,]", "{\"a\":1} x", "[\"a\x01\"]", "[\"\\ud800\"]", "18446744073709551616", "1e400", "[01]",
      "[tru]", "\"\xC0\xAF\"", "[1.]", "[.5]", "[-]", "[1e]", "[1.5e+]", "[+1]", "-9223372036854775809",
      "[0x10]", "[1.5x]",
  };
  for (const char* text : declined) EXPECT_FALSE(detail::parse_fast(text, {})) << text;
  EXPECT_FALSE(detail::parse_fast(R"({"k": 1, "k": 2})", {.duplicate_keys = DuplicateKeys::refuse}));
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_FALSE(detail::parse_fast(deep, {}));
  EXPECT_TRUE(detail::parse_fast(deep.substr(1, 254), {}));
  // A control byte inside a string declines wherever it stands, and whole texts refuse it; between the
  // values only the three white-space bytes pass. Texts of 25 bytes, every byte below 0x20; and of
  // 4,229 bytes (simdjson reads 64 at a time), the white-space bytes and their neighbours at every
  // place of the first 140 bytes and of the last 224.
  for (const std::size_t spaces : {20, 4224}) {
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < std::min<std::size_t>(spaces, 140); ++at) places.push_back(at);
    for (std::size_t at = 4000; at < spaces; ++at) places.push_back(at);
    for (int b = 0; b < 0x20; ++b) {
      if (spaces > 20 && !(b == 0 || (b >= 8 && b <= 14) || b == 0x1F)) continue;
      const bool white = b == '\t' || b == '\n' || b == '\r';
      for (const std::size_t at : places) {
        std::string text = "[\"" + std::string(spaces, ' ') + "\"]";
        text[2 + at] = static_cast<char>(b);
        EXPECT_FALSE(detail::parse_fast(text, {})) << "byte " << b << " at " << at << " of " << spaces;
        if (spaces == 20) {
          EXPECT_FALSE(parse(text)) << "byte " << b << " at " << at;
        }
        std::string between = "[" + std::string(spaces, ' ') + "1]";
        between[1 + at] = static_cast<char>(b);
        EXPECT_EQ(detail::parse_fast(between, {}).has_value(), white) << "byte " << b << " at " << at << " of " << spaces;
      }
    }
  }
}

// The fast reader reads nothing past the text it is given (nor does simdjson's first stage, which
// takes the last partial block of 64 bytes into a buffer of its own): texts that end where readable
// memory ends, of every length up to a few blocks and ending in each kind of token, parse.
TEST(JsonParse, FastReaderReadsNothingPastTheText) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  char* const limit = static_cast<char*>(pages) + page;
  ASSERT_EQ(mprotect(limit, page, PROT_NONE), 0);
  for (std::size_t n = 0; n < 200; ++n) {
    const std::string texts[] = {"[" + std::string(n, ' ') + "1]", "[\"" + std::string(n, 'a') + "\"]",
                                 "\"" + std::string(n, 'b') + "\"", std::to_string(n) + ".5", "{\"k\":" + std::string(n, ' ') + "true}"};
    for (const std::string& text : texts) {
      char* const at = limit - text.size();
      std::memcpy(at, text.data(), text.size());
      const auto v = detail::parse_fast(std::string_view(at, text.size()), {});
      EXPECT_TRUE(v) << text;
      if (v) {
        EXPECT_EQ(*v, *detail::parse_reference(text, {})) << text;
      }
    }
  }
  munmap(pages, 2 * page);
}

// A parsed tree's containers, long strings and number texts come from chunks the parse owns: any part
// kept after the rest is gone, grown or freed on another thread stays whole (the sanitizers see a
// chunk freed too early).
TEST(JsonParse, PartsOfAParsedTreeOutliveIt) {
  std::string text = "{\"keep\": [";
  for (int i = 0; i < 40000; ++i)
    text += (i ? ", " : "") + std::string("[1.2345678, {\"n\": ") + std::to_string(i) + "}, \"a string of 23 bytes...\"]";
  text += "], \"drop\": [2.5]}";
  std::optional<Value> kept;
  Value copy;
  {
    Result<Value> tree = parse(text);
    ASSERT_TRUE(tree);
    copy = *tree;
    kept = tree->if_object()->take("keep");
  }
  ASSERT_TRUE(kept && kept->if_array());
  Array& items = *kept->if_array();
  ASSERT_EQ(items.size(), 40000u);
  items.push_back(Value("grown after the parse"));
  EXPECT_EQ(items[39999].if_array()->at(0).if_float()->text, "1.2345678");
  EXPECT_EQ(*items[39999].if_array()->at(1).find("n"), Value(39999));
  EXPECT_EQ(items[39999].if_array()->at(2).as_string(), "a string of 23 bytes...");
  EXPECT_EQ(*copy.find("keep")->if_array()->at(7).if_array()->at(1).find("n"), Value(7));
  std::thread([taken = std::move(kept)]() mutable { taken.reset(); }).join();
}

// Takes the kernel's next id with a child that shares the memory and ends at once, the caller waiting
// for it, and gives the id; -1 when the kernel refuses. Ids come round only after pid_max of them, and
// a child like this costs a few microseconds where a thread the sanitizer runtime records costs over a
// hundred: it has no record in the runtime, touches no memory but its own small stack and runs no
// destructor (the clone wrapper ends it with the exit system call).
pid_t pass_an_id() {
  alignas(64) static char stack[16 * 1024];
  const pid_t child =
      clone([](void*) { return 0; }, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

// The leak check at exit reads a live thread's stack and storage only when it finds the thread by its
// kernel id, and the sanitizer runtime takes the first record it has with that id: a thread whose id an
// earlier, ended thread of the process had is skipped. The stage such a thread keeps between texts is
// still no leak, nor are the stacks it keeps for copying and freeing trees, nor a match's stack and
// the encoder's tables, kept the same way. The child ends threads
// until the kernel hands one of their ids out again (ids come round after pid_max of them), parses on
// that thread and leaves it running into the exit. The ids between are passed by children that end at
// once (pass_an_id), a thread being started only when the next id is one an ended thread had: starting
// a thread for each of them made the test take some four seconds of CPU under the sanitizers.
TEST(JsonParseExitTest, AStageKeptByALiveThreadWithAReusedIdIsNoLeak) {
  if (!base::kLeakChecked) GTEST_SKIP() << "only the leak checker looks for the stages at exit";
  long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  if (pid_max <= 0 || pid_max > 100000) GTEST_SKIP() << "thread ids take too long to come round here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::set<pid_t> ended;
        for (int i = 0; i < 2000; ++i) {
          pid_t id = 0;
          std::thread([&] { id = gettid(); }).join();
          ended.insert(id);
        }
        bool kept = false;
        bool passing = true;
        for (long i = 0; i < 4 * pid_max && !kept; ++i) {
          if (passing) {
            const pid_t passed = pass_an_id();
            if (passed <= 0) passing = false;  // no such children here: a thread for every id
            else if (!ended.contains(passed + 1)) continue;
          }
          std::atomic<int> state{0};
          std::thread t([&] {
            if (!ended.contains(gettid())) {
              state = 1;
              return;
            }
            // The first stage, a copy's stack of containers, the levels past a free's own; the values
            // themselves are let go before the thread waits (its stack is not read either).
            bool parsed = false;
            {
              const Result<Value> small = parse(R"({"severity": "error", "at": [1, [2]]})");
              const Value copy = small ? *small : Value();
              parsed = small && copy == *small && parse(std::string(40, '[') + std::string(40, ']'));
              // The other values kept per thread the same way: a match's machine stack, the
              // encoder's tables.
              const auto pattern = regex::Pattern::compile("e(r+)o");
              parsed = parsed && pattern && pattern->find("error", 0, regex::Limits::for_subject(5));
              const std::vector<std::uint8_t> data(1000, 'a');
              std::vector<std::uint8_t> out(flate::detail::greedy_bound(data.size()));
              parsed = parsed && flate::detail::greedy_deflate(data, true, out.data()) > 0;
            }
            state = parsed ? 2 : 3;
            for (;;) pause();
          });
          while (state == 0) std::this_thread::yield();
          kept = state == 2;
          if (state == 1) t.join();
          else t.detach();
          if (state == 3) std::exit(4);
        }
        std::exit(kept ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

// A parse from a destructor that runs, as a thread ends, after the thread's kept stage is gone frees
// what it used: it once made the thread a stage again that nothing would free.
TEST(JsonParseExitTest, AParseAsAThreadEndsAfterItsStageIsGoneLeavesNothing) {
  if (!base::kLeakChecked) GTEST_SKIP() << "only the leak checker sees what is left at exit";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> parsed_at_end{false};
        std::thread([&] {
          struct ParsesAtEnd {
            std::atomic<bool>& parsed;
            ~ParsesAtEnd() { parsed = parse(R"([1, {"a": 2}])").has_value(); }
          };
          thread_local ParsesAtEnd at_end{parsed_at_end};  // made before the stage, destroyed after it
          (void)&at_end;
          (void)parse(R"({"a": 1})");
        }).join();
        std::exit(parsed_at_end ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::json
