// Tool interactions: asking the current tool with a fresh context, running the actions it answers,
// and the gestures (begin, preview, commit, cancel) that make many live previews one undo step.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "doc/story/story.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "tools/canvas_layout.hpp"

namespace qv {
namespace {

using detail::saturating_inc;

// Zero, a negative number, NaN, infinity and 1e-9 all become 1e-6 on their way to a tool, while
// 0.5 passes unchanged.
constexpr double kMinZoom = 1e-6;

// A zoom the tools can divide by: finite and at least kMinZoom.
double usable_zoom(double zoom) { return std::isfinite(zoom) && zoom >= kMinZoom ? zoom : kMinZoom; }

}  // namespace

tools::ToolContext Session::tool_context(const DocState& doc, const tools::ViewOptions& view) const {
  tools::ToolContext ctx;
  ctx.zoom = usable_zoom(view.zoom);
  ctx.layer = doc.active_layer;
  ctx.doc = doc.document;
  ctx.selection = doc.selection;
  ctx.layout = doc.canvas_layout();
  ctx.view = view;
  // The copied view still carries the caller's raw zoom, so it is overwritten after the copy. A
  // tool then reads the same usable value from either field.
  ctx.view.zoom = ctx.zoom;
  ctx.cache = cache;
  ctx.hits = hits;
  return ctx;
}

// With no document open the tool is not asked, and the empty list of actions runs as a success.
EngineResult<void> Session::pointer(const tools::PointerEvent& event, const tools::ViewOptions& view) {
  std::vector<tools::Action> actions;
  if (const DocState* d = active_doc()) actions = tool->pointer(tool_context(*d, view), event);
  return run_actions(std::move(actions));
}

EngineResult<bool> Session::tool_key(tools::ToolKey key, tools::Mods mods, const tools::ViewOptions& view) {
  std::vector<tools::Action> actions;
  if (const DocState* d = active_doc()) actions = tool->key(tool_context(*d, view), key, mods);
  // Read before the list is moved into run_actions. True means that the tool answered the key with
  // at least one action, whatever that action was.
  const bool handled = !actions.empty();
  if (EngineResult<void> r = run_actions(std::move(actions)); !r) return std::unexpected(std::move(r).error());
  return handled;
}

std::vector<tools::Overlay> Session::overlays(const tools::ViewOptions& view) {
  const DocState* d = active_doc();
  return d ? tool->overlays(tool_context(*d, view)) : std::vector<tools::Overlay>{};
}

tools::Cursor Session::cursor(Point at, tools::Mods mods, const tools::ViewOptions& view) {
  const DocState* d = active_doc();
  return d ? tool->cursor(tool_context(*d, view), at, mods) : tools::Cursor::Arrow;
}

bool Session::wants_text() {
  const DocState* d = active_doc();
  return d && tool->wants_text(tool_context(*d, tools::ViewOptions{}));
}

// Naming the current tool changes nothing, so its object keeps whatever state it holds; another id
// replaces the object. When an action asks for this, the tool has already returned its list, so it
// is not destroyed inside its own call.
void Session::set_tool(std::string_view id) {
  if (tool && tool->id() == id) return;
  tool = tools::create(id);
  if (id == "type") return;
  DocState* d = active_doc();
  if (d && d->select_text_frame()) d->raise_selection_revision();
}

// Actions run in order and the first failure ends the list, leaving the effects of the earlier
// ones in place. For Begin, Preview, Commit with a failing preview, the commit does not run.
EngineResult<void> Session::run_actions(std::vector<tools::Action> actions) {
  for (tools::Action& action : actions) {
    EngineResult<void> result = std::visit(
        [&](auto& a) -> EngineResult<void> {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, tools::action::Begin>) {
            return begin_interaction(std::move(a.label));
          } else if constexpr (std::is_same_v<A, tools::action::Preview>) {
            return preview(a.command, std::move(a.params));
          } else if constexpr (std::is_same_v<A, tools::action::Commit>) {
            return commit_interaction();
          } else if constexpr (std::is_same_v<A, tools::action::Cancel>) {
            cancel_interaction();
            return {};
          } else if constexpr (std::is_same_v<A, tools::action::Run>) {
            // Goes through execute like a preview, but outside the gesture's bookkeeping: what it
            // logs stays in the log. The command's result value is dropped and only a failure is
            // passed on.
            if (auto r = execute(a.command, std::move(a.params)); !r) return std::unexpected(std::move(r).error());
            return {};
          } else if constexpr (std::is_same_v<A, tools::action::Dialog>) {
            ui_requests.emplace_back(tools::request::Dialog{std::move(a.id), std::move(a.fields)});
            return {};
          } else if constexpr (std::is_same_v<A, tools::action::View>) {
            ui_requests.emplace_back(tools::request::View{std::move(a.request)});
            return {};
          } else {
            // An action type added without its own branch stops the build here instead of being
            // taken for a tool change.
            static_assert(std::is_same_v<A, tools::action::SetTool>);
            set_tool(a.id);
            return {};
          }
        },
        action);
    if (!result) return result;
  }
  return {};
}

