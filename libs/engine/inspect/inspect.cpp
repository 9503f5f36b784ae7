/*
 * Answers read-only queries about the session as JSON and, in one command, sets its current tool.
 * The specs at the end bind command names to handlers, which share the signature of session and
 * parameters and return a value or an error. The large document report streams through one
 * json::Writer, passed by reference from helper to helper, so each helper must leave it balanced:
 * a key is followed by one value, and a begun object or array is ended by the code that owns it.
 * The small answers build json::Object and json::Array values directly.
 */
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "doc/selection.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/help/links.hpp"
#include "engine/inspect/commands.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "format/settings.hpp"
#include "tools/catalog.hpp"
#include "tools/tool.hpp"

namespace qv::cmd::inspect {
namespace {

// Counted in code points, not bytes, so the cut in a story's preview never splits a UTF-8
// sequence.
constexpr std::size_t kPreviewChars = 80;

// Writes two corners, not an origin with a size: a box 100 wide and 50 high placed at (20, 30)
// gives [20, 30, 120, 80]. Items and pages share this form, so a reader can compare their bounds
// directly.
void rect(json::Writer& w, const Rect& r) {
  w.begin_array();
  w.f64(r.x0);
  w.f64(r.y0);
  w.f64(r.x1);
  w.f64(r.y1);
  w.end_array();
}

// The members of an item record up to "children", which the caller writes (groups nest).
void item_fields(json::Writer& w, const Item& item) {
  // The caller has already begun the object and must end it. Leaving it open is what lets
  // item_records add "children" to the same record after these fields.
  w.key("id");
  w.integer(item.id.value);
  w.key("name");
  w.string(item.name);
  w.key("kind");
  w.string(kind_label(item));
  w.key("layer");
  w.integer(item.layer.value);
  w.key("bounds");
  rect(w, item.bounds());
  w.key("fill");
  w.string(item.fill.swatch);
  w.key("stroke");
  w.begin_object();
  w.key("swatch");
  w.string(item.stroke.swatch);
  w.key("weight");
  w.f64(item.stroke.weight);
  w.end_object();
  w.key("locked");
  w.boolean(item.locked);
  w.key("hidden");
  w.boolean(item.hidden);
  // The output attributes only where they are on, as most items have none of them.
  for (const auto& [key, on] : {std::pair{"nonprinting", item.nonprinting}, std::pair{"overprintFill", item.fill.overprint},
                                std::pair{"overprintStroke", item.stroke.overprint},
                                std::pair{"overprintGap", item.stroke.gap_overprint}}) {
    // An attribute that is off leaves no key at all, so a reader must take a missing key as false.
    if (!on) continue;
    w.key(key);
    w.boolean(true);
  }
  // A multi-state object names its states and the one shown.
  if (!item.states.empty()) {
    // The whole block is absent for an item without states, so "activeState" never appears without
    // the list it belongs to.
    w.key("states");
    w.begin_array();
    for (const std::string& name : item.states) w.string(name);
    w.end_array();
    w.key("activeState");
    w.integer(item.active_state);
  }
  // Drawn paths and lines tell how many anchors they have, how many of them smooth, and whether a
  // subpath is closed: enough to follow a pen or anchor tool from outside.
  if (item.shape == Shape::path || item.shape == Shape::graphicLine) {
    // The totals run over all subpaths together. A closed one of 4 anchors, 2 of them smooth,
    // beside an open one of 3 corner anchors gives anchors 7, smoothAnchors 2 and closed true,
    // since one closed subpath is enough. A path with no subpaths gives 0, 0 and false.
    std::size_t anchors = 0, smooth = 0;
    bool closed = false;
    for (const SubPath& sp : item.path.subpaths) {
      anchors += sp.anchors.size();
      for (const Anchor& a : sp.anchors) smooth += a.kind == AnchorKind::Smooth;
      closed = closed || sp.closed;
    }
    w.key("anchors");
    w.integer(anchors);
    w.key("smoothAnchors");
    w.integer(smooth);
    w.key("closed");
    w.boolean(closed);
  }
  // Text and graphic content exclude each other here, so a record carries "story" or "asset" but
  // not both. Groups and unassigned items get neither.
  if (const TextFrame* text = item.content.text()) {
    const TextFrameOptions& o = text->options;
    w.key("story");
    w.integer(text->story.value);
    w.key("columns");
    w.integer(o.columns);
    w.key("columnRule");
    w.boolean(o.column_rule);
    // The rule's details are written only while it is on. "columnRule" itself is written either
    // way, so a reader can test it before looking for the rest.
    if (o.column_rule) {
      w.key("columnRuleWeight");
      w.f64(o.column_rule_weight);
      w.key("columnRuleColor");
      w.string(o.column_rule_color);
      w.key("columnRuleTint");
      w.f32(o.column_rule_tint);
      w.key("columnRuleOffset");
      w.f64(o.column_rule_offset);
      w.key("columnRuleTopInset");
      w.f64(o.column_rule_top_inset);
      w.key("columnRuleBottomInset");
      w.f64(o.column_rule_bottom_inset);
    }
  } else if (const Graphic* graphic = item.content.graphic()) {
    w.key("asset");
    w.integer(graphic->asset.value);
  }
}

// The records of `items`, groups nesting their members under "children", walked with a stack of its
// own: groups nest as deep as a document holds them.
void item_records(json::Writer& w, const std::vector<Shared<Item>>& items) {
  // One array being written: the list it comes from and the index of the next member. The list is
  // pointed to, not copied, so the document must outlive the walk; inspect holds a reference to it
  // throughout.
  struct Level {
    const std::vector<Shared<Item>>* items;
    std::size_t next = 0;
  };
  // The stack mirrors the arrays open in the writer. For [A, G[B]], A is written whole, G's object
  // is left open with its "children" array begun, B is written, then the end of G's list closes
  // that array and G's object, and the end of the outer list closes only the outer array.
  std::vector<Level> open{{&items}};
  w.begin_array();
  while (!open.empty()) {
    Level& top = open.back();
    if (top.next == top.items->size()) {
      open.pop_back();
      w.end_array();
      // The outermost list belongs to no item, so once the stack is empty there is no object left
      // to end.
      if (!open.empty()) w.end_object();  // the group whose children these were
      continue;
    }
    // The index moves on before a group is pushed, so the walk resumes after the group when its
    // members are done. The item reference points into the document, not into the stack, and stays
    // good when the stack grows.
    const Item& item = *(*top.items)[top.next++];
    w.begin_object();
    item_fields(w, item);
    if (const Content::Group* group = item.content.group()) {
      w.key("children");
      w.begin_array();
      // Pushing may move the stack's storage, which leaves `top` dangling. It must not be used
      // after this line; the next turn of the loop fetches it anew. An empty group is closed on
      // that turn, with "children" as [].
      open.push_back({&group->items});
    } else {
      w.end_object();
    }
  }
}

// The parent spread's "prefix-name", or none.
std::optional<std::string> parent_label(const Document& doc, std::optional<SpreadId> id) {
  // None has three causes: no id was given, no parent spread has that id, or the spread found has
  // no parent record. Prefix "A" and name "Parent" give "A-Parent".
  if (!id) return std::nullopt;
  for (const Shared<Spread>& spread : doc.parents) {
    if (spread->id != *id) continue;
    if (!spread->parent) return std::nullopt;
    return spread->parent->prefix + "-" + spread->parent->name;
  }
  return std::nullopt;
}

// Writes null for a missing string instead of nothing, because the key before it is already out
// and needs a value.
void optional_string(json::Writer& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

// The first `count` code points of a well-formed UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // Each turn steps over one lead byte and then the continuation bytes after it, those of the form
  // 10xxxxxx. For "aéb" and a count of 2, i goes to 1 after "a" and to 3 after the two bytes of
  // "é", so "aé" is returned. A shorter text comes back whole. The result is a view into `text`
  // and lives no longer than it does.
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// One record per story in the order of the document's map. The frames are written as item ids,
// which match the "id" of the item records.
void stories(json::Writer& w, Session& session, const Document& doc) {
  w.begin_array();
  for (const auto& [id, story] : doc.stories) {
    w.begin_object();
    w.key("id");
    w.integer(id.value);
    w.key("frames");
    w.begin_array();
    for (const ItemId frame : story->frames) w.integer(frame.value);
    w.end_array();
    w.key("length");
    w.integer(story->text.size());
    w.key("paragraphs");
    w.integer(story->paras.size());
    // These defaults stand when the session has no cache or the cache returns nothing for the
    // story. Overset false with 0 lines can therefore mean that no composed text was at hand, not
    // that the text fits.
    bool overset = false;
    std::size_t lines = 0;
    if (session.cache) {
      if (const compose::ComposedRef composed = session.cache->get(doc, id)) {
        overset = composed->overset.has_value();
        // Sums the lines over all the frames the story flows through: frames of 40 and 12 lines
        // give 52.
        for (const compose::FrameText& frame : composed->frames) lines += frame.lines.size();
      }
    }
    w.key("overset");
    w.boolean(overset);
    w.key("lines");
    w.integer(lines);
    w.key("preview");
    w.string(first_chars(story->text, kPreviewChars));
    w.end_object();
  }
  w.end_array();
}

// Takes the writer as an rvalue because finishing consumes it; nothing may be written to it
// afterwards. When the tree can't be finished the result is a default json::Value.
json::Value finish(json::Writer&& w) {
  json::Result<json::Value> v = std::move(w).finish_tree();
  return v ? std::move(*v) : json::Value();
}

}  // namespace

// Content is asked before shape, so an oval holding an image is "<image>" and only an unassigned
// oval is "<ellipse>".
std::string_view kind_label(const Item& item) {
  switch (item.content.kind()) {
    case Content::Kind::text: return "<text frame>";
    case Content::Kind::graphic: return "<image>";
    case Content::Kind::group: return "<group>";
    case Content::Kind::unassigned: break;
  }
  switch (item.shape) {
    case Shape::rectangle: return "<rectangle>";
    case Shape::oval: return "<ellipse>";
    case Shape::polygon: return "<polygon>";
    case Shape::graphicLine: return "<line>";
    case Shape::path:
    case Shape::group: return "<path>";
  }
  // Reached only by a shape value outside the cases above. With no default case in the switch, a
  // compiler can warn when a new shape is added without a label.
  return "<path>";
}

// Writes the report in one pass, in the order the keys appear. Without an active document it
// returns the no-document error before a writer exists.
EngineResult<json::Value> inspect(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const DocPtr keep = state->document;  // composing below may not change the session, but be sure
  const Document& doc = *keep;
  json::Writer w = json::Writer::tree();
  w.begin_object();
  w.key("title");
  w.string(state->title());
  w.key("path");
  if (state->path) {
    w.string(state->path->string());
  } else {
    w.null();
  }
  w.key("dirty");
  w.boolean(state->dirty());
  w.key("pageCount");
  w.integer(qv::page_count(doc));
  w.key("settings");
  w.begin_object();
  w.key("pageWidth");
  w.f64(doc.settings.page_width);
  w.key("pageHeight");
  w.f64(doc.settings.page_height);
  w.key("facingPages");
  w.boolean(doc.settings.facing_pages);
  w.key("intent");
  json::write(w, doc.settings.intent);
  w.end_object();

  w.key("spreads");
  w.begin_array();
  // Runs on across spreads and is not reset, since page names are looked up by position in the
  // whole document. With spreads of 1 and 2 pages, the second spread's pages have indexes 1 and 2.
  std::size_t page_index = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    const Spread& spread = *doc.spreads[s];
    w.begin_object();
    w.key("index");
    w.integer(s);
    w.key("pages");
    w.begin_array();
    for (const Page& page : spread.pages) {
      w.begin_object();
      w.key("index");
      w.integer(page_index);
      w.key("name");
      w.string(doc.page_name(page_index));
      w.key("bounds");
      // Pages are placed side by side within their spread, with the top at 0. A page of 600 by 800
      // at x 600 gives [600, 0, 1200, 800].
      rect(w, Rect{page.x, 0, page.x + page.width, page.height});
      w.key("side");
      json::write(w, page.side);
      w.key("parent");
      optional_string(w, parent_label(doc, page.parent));
      w.key("margins");
      w.begin_object();
      w.key("top");
      w.f64(page.margins.top);
      w.key("bottom");
      w.f64(page.margins.bottom);
      w.key("inside");
      w.f64(page.margins.inside);
      w.key("outside");
      w.f64(page.margins.outside);
      w.end_object();
      w.key("columns");
      w.integer(page.columns.count);
      w.end_object();
      ++page_index;
    }
    w.end_array();
    w.key("items");
    item_records(w, spread.items);
    w.end_object();
  }
  w.end_array();

