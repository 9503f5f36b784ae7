// The selection summary, the text attributes query and the shared swatch lists, on the toolkit's item
// calls (imgui_internal.h) for the rows and the popup.
#include "ui/panels/panels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/inspect/commands.hpp"
#include "engine/prefs.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/app.hpp"
#include "kit/detail/context_impl.hpp"
#include "ui/dialogs/grid.hpp"
#include "kit/detail/widget_kit.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"

namespace qv::ui::panels {

namespace {

// The kind names of the stroke types in their declaration order, as their JSON form writes them.
constexpr std::array<std::string_view, 13> kStrokeKinds{"solid",  "dashed", "dotted",        "thickThin",
                                                         "thinThick", "thinThin", "thickThick", "thinThickThin",
                                                         "thickThinThick", "wavy", "hashed", "stripes", "style"};
constexpr std::array<std::string_view, 3> kStrokeAligns{"center", "inside", "outside"};

template <std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, std::size_t index) {
  return index < N ? names[index] : names[0];
}

}  // namespace

std::optional<SelInfo> sel_info(const DocState& state, const Prefs& prefs) {
  const qv::Selection& sel = state.selection;
  if (sel.items.empty()) return std::nullopt;
  const Document& doc = *state.document;
  // One walk of the document for the whole selection (sorted ids), not one per item; it also gives
  // the spread that holds the first item, document spreads searched first.
  const auto found = doc.items_each(sel.items);
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (const auto& at : found) {
    if (!at) return std::nullopt;
    const qv::Rect b = prefs.dimensions_include_stroke ? at->first->visible_bounds() : at->first->bounds();
    // A coordinate that is not a number leaves the running value as it was.
    if (b.x0 < x0) x0 = b.x0;
    if (b.y0 < y0) y0 = b.y0;
    if (b.x1 > x1) x1 = b.x1;
    if (b.y1 > y1) y1 = b.y1;
  }
  const Item* first = found.front()->first;
  const Spread* spread = doc.spread(found.front()->second);
  if (spread == nullptr) return std::nullopt;
  const std::optional<std::size_t> page = spread->page_at_x((x0 + x1) / 2.0);
  const double page_x = page ? spread->pages[*page].x : 0.0;

  SelInfo info;
  info.bounds = {x0 - page_x, y0, x1 - page_x, y1};
  info.count = sel.items.size();
  info.kind_label = cmd::inspect::kind_label(*first);
  info.fill = first->fill.swatch;
  info.stroke = first->stroke.swatch;
  info.stroke_type = std::string(name_of(kStrokeKinds, static_cast<std::size_t>(first->stroke.type.kind())));
  info.stroke_weight = first->stroke.weight;
  info.stroke_align = name_of(kStrokeAligns, static_cast<std::size_t>(first->stroke.align));
  info.corner_shape = first->corners.corners[0].shape;
  info.corner_size = first->corners.corners[0].size;
  info.opacity = static_cast<double>(first->opacity);
  info.drop_shadow = first->effects.drop_shadow.on;
  const auto wrap = static_cast<std::size_t>(first->wrap.mode);
  info.wrap = (wrap < kWrapModes.size() ? kWrapModes[wrap] : kWrapModes[0]).mode;
  info.wrap_invert = first->wrap.invert;
  const Sides& o = first->wrap.offsets;
  info.wrap_offset = o.left == o.top && o.bottom == o.top && o.right == o.top ? std::optional(o.top) : std::nullopt;
  info.locked = first->locked;
  if (const TextFrame* text = first->content.text()) {
    info.is_text_frame = true;
    info.columns = text->options.columns;
  }
  info.is_image = first->content.graphic() != nullptr;
  return info;
}

std::optional<SelInfo> sel_info(const Session& session) {
  const DocState* doc = session.active_doc();
  if (doc == nullptr) return std::nullopt;
  return sel_info(*doc, session.prefs);
}

