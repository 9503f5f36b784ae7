/*
 * Supplies the commands and sample documents that engine tests run a Session on. The registry is a
 * fixed set of small commands that succeed, fail, throw or call other commands, each with its own
 * mix of availability check, recorded flag and undoable flag. Many of them share one handler that
 * appends to the document title, so a test can read from the title which edits took effect. The
 * remaining functions parse JSON, build nested values, frames and documents, and read files back.
 */
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>

#include "base/tests/read_stream.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/fault.hpp"
#include "geom/shapes.hpp"

namespace qv::test {
namespace {

// Appends `text` to the title, or "x" when it is missing or not a string. Other handlers call it
// directly with their own parameters, even a null value.
EngineResult<json::Value> append_title(Session& s, const json::Value& params) {
  const std::string text = params.find("text") && params.find("text")->as_string()
                               ? std::string(*params.find("text")->as_string())
                               : std::string("x");
  return s.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc.title += text;
    return json::Value();
  });
}

// Refuses whatever the session holds, so a command with this check is never available by its check
// alone.
CheckResult always_nothing_selected(const Session&) { return std::unexpected(std::string("nothing selected")); }

// The label is the same as the name, so a test that looks for a label can expect the command name.
CommandSpec spec(std::string_view name, Check check, bool recorded, bool undoable, Handler run,
                 std::string_view params = "{}") {
  CommandSpec s;
  s.name = name;
  s.label = name;
  s.params = params;
  s.enabled = check;
  s.recorded = recorded;
  s.undoable = undoable;
  s.run = std::move(run);
  return s;
}

// Runs the steps in `run`, each a pair of command name and parameters, such as [["test.edit",
// {"text": "a"}], ["test.noop", {}]]. Callers must give pairs of that form. The first failing step
// ends the run and its error is returned; results of successful steps are dropped. Without a list
// it succeeds and does nothing.
EngineResult<json::Value> run_list(Session& s, const json::Value& params) {
  const json::Value* list = params.find("run");
  if (!list || !list->if_array()) return json::Value();
  for (const json::Value& step : *list->if_array()) {
    const json::Array& pair = *step.if_array();
    const auto r = s.execute(*pair[0].as_string(), pair[1]);
    if (!r) return r;
  }
  return json::Value();
}

std::vector<CommandSpec> build() {
  std::vector<CommandSpec> v;
  v.push_back(spec("test.noop", checks::always, false, false,
                   [](Session&, const json::Value&) -> EngineResult<json::Value> { return json::Value(); }));
  v.push_back(spec("test.edit", checks::has_doc, true, true, append_title));
  v.push_back(spec("test.print", checks::has_doc, true, false,
                   [](Session&, const json::Value&) -> EngineResult<json::Value> { return json::Value("printed"); }));
  v.push_back(spec("test.select", checks::has_doc, true, false, [](Session& s, const json::Value& params) {
    return s.edit([&](Document&, Selection& sel) -> EngineResult<json::Value> {
      // The old selection goes first, so leaving out `ids` clears it. Each id must be an unsigned
      // integer.
      sel.items.clear();
      if (const json::Value* ids = params.find("ids"); ids && ids->if_array()) {
        for (const json::Value& id : *ids->if_array()) sel.items.push_back(ItemId{*id.as_u64()});
      }
      return json::Value();
    });
  }));
  v.push_back(spec(
      "test.byIds", checks::has_selection, true, true,
      [](Session& s, const json::Value& params) -> EngineResult<json::Value> {
        const auto ids = cmd::targets(s, params);
        if (!ids) return std::unexpected(ids.error());
        return s.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
          // Replaces the title instead of adding to it: targets 4 and 7 give "ids 4 7", so the
          // title shows just the targets of the latest run.
          doc.title = "ids";
          for (const ItemId id : *ids) doc.title += " " + std::to_string(id.value);
          return json::Value();
        });
      },
      "{ids?} → {}"));
  v.push_back(spec("test.nothing", always_nothing_selected, true, true, append_title, "{ids?}"));
  // The edit callback fails with a DocError here, where the other edits use an EngineResult.
  v.push_back(spec("test.fail", checks::has_doc, true, true, [](Session& s, const json::Value&) {
    return s.edit([](Document&, Selection&) -> std::expected<json::Value, DocError> {
      return std::unexpected(DocError(DocError::NoSuchItem{ItemId{7}}));
    });
  }));
  v.push_back(spec("test.editThenFail", checks::has_doc, true, true,
                   [](Session& s, const json::Value& params) -> EngineResult<json::Value> {
                     // The first edit has already succeeded when the handler reports its error, so
                     // a test can see what becomes of a half-done command.
                     if (const auto r = append_title(s, params); !r) return r;
                     return std::unexpected(EngineError::doc("second step failed"));
                   }));
  // Changes both title and selection and then reads index 3 of an empty vector through
  // checked::at, so the failure comes after two finished edits.
  v.push_back(spec("test.editThenThrow", checks::has_doc, true, true,
                   [](Session& s, const json::Value& params) -> EngineResult<json::Value> {
                     (void)append_title(s, params);
                     (void)s.edit([](Document&, Selection& sel) -> EngineResult<void> {
                       sel.items = {ItemId{12345}};
                       return {};
                     });
                     const std::vector<int> empty;
                     return json::Value(checked::at(empty, 3));
                   }));
  // An int is not a std::exception, so a handler for that type does not catch it. test.oom below
  // throws one that does derive from it.
  v.push_back(spec("test.throwInt", checks::always, false, false,
                   [](Session&, const json::Value&) -> EngineResult<json::Value> { throw 42; }));
  v.push_back(spec("test.open", checks::always, true, false,
                   [](Session& s, const json::Value&) -> EngineResult<json::Value> {
                     // The document is added before the fault, so the session has already changed
                     // when the command breaks.
                     s.add_document(DocState(pages_document(1), std::nullopt));
                     fault("opened and broke");
                   }));
  // This command and the next share a handler and differ only in being undoable.
  v.push_back(spec("test.nest", checks::always, true, false, run_list));
  v.push_back(spec("test.nestUndoable", checks::always, true, true, run_list));
  // Calls itself through execute until `n` reaches 0: n = 2 nests three calls and makes one edit,
  // which appends "x". A missing or unusable `n` counts as 0.
  v.push_back(spec("test.deep", checks::always, true, true, [](Session& s, const json::Value& params) {
    const std::uint64_t n = params.find("n") ? params.find("n")->as_u64().value_or(0) : 0;
    // Must come before the subtraction below, because `n` is unsigned and 0 - 1 would wrap around.
    if (n == 0) return append_title(s, json::Value());
    json::Object next;
    next.insert_or_assign("n", n - 1);
    return s.execute("test.deep", std::move(next));
  }));
  // Ignores ids, dx and dy: the shared handler only changes the title.
  v.push_back(spec("transform.move", checks::has_selection, true, true, append_title, "{ids?, dx, dy}"));
  v.push_back(spec("data.preview", checks::has_doc, false, false,
                   [](Session& s, const json::Value&) -> EngineResult<json::Value> {
                     DocState& d = **s.doc_mut();
                     // Has to be taken before the title changes, or the kept document would
                     // already contain the preview.
                     DocPtr before = d.document;
                     const auto r = append_title(s, js(R"j({"text": " (preview)"})j"));
                     // Only the first preview stores the earlier document. With title "A", two
                     // previews give "A (preview) (preview)" while the kept document still says
                     // "A".
                     if (!d.merge_preview) d.merge_kept = std::move(before);
                     d.merge_preview = true;
                     return r;
                   }));
  // Shortens the primary story to its first `keep` bytes: 5 turns "Hello world" into "Hello", and
  // no `keep` empties it. A value at or past the end leaves the text alone and still succeeds.
  v.push_back(spec("test.cut", checks::has_doc, true, true, [](Session& s, const json::Value& params) {
    const std::size_t keep = params.find("keep") ? params.find("keep")->as_u64().value_or(0) : 0;
    return s.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
      Story* story = doc.settings.primary_story ? doc.story_mut(*doc.settings.primary_story) : nullptr;
      if (!story) return std::unexpected(EngineError::doc("no primary story"));
      if (keep < story->text.size()) story->replace(keep, story->text.size(), "");
      return json::Value();
    });
  }));
  v.push_back(spec("test.oom", checks::always, false, false,
                   [](Session&, const json::Value&) -> EngineResult<json::Value> { throw std::bad_alloc(); }));
  return v;
}

}  // namespace