EngineResult<void> Session::begin_interaction(std::string label) {
  DocState* d = active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // This is the state that every preview returns to and that undo or cancel brings back. A gesture
  // still open is replaced, so the previews it made become part of the new starting point.
  d->interaction = Interaction{d->selection, std::move(label), std::nullopt, d->document};
  return {};
}

// Each preview replaces the one before it instead of adding to it: a move by 5 followed by a move
// by 8 leaves the item 8 from where it began, not 13.
EngineResult<void> Session::preview(std::string_view name, json::Value params) {
  DocState* d = active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->interaction) return std::unexpected(EngineError::doc("no interaction"));

  // Back to the start of the gesture. The revision rises when that changes the document, so a view
  // that showed the previous preview redraws even when this one fails.
  if (d->document != d->interaction->document) {
    d->document = d->interaction->document;
    d->revision = saturating_inc(d->revision);
  }
  // Restored even when the document did not change, since a command may have altered the selection
  // alone.
  d->selection = d->interaction->selection;

  const std::uint64_t logged_before = command_log.pushed();
  EngineResult<json::Value> result = execute(name, params);

  // Only what this run logged is taken back: the gesture is logged once, at commit. A failed preview
  // is not remembered, so a commit after it logs no command that did not take effect.
  for (std::uint64_t n = command_log.pushed() - logged_before; n > 0 && !command_log.empty(); --n) {
    command_log.pop_back();
  }
  // The document is looked up again because the command just run may have changed which one is
  // active or ended the gesture.
  if (DocState* now = active_doc(); now && now->interaction) {
    if (result) {
      now->interaction->last_preview.emplace(std::string(name), std::move(params));
    } else {
      now->interaction->last_preview.reset();
    }
  }
  if (!result) return std::unexpected(std::move(result).error());
  return {};
}

// However many previews ran, one undo step holds the document and selection from before the
// gesture. Committing with no gesture open is a success that does nothing.
EngineResult<void> Session::commit_interaction() {
  DocState* d = active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->interaction) return {};
  Interaction gesture = std::move(*d->interaction);
  d->interaction.reset();
  // A gesture that ends on the document it began with adds no undo step.
  if (d->document != gesture.document) {
    push_undo(*d, {std::move(gesture.label), std::move(gesture.document), std::move(gesture.selection)});
  }
  // The last preview is enough to log, since it ran from the gesture's start and alone leads to
  // the final document. This does not depend on whether an undo step was pushed.
  if (gesture.last_preview) {
    command_log.push(std::move(gesture.last_preview->first), std::move(gesture.last_preview->second));
  }
  transform_again.in_interaction = false;
  return {};
}

void Session::cancel_interaction() {
  DocState* d = active_doc();
  if (!d || !d->interaction) return;
  Interaction gesture = std::move(*d->interaction);
  d->interaction.reset();
  d->document = std::move(gesture.document);
  d->selection = std::move(gesture.selection);
  // Raised without comparing the documents, unlike in preview, so even a gesture that changed
  // nothing counts as a new revision.
  d->revision = saturating_inc(d->revision);
  // With the flag set, the newest step belongs to the gesture being dropped and goes with it. A
  // commit clears the flag but keeps the step.
  if (transform_again.in_interaction) {
    if (!transform_again.steps.empty()) transform_again.steps.pop_back();
    transform_again.in_interaction = false;
  }
}

}  // namespace qv
