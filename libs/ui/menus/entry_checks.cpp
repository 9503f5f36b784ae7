/*
 * Finds a command id in a table and runs its check on the active document, giving the reason for
 * refusal or none. entry_refusal is the one way in and returns early without a document, so the
 * checks can take the document state by reference. Some checks read the selection, the anchored
 * ones ask the engine, and the repeat and paste ones read what the session holds.
 */
#include "ui/menus/entry_checks.hpp"

#include <cstddef>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/anchored/commands.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;
using Refusal = std::optional<std::string>;

// Each check looks at no more of the selection than it needs: a menu asks it every frame it is open.
// Whether at least `n` selected objects pass `keep`.
template <class Keep>
bool selected_at_least(const DocState& d, std::size_t n, Keep keep) {
  std::size_t found = 0;
  for (const ItemId id : d.selection.items) {
    const qv::Item* item = d.document->item(id);
    // Ids that resolve to no object are skipped, and the count rises only after `keep` accepts.
    // With n = 2, a text frame followed by two rectangles passes shapes_to_combine at the third
    // id. `n` must be at least 1, since the comparison is reached only on a match.
    if (item != nullptr && keep(*item) && ++found >= n) return true;
  }
  return false;
}

Refusal shapes_to_combine(const DesignApp&, const DocState& d) {
  const auto shape = [](const qv::Item& item) {
    const Content::Kind kind = item.content.kind();
    // A group is not looked into: a group of two rectangles plus one loose rectangle counts as one
    // shape and is refused.
    return kind != Content::Kind::text && kind != Content::Kind::group;
  };
  if (selected_at_least(d, 2, shape)) return std::nullopt;
  return std::string("select two or more shapes (not text frames or groups)");
}

Refusal paths_to_merge(const DesignApp&, const DocState& d) {
  // Only the number of ids counts; the objects are neither looked up nor filtered by kind.
  if (d.selection.items.size() >= 2) return std::nullopt;
  return std::string("select two or more paths");
}

Refusal objects_to_group(const DesignApp&, const DocState& d) {
  if (d.selection.items.size() >= 2) return std::nullopt;
  return std::string("select at least two objects");
}

Refusal placed_graphic(const DesignApp&, const DocState& d) {
  // One match is enough, wherever it stands in the selection.
  if (selected_at_least(d, 1, [](const qv::Item& item) { return item.content.graphic() != nullptr; })) {
    return std::nullopt;
  }
  return std::string("select a frame with a placed graphic");
}

Refusal text_frame(const DesignApp&, const DocState& d) {
  if (selected_at_least(d, 1, [](const qv::Item& item) { return item.content.text() != nullptr; })) {
    return std::nullopt;
  }
  return std::string("select a text frame");
}

// The frame the options act on: the first selected object, else the text's first frame.
Refusal type_on_path(const DesignApp&, const DocState& d) {
  std::optional<ItemId> target;
  if (!d.selection.items.empty()) {
    // Selected objects win over the text selection: if the first one is not type on a path, the
    // check refuses without trying the text.
    target = d.selection.items.front();
  } else if (d.selection.text) {
    const Story* story = d.document->story(d.selection.text->story);
    if (story != nullptr && !story->frames.empty()) target = story->frames.front();
  }
  // A missing target, object or text frame is carried on as null, so all of them end in the one
  // refusal below.
  const qv::Item* item = target ? d.document->item(*target) : nullptr;
  const TextFrame* frame = item != nullptr ? item->content.text() : nullptr;
  if (frame != nullptr && frame->options.path) return std::nullopt;
  return std::string("select type on a path");
}

// The name is a template argument so that each instance keeps the plain signature the table
// stores. It is passed by reference because a string_view cannot be a template argument by value,
// which is why the names are constants at namespace scope.
template <const std::string_view& kName>
Refusal anchored_object(const DesignApp& app, const DocState&) {
  // The empty object stands for a menu's lack of arguments, so the engine resolves the object from
  // the session and its own error becomes the reason.
  EngineResult<cmd::anchored::ObjectRef> ref =
      cmd::anchored::object_ref(app.session(), json::Value(json::Object()), kName);
  if (ref) return std::nullopt;
  return ref.error().message();
}
constexpr std::string_view kRelease = "anchored.release";
constexpr std::string_view kOptions = "anchored.options";

Refusal transform_to_repeat(const DesignApp& app, const DocState&) {
  if (!app.session().transform_again.steps.empty()) return std::nullopt;
  return std::string("no transform to repeat");
}

// The system clipboard cannot be asked without waiting on the program that owns it: with a system
// clipboard there, Paste stays enabled and an empty one is reported when chosen.
Refusal something_to_paste(const DesignApp& app, const DocState&) {
  const Session& s = app.session();
  // Either session clipboard is enough; `clipboard_text` is only tested for being there, not
  // called.
  if (s.clipboard || s.text_clipboard || app.services.clipboard_text) return std::nullopt;
  return std::string("clipboard is empty");
}

struct EntryCheck {
  std::string_view id;
  Refusal (*refusal)(const DesignApp&, const DocState&);
};
// Ids must match the engine's command names exactly: a misspelt row matches nothing and its entry
// stays enabled. The first matching row decides, so a second row for the same id would never run.
constexpr EntryCheck kEntryChecks[] = {
    {"object.pathfinder", shapes_to_combine},
    {"object.makeCompoundPath", paths_to_merge},
    {"object.group", objects_to_group},
    {"object.clippingPath", placed_graphic},
    {"object.primaryTextFrame", text_frame},
    {"type.pathOptions", type_on_path},
    {"anchored.release", anchored_object<kRelease>},
    {"anchored.options", anchored_object<kOptions>},
    {"transform.again", transform_to_repeat},
    {"edit.paste", something_to_paste},
    {"edit.pasteWithoutFormatting", something_to_paste},
};

}  // namespace

std::optional<std::string> entry_refusal(const DesignApp& app, std::string_view id) {
  const DocState* d = app.session().active_doc();
  // None here does not mean the command can run: the missing document is left to the command's own
  // check.
  if (d == nullptr) return std::nullopt;
  for (const EntryCheck& check : kEntryChecks) {
    if (check.id == id) return check.refusal(app, *d);
  }
  return std::nullopt;
}

}  // namespace qv::menus
