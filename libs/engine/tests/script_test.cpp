// Command scripts: the reader's two forms, references, the run, and "script.run" on a session with
// its one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "engine/registry.hpp"
#include "engine/script/script.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using test::js;

// A value the writer refuses becomes the marker text, so a mismatch shows as a failed comparison
// instead of an access to an empty result.
std::string compact(const json::Value& v) { return json::to_compact(v).value_or("<not UTF-8>"); }

// The steps as "name params" lines, or "error: " and the message.
std::string parsed(std::string_view text) {
  // A refused text ends here with the parser's own message behind "error: ", so one string
  // comparison covers both outcomes. A text without steps gives "".
  const auto steps = script::parse(text);
  if (!steps) return "error: " + steps.error();
  std::string out;
  // The line break goes before the second and later steps, because `out` is empty just for the
  // first one. Even a step with an empty name adds a space and its parameters, so the test on
  // `out` holds after it.
  for (const script::Step& s : *steps) out += (out.empty() ? "" : "\n") + s.command + " " + compact(s.params);
  return out;
}

// The error is read without a check, so `json_text` must be one the reader refuses. Taking the
// expected words from the reader itself pins which part of the script was handed to it: for "bad
// nope" the fault is that of "nope" alone, so positions count from the parameters and not from the
// line.
std::string reader_fault(std::string_view json_text) { return json::parse(json_text).error().text(); }

TEST(ScriptParse, BothFormsAndTheirFaults) {
  const std::string bom = "\xEF\xBB\xBF";
  // A text that starts with "[" after trimming is read as one JSON array, and its faults name
  // steps from 0: the 5 in `[{"command": "a"}, 5]` is step 1. Other texts are read line by line,
  // and faults name lines from 1. In a plain line the name ends at white space or "=", so "={}"
  // gives an empty name with `{}`, while an object line with an empty `command` is refused.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"\n  \n# a comment\n// another\n\t\r\n", ""},
      {"[]", ""},
      {" \n [ ] \n", ""},
      {"[", "error: script: " + reader_fault("[")},
      {"[{\"command\": \"a\"}] x", "error: script: " + reader_fault("[{\"command\": \"a\"}] x")},
      {"[{\"command\": \"a\"}, 5]", "error: step 1: missing `command`"},
      {"[{\"command\": \"a\", \"params\": {\"t\": \"$0\"}, \"note\": 1}]", "a {\"t\":\"$0\"}"},
      // Comments and blank lines count: the fourth line lacks its command.
      {"a\nb\n# c\n{\"params\": {}}", "error: line 4: missing `command`"},
      // Leading blank lines are trimmed away before counting.
      {"\n\n{}", "error: line 1: missing `command`"},
      {bom + "text.insert", "text.insert {}"},
      {bom + bom + bom + " \n text.insert 5", "text.insert 5"},
      {"text.insert", "text.insert {}"},
      {"text.insert 5", "text.insert 5"},
      {"a {\"x\": 1}", "a {\"x\":1}"},
      {"a\t{\"x\": 1}", "a {\"x\":1}"},
      {"a={\"x\": 1}", "a {\"x\":1}"},
      {"a = {\"x\": 1}", "a {\"x\":1}"},
      {"a \t= =\t\"s\"", "a \"s\""},
      {"a [1, null, true]", "a [1,null,true]"},
      {"a    ", "a {}"},
      {"={}", " {}"},
      {"\u3000text.insert 5\u00A0", "text.insert 5"},
      {"a 1\r\nb\r\n", "a 1\nb {}"},
      {"/", "/ {}"},
      {"//x\n#\nc", "c {}"},
      {"a {\"x\": 1} y", "error: line 1: " + reader_fault("{\"x\": 1} y")},
      {"ok\nbad nope", "error: line 2: " + reader_fault("nope")},
      {"{\"command\": \"document.list\"}", "document.list {}"},
      {"{\"command\": \"document.list\", \"params\": null}", "document.list {}"},
      {"{\"command\": \"document.list\", \"params\": []}", "error: line 1: `params` must be an object"},
      {"{\"command\": \"\"}", "error: line 1: missing `command`"},
      {"{\"command\": 5}", "error: line 1: missing `command`"},
      {"{\"command\": \"a\"} {", "error: line 1: " + reader_fault("{\"command\": \"a\"} {")},
  };
  // The script text is added to a failure, since the rows have no names of their own.
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