std::optional<json::Value> text_attrs(Session& session) {
  auto answer = session.execute("type.selectionAttrs", json::Value(json::Object()));
  if (!answer || !answer->if_object()) return std::nullopt;
  return std::move(*answer);
}

json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert_or_assign(key, value);
  return json::Value(std::move(o));
}

std::string_view text_of(const json::Value& answer, std::string_view key) {
  const json::Value* v = answer.if_object() ? answer.find(key) : nullptr;
  return v ? v->as_string().value_or(std::string_view{}) : std::string_view{};
}

namespace {

bool captioned_button(Context& ui, std::string_view label, std::string_view id, bool enabled, bool small) {
  const std::string caption = dialogs::grid::caption(ui, label, id);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = false;
  {
    // At the mirror image of its place under mirrored rows, beside the label it follows.
    const ui::detail::MirroredItem mirrored(ImGui::CalcTextSize(caption.c_str(), nullptr, true).x +
                                            2 * ImGui::GetStyle().FramePadding.x);
    clicked = small ? ImGui::SmallButton(caption.c_str()) : ImGui::Button(caption.c_str());
  }
  if (!enabled) ImGui::EndDisabled();
  if (ui.widget_recording()) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::Button, std::string(label), {{a.x, a.y}, {b.x, b.y}},
                      {enabled, ImGui::IsItemHovered(), ImGui::IsItemActive(), false, ImGui::IsItemFocused()}});
  }
  return clicked && enabled;
}

}  // namespace

bool button(Context& ui, std::string_view label, std::string_view id, bool enabled) {
  return captioned_button(ui, label, id, enabled, false);
}

bool small_button(Context& ui, std::string_view label, std::string_view id, bool enabled) {
  return captioned_button(ui, label, id, enabled, true);
}

RowButton row_end_button(Context& ui, float right, float mid, std::uint32_t id, std::string_view label,
                         float min_width, bool enabled) {
  constexpr float kHeight = 18.0f, kPadding = 6.0f;
  const Tokens t = Tokens::get_or_dark(ui);
  const Color32 ink = enabled ? t.text : t.text_faint;
  const GalleyPtr g = rtl::plain(ui, label, FontId{11.0f, FontFamily::proportional()}, ink);
  const float width = std::max(min_width, (g->rows.empty() ? 0.0f : g->size().x) + 2.0f * kPadding);
  const Rect rect{{right - width, mid - kHeight / 2.0f}, {right, mid + kHeight / 2.0f}};
  if (!enabled) ImGui::BeginDisabled();
  const ui::detail::SensedItem b = ui::detail::sense_rect(rect, id, ui::detail::Sense::Click);
  if (!enabled) ImGui::EndDisabled();
  if (ui.widget_recording()) {
    ui.record_widget({Id{b.id}, WidgetRole::Button, std::string(label), b.rect,
                      WidgetState{b.enabled, b.hovered, b.held, false, false}});
  }
  const bool hovered = b.hovered && b.enabled;
  if (b.visible) {
    ui::detail::WidgetPainter p(ui);
    if (hovered) p->rect_filled(rect, Rounding::same(3.0f), t.hover);
    p->rect_stroke(rect, Rounding::same(3.0f), {1.0f, enabled ? t.text_muted : t.text_faint});
    ui::detail::paint_galley(*p, g, rect.center(), Align2::center_center(), ink);
  }
  return {rect, hovered, b.clicked && b.enabled};
}

json::Value member(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.if_object() ? entry.find(key) : nullptr;
  return v ? *v : json::Value();
}

namespace {

// The last answer of one listing command (null: it failed) and the document it was asked of.
struct Listing {
  std::weak_ptr<const Document> document;
  std::shared_ptr<const json::Value> entries;
};

}  // namespace