// Bad JSON marks the test as failed but returns null, so the caller can carry on.
json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Wraps the number 1 in `depth` arrays from the inside out: 0 gives 1, and 2 gives [[1]].
json::Value deep_array(int depth) {
  json::Value deep(1);
  for (int k = 0; k < depth; ++k) {
    json::Array a;
    a.push_back(std::move(deep));
    deep = json::Value(std::move(a));
  }
  return deep;
}

Item graphic_frame(std::uint64_t id, std::uint64_t asset, Rect rect, Graphic::Size size, Affine xf) {
  Item item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle(rect));
  item.xf = xf;
  Graphic g;
  g.asset = AssetId{asset};
  g.size = size;
  // Stretches the graphic to fill the rectangle, each axis by its own factor, so width and height
  // must not be zero. A 100 by 50 graphic in (10, 20) to (210, 120) gets factors 2 and 2 and
  // offset (10, 20), which sends its far corner to (210, 120).
  g.xf = Affine{(rect.x1 - rect.x0) / size.width, 0, 0, (rect.y1 - rect.y0) / size.height, rect.x0, rect.y0};
  item.content = std::move(g);
  return item;
}

Document pages_document(std::size_t pages, bool with_items) {
  Document doc;
  doc.title = "Untitled";
  doc.layers.push_back(Layer{});
  doc.layers.back().id = LayerId{1};
  // Holds the last id given out, here the layer's. Each pass raises it before use, so the first
  // spread and page get 2 and 3, the next 4 and 5.
  doc.next_id = 1;
  for (std::size_t i = 0; i < pages; ++i) {
    Spread spread;
    spread.id = SpreadId{++doc.next_id};
    Page page;
    page.id = PageId{++doc.next_id};
    page.width = 612;
    page.height = 792;
    spread.pages.push_back(page);
    if (with_items) {
      // Items are numbered 100, 101 and so on by page, apart from `next_id`, which they do not
      // advance.
      Item item(ItemId{100 + i}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 144, 144}));
      spread.items.push_back(share(std::move(item)));
    }
    doc.spreads.push_back(share(std::move(spread)));
  }
  return doc;
}


std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return qv::test::read_stream(in);
}

std::span<const CommandSpec> test_registry() {
  // Built on the first call and kept until the program exits, so the returned span stays valid
  // between tests.
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

}  // namespace qv::test