// The sizes here are chosen so that work per line or per mark that grows with the whole text, or
// recursion per bracket, would show as a hang or a crash.
TEST(ScriptParse, HostileTexts) {
  // A million lines, the last one faulty: one pass, and the line is named.
  std::string big;
  for (int i = 0; i < 999'999; ++i) big += "document.list {}\n";
  big += "{}";
  EXPECT_EQ(parsed(big), "error: line 1000000: missing `command`");
  // A hundred thousand byte-order marks.
  std::string marks;
  for (int i = 0; i < 100'000; ++i) marks += "\xEF\xBB\xBF";
  // The "[" is still recognised behind 300,000 bytes of marks. An empty result stands for a parsed
  // list without steps, not for a fault.
  EXPECT_EQ(parsed(marks + "[]"), "");
  // A line nested 10^5 deep is refused by the reader, not recursed into.
  const std::string deep = "a " + std::string(100'000, '[');
  const std::string fault = parsed(deep);
  // A failure prints the first 200 bytes, which is enough to see the prefix and keeps a message
  // that may quote the input short.
  EXPECT_TRUE(fault.starts_with("error: line 1: recursion limit exceeded")) << fault.substr(0, 200);
  EXPECT_TRUE(parsed(std::string(100'000, '[')).starts_with("error: script: recursion limit exceeded"));
}

// What a string resolves to against `results`, as compact JSON, or "error: " and the message.
std::string resolved(std::string_view value, const std::vector<json::Value>& results) {
  // `value` is JSON text and is parsed first, so a string to resolve needs its own quotes:
  // `"$0.id"` with them is a reference, and the result is again written with quotes if it is a
  // string.
  const auto r = script::resolve(js(value), results);
  return r ? compact(*r) : "error: " + r.error();
}

TEST(ScriptResolve, ReferencesAndInterpolation) {
  // Two results stand for two finished steps: `$0` is the object with the id, and `$1` and `$last`
  // are both the object with the name.
  const std::vector<json::Value> results = {js(R"({"id": 12, "frames": [3, 4], "a.b": 1})"), js(R"({"name": "Bob"})")};
  // The compact form has its keys in sorted order, not in the order they were written above, so
  // "a.b" comes before "id".
  const std::string first = R"({"a.b":1,"frames":[3,4],"id":12})";
  // A string that is one whole `$` reference takes over the value with its type, so `"$0.id"`
  // gives the number 12. Inside `${...}` the value is turned into text, so `"${0.id}"` gives the
  // string "12". A space makes `"$ 5"` and `"$0.a b"` plain text. The step number is an unsigned
  // 64-bit one: 18446744073709551615 is a step that hasn't run, and one more no longer fits and is
  // a bad reference.
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {R"("$")", R"("$")"},
      {R"("price $5")", R"("price $5")"},
      {R"("$ 5")", R"("$ 5")"},
      {R"("$5")", "error: `$5`: step 5 hasn't run (only 2 have)"},
      {R"("$0.a b")", R"("$0.a b")"},
      {R"("$0.id")", "12"},
      {R"("$0.frames")", "[3,4]"},
      {R"("$0")", first},
      {R"("$+1")", R"({"name":"Bob"})"},
      {R"("$last.name")", R"("Bob")"},
      {R"("$0.frames.+1")", "4"},
      {R"("${0.id}")", R"("12")"},
      {R"("${0.frames}/${1}")", R"("[3,4]/{\"name\":\"Bob\"}")"},
      {R"("see $1.name")", R"("see $1.name")"},
      {R"("see ${1.name}")", R"("see Bob")"},
      {R"("${}")", "error: bad reference `$`"},
      {R"("$-1")", "error: bad reference `$-1`"},
      {R"("$x")", "error: bad reference `$x`"},
      {R"("$18446744073709551616")", "error: bad reference `$18446744073709551616`"},
      {R"("$18446744073709551615")", "error: `$18446744073709551615`: step 18446744073709551615 hasn't run (only 2 have)"},
      // A key holding "." cannot be reached: the "." starts a new segment.
      {R"("$0.a.b")", "error: `$0.a.b`: no `a` in " + first},
      {R"("$0.")", "error: `$0.`: no `` in " + first},
      {R"("$0.id.x")", "error: `$0.id.x`: no `x` in 12"},
      {R"("$0.frames.-1")", "error: `$0.frames.-1`: no `-1` in [3,4]"},
      {R"("a \"q\" ${0.id")", R"(error: unclosed `${` in "a \"q\" ${0.id")"},
      // Keys are never resolved; values at every depth are.
      {R"({"$0.id": ["$0.id", {"k": "${1.name}"}], "n": null, "t": true, "f": 1.5})",
       R"({"$0.id":[12,{"k":"Bob"}],"f":1.5,"n":null,"t":true})"},
      {R"(["ok", "$9"])", "error: `$9`: step 9 hasn't run (only 2 have)"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.value, results), c.expected) << c.value;
  // With no results there is no last index to name, so `$last` gets a message of its own instead
  // of a step number.
  EXPECT_EQ(resolved(R"("$last")", {}), "error: `$last` before any step");
}

// One result is enough to show each kind of reference next to the other: the typed value, the text
// form, a path into an array, and the two ways a path or step can be absent.
TEST(ScriptResolve, TheWorkedExample) {
  const std::vector<json::Value> results = {js(R"({"id": 12, "frames": [3, 4]})")};
  EXPECT_EQ(resolved(R"("$0.id")", results), "12");
  EXPECT_EQ(resolved(R"("${0.id}")", results), R"("12")");
  // Array segments count from 0, so `frames.1` in [3, 4] is the second entry, 4.
  EXPECT_EQ(resolved(R"("frame ${0.frames.1}")", results), R"("frame 4")");
  EXPECT_EQ(resolved(R"("$last.frames")", results), "[3,4]");
  EXPECT_EQ(resolved(R"("$0.frames.5")", results), "error: `$0.frames.5`: no `5` in [3,4]");
  EXPECT_EQ(resolved(R"("$1")", results), "error: `$1`: step 1 hasn't run (only 1 have)");
}

TEST(ScriptResolve, ShownValuesAndLimits) {
  // The value a walk stopped at is cut to 120 bytes on a character boundary: here byte 120 would
  // split an "é".
  std::string text = "x";
  // The written value starts with `{"t":"`, six bytes, and then the "x" at offset 6. Each "é"
  // takes two bytes, so they start at odd offsets, one of them at 119. A cut after 120 bytes would
  // keep half of it, so the cut falls back to 119. Without the "x" the characters would start at
  // even offsets and the cut would never have to move.
  for (int i = 0; i < 100; ++i) text += "\u00E9";
  json::Object o;
  o.insert_or_assign("t", json::Value(text));
  const std::vector<json::Value> results = {json::Value(std::move(o))};
  const std::string written = compact(results[0]);
  // The expected text is taken from the same compact form the message quotes, and the ellipsis
  // follows the 119 whole bytes.
  EXPECT_EQ(resolved(R"("$0.zz")", results), "error: `$0.zz`: no `zz` in " + written.substr(0, 119) + "\u2026");

  // A reference of 10^5 segments is walked once and named whole.
  std::string reference = "$0";
  // The first `.t` reaches the number 1, and the second finds nothing inside it, so the walk ends
  // at the second segment however long the rest is.
  for (int i = 0; i < 100'000; ++i) reference += ".t";
  const std::vector<json::Value> one = {js(R"({"t": 1})")};
  const auto r = script::resolve(json::Value(reference), one);
  ASSERT_FALSE(r);
  // The comparison sits inside EXPECT_TRUE because both strings are over 200,000 bytes long, and
  // EXPECT_EQ would print them both on a mismatch.
  EXPECT_TRUE(r.error() == "`" + reference + "`: no `t` in 1");

  // One string may not interpolate more than 64 MiB.
  const std::vector<json::Value> big = {json::Value(std::string(std::size_t{1} << 20, 'a'))};
  std::string many;
  for (int i = 0; i < 65; ++i) many += "${0}";
  const auto over = script::resolve(json::Value(many), big);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "`$0`: the interpolated text passes 64 MiB");
  // Each `${0}` is four bytes, so cutting eight removes two references and leaves 63 MiB, which is
  // within the limit.
  many.resize(many.size() - 8);
  EXPECT_TRUE(script::resolve(json::Value(many), big));

  // Parameters deeper than the reader allows, built in memory, are refused rather than recursed.
  EXPECT_FALSE(script::resolve(test::deep_array(100'000), {}));
}

// The callback stands in for the command registry, so what is tested is the runner alone: when it
// resolves, when it stops, and what it hands on.
TEST(ScriptRun, StopsAtTheFirstFailureAndKeepsNamesAsWritten) {
  std::vector<std::pair<std::string, std::string>> ran;
  // The call is recorded before the name is tested, so a failing command also appears in `ran`. On
  // success the result holds the number of calls so far, which gives later steps something to
  // refer to: after the first command `n` is 1.
  const script::RunCommand op = [&](std::string_view name, json::Value params) -> EngineResult<json::Value> {
    ran.emplace_back(std::string(name), compact(params));
    if (name == "fail") return std::unexpected(EngineError::no_document());
    json::Object o;
    o.insert_or_assign("n", json::Value(ran.size()));
    return json::Value(std::move(o));
  };
  // A reference that cannot be resolved fails its step before the command runs.
  const auto early = script::run(*script::parse("a {\"k\": \"$0.n\"}\nb"), op);
  ASSERT_TRUE(early.failure);
  EXPECT_EQ(*early.failure, (script::Failure{"a", 0, "`$0.n`: step 0 hasn't run (only 0 have)"}));
  EXPECT_TRUE(ran.empty());

  // Names and keys stay as written; the third of five steps fails and the last two do not run.
  const auto steps = script::parse("$0 {\"$0\": 1}\nb \"n=${last.n}\"\nfail\nd\ne");
  ASSERT_TRUE(steps);
  const script::Outcome out = script::run(*steps, op);
  ASSERT_TRUE(out.failure);
  EXPECT_EQ(*out.failure, (script::Failure{"fail", 2, "no active document"}));
  // Results are kept for finished steps alone, so their count equals the index of the step that
  // failed.
  EXPECT_EQ(out.results.size(), 2u);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, std::string>>{
                     {"$0", "{\"$0\":1}"}, {"b", "\"n=1\""}, {"fail", "{}"}}));

  // A budget ends the run at the step past it.
  ran.clear();
  // With this budget two steps run. The third is refused before its callback is reached, so `ran`
  // stays at two while the failure names step 2, "c".
  script::Budget budget{2, 2};
  const auto capped = script::run(*script::parse("a\nb\nc"), op, &budget);
  ASSERT_TRUE(capped.failure);
  EXPECT_EQ(*capped.failure, (script::Failure{"c", 2, "the run takes more than 2 steps, nested scripts included"}));
  EXPECT_EQ(ran.size(), 2u);
}

// ---- "script.run" on the program's registry ----

class ScriptCommand : public ::testing::Test {
 protected:
  // The two pages start without items, which is why the item counts in the tests equal the number
  // of frames made.
  ScriptCommand() { s.add_document(DocState(test::pages_document(2, false), std::nullopt)); }

  // The script goes in as a JSON value and not as JSON text, so the tests write it as it is,
  // without a second layer of escapes.
  EngineResult<json::Value> script(std::string_view text) {
    json::Object o;
    o.insert_or_assign("text", json::Value(text));
    return s.execute("script.run", json::Value(std::move(o)));
  }
  // The labels come oldest first, so the last one is the entry the next undo takes back.
  std::vector<std::string> undo_labels() const {
    std::vector<std::string> out;
    for (const HistoryEntry& e : s.active_doc()->history.undo) out.push_back(e.label);
    return out;
  }
  // The sum runs over the items that stand directly in the spreads; nothing inside an item is
  // visited.
  std::size_t item_count() const {
    std::size_t n = 0;
    for (const auto& spread : s.active_doc()->document->spreads) n += spread->items.size();
    return n;
  }

  Session s;
};

TEST_F(ScriptCommand, FrameThenSelectIsOneUndoStep) {
  // The script changes both the document and the selection, so both are kept to compare after the
  // undo.
  const DocPtr before = s.active_doc()->document;
  const Selection before_selection = s.active_doc()->selection;
  // In the third line `$0` and `$last` are the two frames, as step 1 is the last one finished by
  // then. The fourth line has to say `${0.id}`, because `$last` would now be the result of
  // `selection.set`.
  const auto r = script(
      "frame.create {\"rect\": [10, 10, 100, 100]}\n"
      "frame.create {\"rect\": [110, 10, 200, 100]}\n"
      "selection.set {\"ids\": [\"$0.id\", \"$last.id\"]}\n"
      "object.label {\"label\": \"frame ${0.id}\"}");
  ASSERT_TRUE(r) << r.error().message();
  const json::Value& results = *r->find("results");
  EXPECT_EQ(r->find("steps")->as_u64(), 4u);
  ASSERT_EQ(results.if_array()->size(), 4u);
  const std::uint64_t first = *(*results.if_array())[0].find("id")->as_u64();
  EXPECT_EQ(s.active_doc()->selection.items.size(), 2u);
  EXPECT_EQ(s.active_doc()->document->find(ItemId{first}).has_value(), true);
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Run Script"});
  // The command log holds the steps, then the script.
  const CommandLog& log = s.command_log;
  // Without this check a shorter log would make `size() - 5` wrap around to a huge index.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[log.size() - 5].name, "frame.create");
  EXPECT_EQ(log[log.size() - 2].name, "object.label");
  EXPECT_EQ(log[log.size() - 1].name, "script.run");

  ASSERT_TRUE(s.execute("edit.undo", js("{}")));
  EXPECT_EQ(s.active_doc()->document, before);
  EXPECT_EQ(s.active_doc()->selection, before_selection);
  EXPECT_TRUE(s.active_doc()->history.undo.empty());
}

TEST_F(ScriptCommand, AFailingStepKeepsTheChangesBeforeItAsOneStep) {
  const DocPtr before = s.active_doc()->document;
  // The third line lacks its rect and is step 2, counted from 0. The two frames before it stay,
  // and the two valid lines after it never run.
  const auto r = script(
      "frame.create {\"rect\": [10, 10, 100, 100]}\n"
      "frame.create {\"rect\": [110, 10, 200, 100]}\n"
      "frame.create {}\n"
      "frame.create {\"rect\": [10, 110, 100, 200]}\n"
      "frame.create {\"rect\": [110, 110, 200, 200]}");
  ASSERT_FALSE(r);
  // The message is nested: the outer part is the refusal of `script.run`, and behind the step
  // number and name stands the error of the command itself.
  EXPECT_EQ(r.error().message(),
            "invalid parameters for `script.run`: step 2 (frame.create): invalid parameters for `frame.create`: "
            "missing rect");
  EXPECT_EQ(item_count(), 2u);
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Run Script"});
  ASSERT_TRUE(s.execute("edit.undo", js("{}")));
  EXPECT_EQ(s.active_doc()->document, before);
}

TEST_F(ScriptCommand, RefusalsChangeNothing) {
  const DocPtr before = s.active_doc()->document;
  const struct {
    std::string params;
    std::string message;
  } cases[] = {
      {"{}", "invalid parameters for `script.run`: `text` required"},
      {R"({"text": 5})", "invalid parameters for `script.run`: `text` required"},
      {"5", "invalid parameters for `script.run`: `text` required"},
      {R"(["frame.create"])", "invalid parameters for `script.run`: `text` required"},
      {R"({"text": "document.list\nx\n# c\n{\"params\": {}}\nframe.create {\"rect\": [1, 1, 9, 9]}"})",
       "invalid parameters for `script.run`: line 4: missing `command`"},
      {R"({"text": "frame.create {\"rect\": [1, 1, 9, 9], \"name\": \"$last\"}"})",
       "invalid parameters for `script.run`: step 0 (frame.create): `$last` before any step"},
      {R"({"text": "$0.x"})", "invalid parameters for `script.run`: step 0 ($0.x): unknown command `$0.x`"},
  };
  for (const auto& c : cases) {
    const auto r = s.execute("script.run", js(c.params));
    ASSERT_FALSE(r) << c.params;
    EXPECT_EQ(r.error().message(), c.message) << c.params;
    EXPECT_EQ(s.active_doc()->document, before) << c.params;
    EXPECT_TRUE(s.active_doc()->history.undo.empty()) << c.params;
  }
  // A script of nothing but comments and blank lines succeeds with no steps, unlike a missing
  // `text`, which is refused.
  const auto empty = script("# nothing\n\n// at all");
  ASSERT_TRUE(empty);
  EXPECT_EQ(compact(*empty), R"({"results":[],"steps":0})");
  EXPECT_EQ(s.active_doc()->document, before);
}

TEST_F(ScriptCommand, ANewDocumentKeepsItsSteps) {
  const std::uint64_t first = s.active_doc()->uid;
  const auto r = script(
      "file.new {}\n"
      "frame.create {\"rect\": [10, 10, 100, 100]}\n"
      "frame.create {\"rect\": [110, 10, 200, 100]}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_NE(s.active_doc()->uid, first);
  // The two frames belong to the document the script opened, so they stay separate entries and
  // aren't gathered under "Run Script". The document that was active at the start got no changes
  // and thus no entry.
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Create Frame", "Create Frame"}));
  EXPECT_TRUE(s.docs[0].history.undo.empty());
}

TEST_F(ScriptCommand, NestedScriptsMakeOneStep) {
  const DocPtr before = s.active_doc()->document;
  // The escapes serve three readers. The compiler leaves `\"` and `\n` as JSON escapes, so the
  // outer script still sees one line, and the JSON reader then turns them into the quotes and the
  // line break of the inner script. `${1.results.1.id}` goes through step 1, the nested script, to
  // the id of its second frame.
  const auto r = script(
      "frame.create {\"rect\": [10, 10, 100, 100]}\n"
      "script.run {\"text\": \"frame.create {\\\"rect\\\": [110, 10, 200, 100]}\\nframe.create {\\\"rect\\\": "
      "[10, 110, 100, 200]}\"}\n"
      "object.label {\"label\": \"${1.results.1.id}\"}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(compact(*(*r->find("results")->if_array())[1].find("steps")), "2");
  EXPECT_EQ(item_count(), 3u);
  EXPECT_EQ(undo_labels(), std::vector<std::string>{"Run Script"});
  std::vector<std::string> names;
  for (std::size_t i = 0; i < s.command_log.size(); ++i) names.push_back(s.command_log[i].name);
  // A command is logged when it ends, so the nested script stands after its two frames and the
  // outer one comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"frame.create", "frame.create", "frame.create", "script.run",
                                             "object.label", "script.run"}));
  ASSERT_TRUE(s.execute("edit.undo", js("{}")));
  EXPECT_EQ(s.active_doc()->document, before);
}

TEST_F(ScriptCommand, AFullHistoryKeepsItsStepsFromBefore) {
  // The limit is filled by the three frames made first. Five script steps with an entry each would
  // push all of those out.
  s.active_doc()->history.limit = 3;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.execute("frame.create", js(R"({"rect": [1, 1, 9, 9]})")));
  }
  const DocPtr three = s.active_doc()->document;
  std::string text;
  for (int i = 0; i < 5; ++i) text += "frame.create {\"rect\": [20, 20, 40, 40]}\n";
  // Inside the script an undo takes back the script's steps so far, which are one step.
  text += "edit.undo\n";
  for (int i = 0; i < 2; ++i) text += "frame.create {\"rect\": [20, 20, 40, 40]}\n";
  ASSERT_TRUE(script(text));
  // The undo in the script takes back its five frames at once, down to the three from before, and
  // the two frames after it make five.
  EXPECT_EQ(item_count(), 5u);
  // The script's single entry costs one old entry, so of three "Create Frame" entries the two
  // newest remain.
  EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Create Frame", "Create Frame", "Run Script"}));
  ASSERT_TRUE(s.execute("edit.undo", js("{}")));
  EXPECT_EQ(s.active_doc()->document, three);
  // This second undo reaches an entry from before the script and takes back the third frame, which
  // leaves two.
  ASSERT_TRUE(s.execute("edit.undo", js("{}")));
  EXPECT_EQ(item_count(), 2u);
  EXPECT_EQ(s.active_doc()->history.kept, 0u);
  EXPECT_FALSE(s.active_doc()->history.scripting);
}

// The undo entries of the active document as a step of a script sees them.
EngineResult<json::Value> history_length(Session& s, const json::Value&) {
  return json::Value(static_cast<std::uint64_t>(s.active_doc()->history.undo.size()));
}

TEST(ScriptHistory, TheStepsHoldOneEntryWhileTheScriptRuns) {
  // The test commands are copied so that real ones and a probe can be added. The vector is
  // declared before the session and filled before the session gets it, so it outlives the session.
  std::vector<CommandSpec> registry(test::test_registry().begin(), test::test_registry().end());
  for (const std::string_view name : {"script.run", "frame.create", "file.new", "edit.undo"}) {
    // The result is used without a check, so each name in the list must exist in the program's
    // registry.
    registry.push_back(*find_command(name));
  }
  CommandSpec probe;
  probe.name = "test.history";
  probe.label = "History";
  probe.params = "{}";
  probe.enabled = nullptr;
  probe.run = history_length;
  registry.push_back(probe);
  Session s(registry);
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  ASSERT_TRUE(s.execute("frame.create", js(R"({"rect": [1, 1, 9, 9]})")));
  const DocPtr one = s.active_doc()->document;
  const std::uint64_t first = s.active_doc()->uid;

  const std::string frame = R"(frame.create {"rect": [20, 20, 40, 40]})";
  std::string text;
  // These are results 0 to 49. The probe is 50, the nested script 51, the second probe 52,
  // `file.new` 53, the two frames 54 and 55, and the last probe 56, which makes the 57 checked
  // below.
  for (int i = 0; i < 50; ++i) text += frame + "\n";
  text += "test.history\n";
  // A nested script's steps fold into the same entry.
  json::Object inner;
  // The inner text holds a line break, and writing it as compact JSON escapes that break, so the
  // nested script still fits on one line of the outer one.
  inner.insert_or_assign("text", json::Value(frame + "\ntest.history"));
  text += "script.run " + compact(json::Value(std::move(inner))) + "\n";
  text += "test.history\n";
  // Another document's steps are its own, one undo step each.
  text += "file.new {}\n" + frame + "\n" + frame + "\ntest.history";
  json::Object params;
  params.insert_or_assign("text", json::Value(text));
  const auto r = s.execute("script.run", json::Value(std::move(params)));
  ASSERT_TRUE(r) << r.error().message();
  const json::Array& results = *r->find("results")->if_array();
  ASSERT_EQ(results.size(), 57u);
  // The entry from before the script, and the one its steps share.
  EXPECT_EQ(compact(results[50]), "2");
  // While the nested script runs it has an entry of its own on top of the other two. At its end
  // this is folded away, so the next probe reads 2 again.
  EXPECT_EQ(compact((*results[51].find("results")->if_array())[1]), "3");
  EXPECT_EQ(compact(results[52]), "2");
  EXPECT_EQ(compact(results[56]), "2");

  // The first document is no longer active: the entry its steps kept stays, named after the script,
  // and takes back all of them.
  ASSERT_NE(s.active_doc()->uid, first);
  DocState& d = s.docs[0];
  ASSERT_EQ(d.uid, first);
  ASSERT_EQ(d.history.undo.size(), 2u);
  EXPECT_EQ(d.history.undo[0].label, "Create Frame");
  EXPECT_EQ(d.history.undo[1].label, "Run Script");
  // An entry holds the document to go back to, here the one with the single frame from before the
  // script.
  EXPECT_EQ(d.history.undo[1].document, one);
  EXPECT_FALSE(d.history.scripting);
  EXPECT_EQ(d.history.kept, 0u);
}

// A command that runs a script of three more of itself, `n` levels down.
EngineResult<json::Value> fan_out(Session& s, const json::Value& params) {
  // A missing `n`, or one that is no unsigned integer, counts as 0 and ends the recursion. Each
  // level passes `n - 1`, so without a budget the calls still end, but their number triples per
  // level.
  const std::uint64_t n = params.find("n") ? params.find("n")->as_u64().value_or(0) : 0;
  if (n == 0) return json::Value();
  const std::string line = "test.fanOut {\"n\": " + std::to_string(n - 1) + "}\n";
  json::Object o;
  o.insert_or_assign("text", json::Value(line + line + line));
  return s.execute("script.run", json::Value(std::move(o)));
}

TEST(ScriptBudget, ASelfRunningScriptEndsWithinTheBudget) {
  std::vector<CommandSpec> registry(test::test_registry().begin(), test::test_registry().end());
  registry.push_back(*find_command("script.run"));
  CommandSpec fan;
  fan.name = "test.fanOut";
  fan.label = "Fan Out";
  fan.params = "{n}";
  fan.enabled = nullptr;
  fan.recorded = true;
  fan.run = fan_out;
  registry.push_back(fan);
  Session s(registry);
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  const DocPtr before = s.active_doc()->document;
  EXPECT_EQ(s.script_step_budget, 1'000'000u);
  // The budget is met exactly: one step with n = 2, three with n = 1 and nine with n = 0.
  s.script_step_budget = 13;  // 1 + 3 + 9 steps for two levels
  // The second round would fail if the steps of the first were still counted, so this shows that
  // each outermost run starts with the full budget.
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(s.execute("script.run", js(R"({"text": "test.fanOut {\"n\": 2}"})")));
  // Ten levels would take 88572 steps.
  s.script_step_budget = 1000;
  const auto r = s.execute("script.run", js(R"({"text": "test.fanOut {\"n\": 10}"})"));
  ASSERT_FALSE(r);
  const std::string message = r.error().message();
  // Every level wraps the message of the one below it, so the test looks at the outermost prefix
  // and the innermost cause and leaves the middle open.
  EXPECT_TRUE(message.starts_with("invalid parameters for `script.run`: step 0 (test.fanOut): ")) << message;
  EXPECT_TRUE(message.ends_with("the run takes more than 1000 steps, nested scripts included")) << message;
  EXPECT_EQ(s.active_doc()->document, before);
}

}  // namespace
}  // namespace qv