namespace {

// The answer of `command` asked once per document version, kept under `memo_name` and the command;
// `arrays_only` turns any answer that is no array into an empty one.
std::shared_ptr<const json::Value> asked_once(Session& session, Context& ui, std::string_view memo_name,
                                              std::string_view command, bool arrays_only) {
  const DocState* state = session.active_doc();
  if (state == nullptr) return nullptr;
  const DocPtr document = state->document;
  const Id memo_id = Id::from_name(memo_name).with(command);
  if (const Listing* memo = ui.memory().get_temp_mut<Listing>(memo_id);
      memo != nullptr && memo->document.lock() == document) {
    return memo->entries;
  }
  EngineResult<json::Value> listed = session.execute(command, json::Value(json::Object{}));
  std::shared_ptr<const json::Value> entries;
  if (listed) {
    entries = std::make_shared<const json::Value>(!arrays_only || listed->if_array() ? std::move(*listed)
                                                                                     : json::Value(json::Array{}));
  }
  ui.memory().insert_temp(memo_id, Listing{document, entries});
  return entries;
}

}  // namespace

std::shared_ptr<const json::Value> listing(Session& session, Context& ui, std::string_view command) {
  return asked_once(session, ui, "panel_listing", command, true);
}

std::shared_ptr<const json::Value> document_answer(Session& session, Context& ui, std::string_view command) {
  return asked_once(session, ui, "panel_answer", command, false);
}

void new_name_row(CommandContext app, Context& ui, std::string_view name, std::string_view hint, float field_width,
                  std::string_view command, std::string_view prefix) {
  const std::string_view lang = app.ui_state.language;
  const Id text_id = Id::from_name(name);
  std::string text = ui.memory().get_temp<std::string>(text_id).value_or(std::string());
  const std::string shown_hint = rtl::display_order(hint);
  const std::string field_id = "##" + std::string(name);
  ImGui::SetNextItemWidth(field_width);
  // Enter runs nothing here: only New makes one.
  {
    const ui::detail::MirroredItem mirrored(field_width);
    ImGui::InputTextWithHint(field_id.c_str(), shown_hint.c_str(), text.data(), text.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &text);
  }
  if (ui.widget_recording()) {
    ui.record_widget({Id{GImGui->LastItemData.ID}, WidgetRole::TextField, std::string(name),
                      Rect{ui::detail::from_im(GImGui->LastItemData.Rect.Min),
                           ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
                      WidgetState{true, ImGui::IsItemHovered(), false, false, ImGui::IsItemActive()}});
  }
  ImGui::SameLine();
  const std::string_view caption = i18n::tr(lang, "New");
  const GalleyPtr g =
      rtl::plain(ui, caption, FontId{11.0f, FontFamily::proportional()}, Tokens::get_or_dark(ui).text);
  const float width = std::max(40.0f, (g->rows.empty() ? 0.0f : g->size().x) + 16.0f);
  if (widgets::outline_button(ui, caption, width).clicked) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    if (!trimmed.empty()) {
      if (auto made = app.run(command, object_of({{"name", json::Value(trimmed)}}))) {
        text.clear();
      } else {
        app.ui_state.status = std::string(prefix) + made.error();
      }
    }
  }
  ui.memory().insert_temp(text_id, std::move(text));
}

namespace {

// The last answer of one selection query (null: it failed) and the version it was asked of: the uid is
// never given out twice, the revisions rise with every change of the document and of the selection.
struct SelectionAnswer {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  std::shared_ptr<const json::Value> answer;
};

}  // namespace

std::shared_ptr<const json::Value> selection_query(Session& session, Context& ui, std::string_view command) {
  const DocState* state = session.active_doc();
  if (state == nullptr) return nullptr;
  const Id memo_id = Id::from_name("panel_selection_query").with(command);
  if (const SelectionAnswer* memo = ui.memory().get_temp_mut<SelectionAnswer>(memo_id);
      memo != nullptr && memo->uid == state->uid && memo->revision == state->revision &&
      memo->selection_revision == state->selection_revision) {
    return memo->answer;
  }
  const SelectionAnswer asked{state->uid, state->revision, state->selection_revision, nullptr};
  EngineResult<json::Value> got = session.execute(command, json::Value(json::Object{}));
  SelectionAnswer memo = asked;
  if (got) memo.answer = std::make_shared<const json::Value>(std::move(*got));
  ui.memory().insert_temp(memo_id, memo);
  return memo.answer;
}