  w.key("parents");
  w.begin_array();
  for (const Shared<Spread>& spread : doc.parents) {
    w.begin_object();
    w.key("id");
    w.integer(spread->id.value);
    w.key("label");
    optional_string(w, parent_label(doc, spread->id));
    w.key("items");
    // Here "items" is a number, the count of top-level items, unlike in a spread's record, where
    // it is the array of item records.
    w.integer(spread->items.size());
    w.end_object();
  }
  w.end_array();

  w.key("layers");
  w.begin_array();
  for (const Layer& layer : doc.layers) json::Codec<Layer>::write(w, layer);
  w.end_array();

  w.key("stories");
  stories(w, session, doc);

  const styles::Styles& styles = doc.styles_or_default();
  w.key("paragraphStyles");
  w.begin_array();
  for (const auto& style : styles.paragraph) w.string(style.name);
  w.end_array();
  w.key("characterStyles");
  w.begin_array();
  for (const auto& style : styles.character) w.string(style.name);
  w.end_array();
  w.key("swatches");
  w.begin_array();
  for (const Swatch& swatch : doc.swatches) w.string(swatch.name);
  w.end_array();
  w.key("selection");
  json::Codec<Selection>::write(w, state->selection);
  w.key("activeLayer");
  // 0 stands for no active layer, which keeps the value a number in either case.
  w.integer(state->active_layer ? state->active_layer->value : 0);
  w.key("tool");
  w.string(session.tool ? session.tool->id() : std::string_view("selection"));
  w.key("canUndo");
  w.boolean(!state->history.undo.empty());
  w.end_object();
  return finish(std::move(w));
}

// Needs no open document: an empty session gives an empty array. The index is the position in
// session.docs, so it can name another document once that list changes.
EngineResult<json::Value> list(Session& session, const json::Value&) {
  json::Array out;
  for (std::size_t i = 0; i < session.docs.size(); ++i) {
    const DocState& doc = session.docs[i];
    json::Object entry;
    entry.insert_or_assign("index", json::Value(i));
    entry.insert_or_assign("title", json::Value(doc.title()));
    entry.insert_or_assign("dirty", json::Value(doc.dirty()));
    entry.insert_or_assign("active", json::Value(session.active == i));
    out.push_back(json::Value(std::move(entry)));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> history(Session& session, const json::Value&) {
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_document());
  // Reads only the labels, so steps held as deltas needn't be made whole to be listed.
  auto labels = [](const auto& steps) {
    json::Array out;
    for (const HistoryEntry& step : steps) out.push_back(json::Value(step.label));
    return json::Value(std::move(out));
  };
  json::Object out;
  out.insert_or_assign("undo", labels(doc->history.undo));
  out.insert_or_assign("redo", labels(doc->history.redo));
  return json::Value(std::move(out));
}

EngineResult<json::Value> select_tool(Session& session, const json::Value& params) {
  const json::Value* given = params.find("tool");
  // A missing "tool", or one that isn't a string, selects "selection" instead of failing. An empty
  // string is still a string and goes through the check below.
  const std::string id(given && given->as_string() ? *given->as_string() : std::string_view("selection"));
  // Checked before the session is touched, which is what leaves the current tool as it was on an
  // error. "placeGun" is let through by name, without asking the catalogue.
  if (id != "placeGun" && !tools::catalog::tool_info(id)) {
    return std::unexpected(bad("tool.select", "unknown tool `" + id + "`"));
  }
  session.set_tool(id);
  json::Object out;
  // The id is read back from the session after the change, so the answer tells which tool is
  // current, not merely which was asked for.
  out.insert_or_assign("tool", session.tool ? session.tool->id() : std::string_view());
  return json::Value(std::move(out));
}

EngineResult<json::Value> list_tools(Session&, const json::Value&) { return tools::catalog::groups_json(); }

std::vector<CommandSpec> specs() {
  using checks::always;
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  // The order here is the order of the registry. The two commands that report on the active
  // document carry has_doc and the others always; the two handlers also test for a document
  // themselves, so they hold up when called directly.
  std::vector<CommandRow> rows{
      {"document.inspect", "Inspect Document", none, {}, has_doc, false, false,
       "{} → pages, spreads, items, stories (with overset), styles, swatches, selection", inspect},
      {"app.links", "Community & Project Links", none, {}, always, false, false,
       "{} → {discord, website, appPage, github, issues} (Vantrel support, website, Vantrel Design page and "
       "repository)",
       [](Session&, const json::Value&) -> EngineResult<json::Value> { return qv::links::all(); }},
      {"document.list", "List Documents", none, {}, always, false, false, "{}", list},
      {"tool.select", "Select Tool", none, {}, always, true, false,
       "{tool: selection|directSelection|type|rectangleFrame|…}", select_tool},
      {"tool.list", "List Tools", none, {}, always, false, false, "{}", list_tools},
      {"document.history", "History", none, {}, has_doc, false, false, "{}", history},
  };
  std::vector<CommandSpec> out;
  // Each row is moved from as its spec is made, so `rows` must not be read after this loop.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::inspect