const json::Array& array_of(const std::shared_ptr<const json::Value>& listed) {
  static const json::Array kNone;
  const json::Array* a = listed ? listed->if_array() : nullptr;
  return a ? *a : kNone;
}

const json::Value* char_attrs(const json::Value& attrs) {
  // The engine's answer names the character attributes "char".
  return attrs.if_object() ? attrs.find("char") : nullptr;
}

namespace {

// The preflight memo: the check to run and the last count. A key of uid and revision, not the
// snapshot's address: a freed snapshot's address can come back for another version.
//
// With the check in the background, the worker thread takes the latest version asked for once it has
// stood for kPreflightSettle (typing, dragging and their previews ask for a version a frame, and a
// check of a long document composes and walks all of it: run for each, it would take the cores the
// frames need), runs the check without the lock, and stores its answer unless another check was
// installed meanwhile. The memo and its thread are never destroyed (as the
// engine's releaser: no exit path tears down a mutex the thread waits on); at exit, the wait
// registered with the thread drops the wish not taken up and lets a run under way finish, so that no
// run is left reading a document while the process tears down.
//
// Locked by `mutex`; nothing else is taken while it is held, and no check runs under it in the
// background.
struct PreflightMemo {
  struct Entry {
    std::uint64_t uid = 0;
    std::uint64_t revision = 0;
    std::size_t errors = 0;
    std::shared_ptr<const std::vector<json::Value>> problems;  // never null
  };
  // A version to check on the worker, with what it reads held alive.
  struct Job {
    std::uint64_t uid = 0;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    DocPtr document;
    std::shared_ptr<compose::cache::Cache> cache;  // its fonts, or the process's without one
    PreflightCheck check;
    RepaintHandle wake;
    std::chrono::steady_clock::time_point asked;
  };

  std::mutex mutex;
  std::condition_variable changed;
  PreflightCheck check;
  bool background = false;
  std::uint64_t generation = 0;  // raised by every set_preflight_check
  std::optional<Entry> entry;
  std::optional<Job> wish;                                   // asked for, not taken up
  std::optional<std::pair<std::uint64_t, std::uint64_t>> running;  // the uid and revision under way
  bool started = false;
};

PreflightMemo& preflight_memo() {
  static PreflightMemo* const memo = new PreflightMemo;  // deliberately never deleted: see above
  return *memo;
}

// The minimum effective resolution of a placed image, in ppi, below which the preflight warns.
constexpr double kPreflightMinPpi = 150.0;

// How long a version stands before the worker checks it.
constexpr std::chrono::milliseconds kPreflightSettle{250};

PreflightMemo::Entry counted(std::uint64_t uid, std::uint64_t revision, std::vector<json::Value> problems) {
  const auto errors = static_cast<std::size_t>(std::ranges::count_if(problems, [](const json::Value& p) {
    const json::Value* severity = p.if_object() ? p.find("severity") : nullptr;
    return severity != nullptr && severity->as_string() == std::optional<std::string_view>("error");
  }));
  return {uid, revision, errors, std::make_shared<const std::vector<json::Value>>(std::move(problems))};
}

void serve_preflight(PreflightMemo& memo) {
  std::unique_lock lock(memo.mutex);
  for (;;) {
    memo.changed.wait(lock, [&] { return memo.wish.has_value(); });
    // A newer wish (or none, at exit or when another check is installed) wakes the wait.
    while (memo.wish && std::chrono::steady_clock::now() < memo.wish->asked + kPreflightSettle) {
      memo.changed.wait_until(lock, memo.wish->asked + kPreflightSettle);
    }
    if (!memo.wish) continue;
    PreflightMemo::Job job = std::move(*memo.wish);
    memo.wish.reset();
    memo.running.emplace(job.uid, job.revision);
    lock.unlock();
    const fonts::FontDb& fonts = job.cache ? job.cache->fonts() : fonts::FontDb::global();
    PreflightMemo::Entry answer =
        counted(job.uid, job.revision, job.check(PreflightInput{*job.document, job.cache.get(), fonts}, kPreflightMinPpi));
    lock.lock();
    if (job.generation == memo.generation) memo.entry = std::move(answer);
    lock.unlock();
    job.wake.request_repaint();
    job = {};  // the document and cache let go outside the lock
    lock.lock();
    // Only now is the run over: the wait at exit must not end while the job still lets go of the
    // document and cache it may hold the last references to. Meanwhile `running` still names the
    // version, and current_preflight finds the entry just stored before it looks at `running`.
    memo.running.reset();
    memo.changed.notify_all();
  }
}

// Starts the worker once; false when its thread cannot be had (the check then runs in the caller).
// Called with the memo's lock held.
bool start_preflight_worker(PreflightMemo& memo) {
  if (memo.started) return true;
  try {
    std::thread([&memo] { serve_preflight(memo); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  memo.started = true;
  std::atexit([] {
    PreflightMemo& m = preflight_memo();
    std::unique_lock lock(m.mutex);
    m.wish.reset();
    m.changed.wait(lock, [&] { return !m.running; });
  });
  return true;
}

}  // namespace

void set_preflight_check(PreflightCheck check, bool background) {
  PreflightMemo& memo = preflight_memo();
  const std::lock_guard lock(memo.mutex);
  memo.check = std::move(check);
  memo.background = background;
  ++memo.generation;
  memo.entry.reset();
  memo.wish.reset();
}

namespace {

// The memo's entry for the active document's current version: run here when it is not the stored one
// and the check runs in the caller; in the background, asked of the worker, the last entry of the same
// document standing for it meanwhile. None without an active document. Called with the memo's lock
// held.
const PreflightMemo::Entry* current_preflight(Session& session, PreflightMemo& memo, const RepaintHandle& wake) {
  const DocState* d = session.active_doc();
  if (d == nullptr) return nullptr;
  const std::uint64_t uid = d->uid, revision = d->revision;
  if (memo.entry && memo.entry->uid == uid && memo.entry->revision == revision) return &*memo.entry;
  if (!memo.check) {
    memo.entry = counted(uid, revision, {});
  } else if (memo.background && start_preflight_worker(memo)) {
    const std::pair key{uid, revision};
    const bool asked = memo.running == key || (memo.wish && std::pair{memo.wish->uid, memo.wish->revision} == key);
    if (!asked) {
      memo.wish = PreflightMemo::Job{uid,        revision, memo.generation, d->document,
                                     session.cache, memo.check, wake, std::chrono::steady_clock::now()};
      memo.changed.notify_all();
    }
    return memo.entry && memo.entry->uid == uid ? &*memo.entry : nullptr;
  } else {
    memo.entry = counted(uid, revision,
                         memo.check(PreflightInput{*d->document, session.cache.get(), session.fonts()}, kPreflightMinPpi));
  }
  return &*memo.entry;
}

}  // namespace

std::size_t preflight_errors(Session& session, const RepaintHandle& wake) {
  PreflightMemo& memo = preflight_memo();
  const std::lock_guard lock(memo.mutex);
  const PreflightMemo::Entry* entry = current_preflight(session, memo, wake);
  return entry ? entry->errors : 0;
}

void drop_preflight_wish(const Document& document) {
  PreflightMemo& memo = preflight_memo();
  std::optional<PreflightMemo::Job> dropped;
  const std::lock_guard lock(memo.mutex);
  if (memo.wish && memo.wish->document.get() == &document) dropped = std::exchange(memo.wish, std::nullopt);
}

std::shared_ptr<const std::vector<json::Value>> preflight_problems(Session& session, const RepaintHandle& wake) {
  return preflight_report(session, wake).problems;
}

PreflightReport preflight_report(Session& session, const RepaintHandle& wake) {
  PreflightMemo& memo = preflight_memo();
  const std::lock_guard lock(memo.mutex);
  const PreflightMemo::Entry* entry = current_preflight(session, memo, wake);
  if (!entry) return {0, std::make_shared<const std::vector<json::Value>>()};
  return {entry->errors, entry->problems};
}

namespace detail {

std::string_view shown_name(std::string_view name) {
  constexpr std::size_t kShownNameBytes = 512;
  return utf8::prefix(name, kShownNameBytes);
}

ui::detail::SensedItem swatch_list_row(Context& ui, std::string_view language, std::string_view name, bool current,
                                       const ChipColors& colors, float indent, WidgetRole role) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view shown = swatch_label(language, name);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate(
      {width, kSwatchRowHeight}, ui::detail::child_id(ui::detail::window_id("##swatchrow"), name), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{row.id}, role, std::string(shown), row.rect,
                      WidgetState{row.enabled, row.hovered, row.held, current, false}});
  }
  if (!row.visible) return row;
  ui::detail::WidgetPainter p(ui);
  const Rect r = row.rect;
  if (current) {
    p->rect_filled(r, {}, t.row_selected);
  } else if (row.hovered) {
    p->rect_filled(r, {}, t.hover);
  }
  // Under mirrored rows the chip and the name start from the right edge.
  const ui::detail::Flip f = ui::detail::flip(r);
  const float x = r.min.x + indent;
  widgets::paint_chip(*p, f.rect(Rect{{x + 4.0f, r.min.y + 3.0f}, {x + 20.0f, r.min.y + 19.0f}}), colors);
  {
    ClipScope clip(*p, r);
    // A built-in swatch's translated name reads as the interface does, a name the user gave as its
    // first strong character does.
    const GalleyPtr text = rtl::plain(ui, shown_name(shown), FontId{12.5f, FontFamily::proportional()}, t.text,
                                      shown == name ? ParagraphDirection::first_strong : ParagraphDirection::interface);
    ui::detail::paint_galley(*p, text, f.pos({x + 28.0f, r.min.y + 11.0f}), f.align(Align2::left_center()), t.text);
  }
  return row;
}

}  // namespace detail

namespace {

bool row(Context& ui, std::string_view language, std::string_view name, std::string_view current, const ChipColors& colors) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  return detail::swatch_list_row(ui, language, name, name == current, colors, 0.0f, WidgetRole::MenuItem).clicked;
}

}  // namespace

std::string_view swatch_label(std::string_view language, std::string_view name) {
  // Spelled out, as the translation check finds the keys given to tr; held to the swatch names below.
  static constexpr std::string_view kBuiltIn[] = {"[None]", "[Registration]", "[Paper]", "[Black]"};
  static_assert(kBuiltIn[0] == swatch::kNone && kBuiltIn[1] == swatch::kRegistration && kBuiltIn[2] == swatch::kPaper &&
                kBuiltIn[3] == swatch::kBlack);
  for (const std::string_view built_in : kBuiltIn) {
    if (name == built_in) return i18n::tr(language, built_in);
  }
  return name;
}

std::string swatch_hover(std::string_view language, bool stroke, std::string_view name) {
  std::string text(i18n::tr(language, stroke ? "Stroke: {name}" : "Fill: {name}"));
  const std::size_t at = text.find("{name}");
  if (at != std::string::npos) text.replace(at, std::strlen("{name}"), detail::shown_name(swatch_label(language, name)));
  return text;
}

bool swatch_menu_row(Context& ui, std::string_view language, const Document& doc, std::string_view name,
                     std::string_view current) {
  return row(ui, language, name, current, widgets::swatch_colors(doc.swatches, name, 1.0f));
}

ChipColors listed_chip_colors(std::span<const Swatch> all, const Swatch& swatch) {
  // Only a tint names another swatch; every other kind resolves from its own record.
  if (swatch.value.kind() == SwatchValue::Kind::Tint) return widgets::swatch_colors(all, swatch.name, 1.0f);
  return widgets::swatch_colors(std::span<const Swatch>(&swatch, 1), swatch.name, 1.0f);
}

std::optional<std::string> swatch_list_popup(Context& ui, std::string_view language, const Response& opener,
                                             const Document& doc, std::string_view current,
                                             const SwatchListLimits& limits) {
  ui.impl().make_current();
  if (opener.id == Id{}) return std::nullopt;
  const std::optional<ImGuiID> popup = ui::detail::button_popup(opener, "swatches");
  if (!popup) return std::nullopt;

  // Hidden swatches are unnamed colours: no list offers them.
  std::vector<const Swatch*> listed;
  listed.reserve(doc.swatches.size());
  for (const Swatch& s : doc.swatches) {
    if (!s.hidden) listed.push_back(&s);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const float min_w = std::max(limits.min_width, 1.0f);
  const float max_w = std::max(limits.max_width, min_w);
  ui::detail::next_popup_below(opener.rect);
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_w + 2.0f * style.WindowPadding.x, 0.0f),
                                      ImVec2(max_w + 2.0f * style.WindowPadding.x, FLT_MAX));
  std::optional<std::string> chosen;
  if (ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    // The toolkit's smallest scrolled area is 64 × 64.
    const float total = static_cast<float>(listed.size()) * detail::kSwatchRowHeight;
    const float height = std::clamp(total, 64.0f, std::max(limits.max_height, 64.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    if (ui::detail::begin_scrolling_child("rows", ImVec2(min_w, height), false, ImGuiWindowFlags_NoNav)) {
      // Only the rows in view are drawn, whatever the number of swatches.
      ImGuiListClipper clipper;
      clipper.Begin(static_cast<int>(std::min<std::size_t>(listed.size(), INT32_MAX)), detail::kSwatchRowHeight);
      while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          ImGui::PushID(i);
          const Swatch& swatch = *listed[static_cast<std::size_t>(i)];
          if (row(ui, language, swatch.name, current, listed_chip_colors(doc.swatches, swatch)) && !chosen) {
            chosen = swatch.name;
          }
          ImGui::PopID();
        }
      }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    if (chosen) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return chosen;
}

void swatch_picker(CommandContext app, Context& ui, std::string_view id, std::optional<std::string_view> current,
                   const std::function<void(CommandContext, const std::string&)>& action) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Document& doc = *state->document;
  const std::string_view name = current.value_or(std::string_view());
  const Tokens t = Tokens::get_or_dark(ui);
  std::optional<std::string> chosen;
  ImGui::PushID(id.data(), id.data() + id.size());
  const ui::detail::SensedItem button = ui::detail::allocate({30.0f, 18.0f}, ui::detail::window_id("picker"), ui::detail::Sense::Click);
  if (ui.widget_recording()) {
    ui.record_widget({Id{button.id}, WidgetRole::Button, std::string(id), button.rect,
                      WidgetState{button.enabled, button.hovered, button.held, false, false}});
  }
  if (button.visible) {
    ui::detail::WidgetPainter p(ui);
    const Pos2 o = button.rect.min;
    const ui::detail::Flip inside = ui::detail::flip(button.rect);  // the chip first as the row reads
    const Rect chip = inside.rect({o, {o.x + 18.0f, o.y + 18.0f}});
    if (name.empty()) {
      p->rect_filled(chip, {}, Color32::from_gray(0xa0));
    } else {
      widgets::paint_chip(*p, chip, widgets::swatch_colors(doc.swatches, name, 1.0f));
    }
    icons::paint(*p, inside.rect({{o.x + 18.0f, o.y + 3.0f}, {o.x + 30.0f, o.y + 15.0f}}), "chevron-down", t.icon);
  }
  chosen = swatch_list_popup(ui, app.ui_state.language, button.response(), doc, name);
  ImGui::PopID();
  if (chosen && action) action(app, *chosen);
}

}  // namespace qv::ui::panels
