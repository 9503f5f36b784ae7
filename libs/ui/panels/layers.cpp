// The Layers panel's rows, footer and layer menu, on the toolkit's item calls (imgui_internal.h).
#include "ui/panels/layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/inspect/commands.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::layers {

namespace {

constexpr float kRowHeight = 24.0f;
constexpr std::size_t kExcerptLength = 24;  // characters

// Story markers and the rest of the private-use area, and control characters, read as spaces.
bool blank(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || utf8::is_white_space(c);
}

// "<excerpt>" or "<excerpt…>" of a story's text; empty when the text holds no word.
std::string excerpt_label(std::string_view text) {
  std::string excerpt;
  std::size_t length = 0;   // of the excerpt, in characters
  bool more = false;        // a word or part of one is left out
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (blank(utf8::next_code_point(text, next))) {
      pos = next;
      continue;
    }
    // A word: from `pos` to the next blank.
    const std::size_t start = pos;
    std::size_t chars = 0;
    std::size_t cut = start;  // the end of its first characters that could still be shown
    const std::size_t room = excerpt.empty() ? kExcerptLength : kExcerptLength - std::min(kExcerptLength, length + 1);
    while (pos < text.size()) {
      std::size_t after = pos;
      if (blank(utf8::next_code_point(text, after))) break;
      ++chars;
      if (chars > room) break;  // it does not fit: nothing after it is read
      cut = after;
      pos = after;
    }
    if (excerpt.empty()) {
      excerpt.assign(text.substr(start, cut - start));
      length = std::min(chars, kExcerptLength);
      if (chars > kExcerptLength) {
        more = true;
        break;
      }
    } else if (chars <= room) {
      excerpt += ' ';
      excerpt.append(text.substr(start, cut - start));
      length += 1 + chars;
    } else {
      more = true;
      break;
    }
  }
  if (excerpt.empty()) return {};
  return "<" + excerpt + (more ? "\xE2\x80\xA6" : "") + ">";
}

// What an item's row shows: its name, else the excerpt of a text frame's text, else its kind in the
// interface's language; `own` for the first two, the user's, which read in their own direction.
struct ItemLabel {
  std::string text;
  bool own = false;
};
ItemLabel labelled(const Document& doc, const Item& item, std::string_view language);

// One row of an item of the current spread.
struct ItemRow {
  std::size_t index = 0;  // in the spread's items
  ItemId id;
  bool hidden = false;
  bool locked = false;
  std::optional<std::string> label;  // made when the row first comes into view
  bool own = false;                  // the label is the user's (a name, an excerpt): read in its own direction
  std::string shown;                 // the label as it fits the row, for `shown_room`
  float shown_room = -1.0f;          // the width `shown` was fitted to (none yet below 0)
};

// The label cut to `room` points, as wide as it is drawn, ending in an ellipsis when it does not fit;
// an excerpt ("<…>") keeps its brackets. The excerpt is cut by characters and words first, and
// Japanese, which has no spaces, fills the row before that: it was clipped in the middle of a glyph.
std::string fitted_label(Context& ui, const std::string& label, const FontId& font, float room) {
  const auto width = [&](const std::string& text) { return rtl::plain(ui, text, font, Color32::white())->size().x; };
  if (width(label) <= room) return label;
  const bool excerpt = label.size() >= 2 && label.front() == '<' && label.back() == '>';
  std::string_view body(label);
  if (excerpt) body = body.substr(1, body.size() - 2);
  if (body.ends_with("\xE2\x80\xA6")) body.remove_suffix(3);
  const std::string open = excerpt ? "<" : "";
  const std::string close = excerpt ? "\xE2\x80\xA6>" : "\xE2\x80\xA6";
  std::vector<std::size_t> ends;  // where each character of the body ends
  for (std::size_t pos = 0; pos < body.size();) {
    (void)utf8::next_code_point(body, pos);
    ends.push_back(pos);
  }
  const auto cut = [&](std::size_t chars) {
    std::string_view head = body.substr(0, chars == 0 ? 0 : ends[chars - 1]);
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
    return open + std::string(head) + close;
  };
  // The most characters that fit; widths grow with the characters kept.
  std::size_t low = 0, high = ends.size();
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    if (width(cut(mid)) <= room) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return cut(low);
}

// The current spread's rows by layer and what the selection marks, for one document version, current
// page and selection. The uid is never given out twice and the revision rises with every change of
// the document, the selection revision with every change of the selection, so equal keys mean equal
// rows and marks; a label is made once per document version, however long its story.
struct Memo {
  std::uint64_t uid = 0;  // none yet: uids are counted from 1
  std::uint64_t revision = 0;
  std::uint64_t page = 0;
  std::uint64_t selection_revision = 0;
  std::string language;  // the labels' language: generic names are translated
  std::optional<std::size_t> spread;
  std::unordered_map<std::uint64_t, std::vector<ItemRow>> by_layer;  // frontmost first
  std::unordered_set<std::uint64_t> selected;          // item ids
  std::unordered_set<std::uint64_t> selected_layers;   // layers holding a selected item
};

const std::vector<ItemRow> kNoRows;

const Id kMemoId = Id::from_name("layers_panel_memo");

// The memo for this document version, page and selection, taken out of the temporary memory while
// the rows are drawn (they store flags of their own there).
Memo take_memo(Context& ui, const DocState& state, std::uint64_t page, std::string_view language) {
  Memo memo = ui.memory().take_temp<Memo>(kMemoId).value_or(Memo{});
  const Document& doc = *state.document;
  const bool same_document = memo.uid == state.uid && memo.revision == state.revision;
  if (!same_document || memo.page != page || memo.language != language) {
    memo.page = page;
    memo.language = std::string(language);
    memo.by_layer.clear();
    memo.spread = pages::spread_of(doc, page);
    if (memo.spread) {
      const std::vector<Shared<Item>>& items = doc.spreads[*memo.spread]->items;
      for (std::size_t i = items.size(); i-- > 0;) {
        if (!items[i]) continue;
        const Item& item = *items[i];
        memo.by_layer[item.layer.value].push_back({i, item.id, item.hidden, item.locked, std::nullopt});
      }
    }
  }
  if (!same_document || memo.selection_revision != state.selection_revision) {
    const std::vector<ItemId>& selection = state.selection.items;
    memo.selected.clear();
    memo.selected_layers.clear();
    for (const ItemId id : selection) memo.selected.insert(id.value);
    // One walk of the document for the whole selection: a look-up per item would walk it once each.
    for (const auto& found : doc.items_each(selection)) {
      if (found) memo.selected_layers.insert(found->first->layer.value);
    }
  }
  memo.uid = state.uid;
  memo.revision = state.revision;
  memo.selection_revision = state.selection_revision;
  return memo;
}

json::Value id_list(std::initializer_list<ItemId> ids) {
  json::Array a;
  for (const ItemId id : ids) a.push_back(json::Value(id.value));
  return json::Value(std::move(a));
}

// What the rows of one frame share.
struct Frame {
  CommandContext app;
  Context& ui;
  const Tokens& colours;
  ImGuiID panel_id;
  const Document& doc;
  std::optional<LayerId> active;
  Memo& memo;
  std::optional<LayerId> open_menu;  // the layer row that asked for its menu in this frame
};

// A row's key in the ids of its hit areas: ("layer", id) or ("item", id).
struct RowKey {
  std::string_view kind;
  std::uint64_t id = 0;
};

ImGuiID area_id(const Frame& f, std::string_view what, RowKey key) {
  const ImGuiID kind = ui::detail::child_id(ui::detail::child_id(f.panel_id, what), key.kind);
  return ImHashData(&key.id, sizeof key.id, kind);
}

std::string area_label(std::string_view what, RowKey key) {
  return std::string(what) + " " + std::string(key.kind) + " " + std::to_string(key.id);
}

void record(const Frame& f, const ui::detail::SensedItem& item, std::string label, bool selected) {
  if (!f.ui.widget_recording()) return;
  f.ui.record_widget({Id{item.id}, WidgetRole::Button, std::move(label), item.rect,
                      WidgetState{item.enabled, item.hovered, item.held, selected, false}});
}

Rect centred(Pos2 c, float side) {
  return {{c.x - side / 2, c.y - side / 2}, {c.x + side / 2, c.y + side / 2}};
}

struct EyeLock {
  bool eye = false;
  bool lock = false;
};

// The eye and lock columns of a row at `o`, their hit areas and tooltips; `m` reflects the row when
// rows are mirrored (the columns then stand at its right end).
EyeLock eye_lock(const Frame& f, Painter& p, bool visible, bool locked, bool dimmed, Pos2 o, RowKey key,
                 const ui::detail::Flip& m) {
  const Tokens& t = f.colours;
  const std::string_view lang = f.app.ui_state.language;
  p.line_segment(m.pos({o.x + 22.0f, o.y}), m.pos({o.x + 22.0f, o.y + kRowHeight}), {1.0f, t.divider});
  p.line_segment(m.pos({o.x + 44.0f, o.y}), m.pos({o.x + 44.0f, o.y + kRowHeight}), {1.0f, t.divider});
  const Color32 colour = dimmed ? t.text_faint : t.icon;
  if (visible) icons::paint(p, centred(m.pos({o.x + 11.0f, o.y + 12.0f}), 15.0f), "eye", colour);
  if (locked) icons::paint(p, centred(m.pos({o.x + 33.0f, o.y + 12.0f}), 13.0f), "lock", colour);
  const ui::detail::SensedItem eye = ui::detail::sense_rect(
      m.rect({{o.x, o.y}, {o.x + 22.0f, o.y + kRowHeight}}), area_id(f, "eye", key), ui::detail::Sense::Click);
  const ui::detail::SensedItem lock = ui::detail::sense_rect(
      m.rect({{o.x + 22.0f, o.y}, {o.x + 44.0f, o.y + kRowHeight}}), area_id(f, "lock", key), ui::detail::Sense::Click);
  record(f, eye, area_label("eye", key), visible);
  record(f, lock, area_label("lock", key), locked);
  if (eye.hovered) ui::detail::one_row_tooltip(f.ui, i18n::tr(lang, visible ? "Hide" : "Show"));
  if (lock.hovered) ui::detail::one_row_tooltip(f.ui, i18n::tr(lang, locked ? "Unlock" : "Lock"));
  return {eye.clicked, lock.clicked};
}

// The selection square at the right end of a row; whether it was clicked.
bool selection_square(const Frame& f, Painter& p, Rect row, Color32 colour, bool selected, bool small, RowKey key) {
  const Pos2 c = ui::detail::flip(row).pos({row.max.x - 12.0f, row.center().y});
  const float half = small ? 3.5f : 4.0f;
  const Rect square{{c.x - half, c.y - half}, {c.x + half, c.y + half}};
  const ui::detail::SensedItem hit = ui::detail::sense_rect(
      {{square.min.x - 4.0f, square.min.y - 4.0f}, {square.max.x + 4.0f, square.max.y + 4.0f}},
      area_id(f, "selsq", key), ui::detail::Sense::Click);
  record(f, hit, area_label("select", key), selected);
  if (selected) {
    p.rect_filled(square, {}, colour);
  } else if (hit.hovered) {
    p.rect_stroke(square, {}, {1.0f, colour}, StrokeKind::Inside);
  }
  if (hit.hovered) ui::detail::one_row_tooltip(f.ui, i18n::tr(f.app.ui_state.language, "Select"));
  return hit.clicked;
}

Color32 colour_of(const qv::Layer& layer) { return Color32::from_rgb(layer.color[0], layer.color[1], layer.color[2]); }

Id open_key(LayerId layer) { return Id::from_name("layer_open").with(layer.value); }

bool expanded(Context& ui, const qv::Layer& layer, std::optional<LayerId> active) {
  return ui.memory().get_temp<bool>(open_key(layer.id)).value_or(active == layer.id);
}

void layer_row(Frame& f, const qv::Layer& layer, bool open) {
  const Tokens& t = f.colours;
  const RowKey key{"layer", layer.id.value};
  const bool active = f.active == layer.id;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // The row takes its place and senses the pointer for its fill and menu; its click area comes after
  // the parts on it, which take the pointer first.
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  const float x0 = r.min.x, x1 = r.max.x, y0 = r.min.y, cy = r.min.y + 12.0f;
  ui::detail::WidgetPainter painter(f.ui);
  Painter& p = *painter;
  if (active) {
    p.rect_filled(r, {}, t.row_selected);
  } else if (row.hovered) {
    p.rect_filled(r, {}, t.hover);
  }
  const ui::detail::Flip m = ui::detail::flip(r);
  const EyeLock el = eye_lock(f, p, layer.visible, layer.locked, false, r.min, key, m);
  const ui::detail::SensedItem tri = ui::detail::sense_rect(
      m.rect({{x0 + 46.0f, y0}, {x0 + 60.0f, y0 + kRowHeight}}),
      ImHashData(&key.id, sizeof key.id, ui::detail::child_id(f.panel_id, "tri")), ui::detail::Sense::Click);
  record(f, tri, "tri " + std::to_string(layer.id.value), open);
  const float cx = x0 + 53.0f;
  if (open) {
    Pos2 pts[] = {m.pos({cx - 4.0f, cy - 2.0f}), m.pos({cx + 4.0f, cy - 2.0f}), m.pos({cx, cy + 3.0f})};
    if (m.on) std::swap(pts[0], pts[2]);
    p.convex_polygon(pts, t.icon, {});
  } else {
    // Mirrored, the closed triangle points left, toward where the row's text begins.
    Pos2 pts[] = {m.pos({cx - 2.0f, cy - 4.0f}), m.pos({cx + 3.0f, cy}), m.pos({cx - 2.0f, cy + 4.0f})};
    if (m.on) std::swap(pts[0], pts[2]);
    p.convex_polygon(pts, t.icon, {});
  }
  p.rect_filled(m.rect({{x0 + 62.0f, y0 + 7.0f}, {x0 + 66.0f, y0 + 17.0f}}), {}, colour_of(layer));
  // The user's name reads in its own direction, whatever the interface's.
  const GalleyPtr name = rtl::plain(f.ui, layer.name, FontId{11.5f, FontFamily::proportional()}, t.text_strong,
                                    ParagraphDirection::first_strong);
  ui::detail::paint_galley(p, name, m.pos({x0 + 72.0f, cy}), m.align(Align2::left_center()), t.text_strong);
  if (active) icons::paint(p, centred(m.pos({x1 - 32.0f, cy}), 13.0f), "tool-pen", t.icon);
  const bool square = selection_square(f, p, r, colour_of(layer), f.memo.selected_layers.contains(layer.id.value),
                                       false, key);
  const ui::detail::SensedItem click =
      ui::detail::sense_rect(r, area_id(f, "row", key), ui::detail::Sense::Click);
  record(f, click, "layer " + std::to_string(layer.id.value), active);

  const json::Value id(layer.id.value);
  if (el.eye) {
    (void)f.app.run("layer.set", object_of({{"id", id}, {"visible", json::Value(!layer.visible)}}));
  } else if (el.lock) {
    (void)f.app.run("layer.set", object_of({{"id", id}, {"locked", json::Value(!layer.locked)}}));
  } else if (tri.clicked) {
    f.ui.memory().insert_temp(open_key(layer.id), !open);
  } else if (square) {
    json::Array ids;
    const auto rows = f.memo.by_layer.find(layer.id.value);
    if (rows != f.memo.by_layer.end()) {
      for (const ItemRow& item : rows->second) ids.push_back(json::Value(item.id.value));
    }
    (void)f.app.run("selection.set", object_of({{"ids", json::Value(std::move(ids))}}));
  } else if (click.clicked) {
    (void)f.app.run("layer.activate", object_of({{"id", id}}));
  }
  if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) f.open_menu = layer.id;
}

void item_row(Frame& f, const qv::Layer& layer, ItemRow& row_item) {
  const Tokens& t = f.colours;
  const RowKey key{"item", row_item.id.value};
  const Item* item = f.memo.spread ? f.doc.spreads[*f.memo.spread]->items[row_item.index].get() : nullptr;
  if (!row_item.label) {
    ItemLabel made = item ? labelled(f.doc, *item, f.memo.language) : ItemLabel{};
    row_item.label = std::move(made.text);
    row_item.own = made.own;
  }
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ui::detail::SensedItem row = ui::detail::allocate({width, kRowHeight}, 0, ui::detail::Sense::Hover);
  const Rect r = row.rect;
  ui::detail::WidgetPainter painter(f.ui);
  Painter& p = *painter;
  if (row.hovered) p.rect_filled(r, {}, t.hover);
  const ui::detail::Flip m = ui::detail::flip(r);
  const EyeLock el = eye_lock(f, p, !row_item.hidden, row_item.locked, !layer.visible, r.min, key, m);
  {
    const Color32 colour = row_item.hidden ? t.text_muted : t.text;
    ClipScope clip(p, m.rect({r.min, {std::max(r.max.x - 26.0f, r.min.x), r.max.y}}));
    const FontId font{11.0f, FontFamily::proportional()};
    // The room left of the selection square, as the clip gives it.
    const float room = std::max(r.max.x - 26.0f - (r.min.x + 74.0f), 0.0f);
    if (row_item.shown_room != room) {
      row_item.shown = fitted_label(f.ui, *row_item.label, font, room);
      row_item.shown_room = room;
    }
    const GalleyPtr label = rtl::plain(f.ui, row_item.shown, font, colour,
                                       row_item.own ? ParagraphDirection::first_strong : ParagraphDirection::interface);
    ui::detail::paint_galley(p, label, m.pos({r.min.x + 74.0f, r.min.y + 12.0f}), m.align(Align2::left_center()), colour);
  }
  const bool square =
      selection_square(f, p, r, colour_of(layer), f.memo.selected.contains(row_item.id.value), true, key);
  const ui::detail::SensedItem click =
      ui::detail::sense_rect(r, area_id(f, "row", key), ui::detail::Sense::Click);
  record(f, click, "item " + std::to_string(row_item.id.value), f.memo.selected.contains(row_item.id.value));

  if (el.eye) {
    (void)f.app.run("object.setFlags",
                    object_of({{"ids", id_list({row_item.id})}, {"hidden", json::Value(!row_item.hidden)}}));
  } else if (el.lock) {
    (void)f.app.run("object.setFlags",
                    object_of({{"ids", id_list({row_item.id})}, {"locked", json::Value(!row_item.locked)}}));
  } else if (square || click.clicked) {
    const Modifiers mods = f.ui.input().modifiers();
    (void)f.app.run("selection.set",
                    object_of({{"ids", id_list({row_item.id})}, {"add", json::Value(mods.shift || mods.command)}}));
  }
}

// The menu of the layer row last clicked with the secondary button, while it is open.
void layer_menu(Frame& f) {
  const ImGuiID menu = ui::detail::child_id(f.panel_id, "layer_menu");
  const Id which = Id::from_name("layers_panel_menu_layer");
  if (f.open_menu) {
    f.ui.memory().insert_temp(which, f.open_menu->value);
    ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  }
  if (!ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  const std::string_view lang = f.app.ui_state.language;
  const LayerId layer{f.ui.memory().get_temp<std::uint64_t>(which).value_or(0)};
  const json::Value id(layer.value);
  const auto entry = [&](std::string_view label, std::string_view command, json::Value args) {
    if (menus::menu_entry(f.ui, i18n::tr(lang, label), label)) {
      (void)f.app.run(command, std::move(args));
      menus::close_menus();
    }
  };
  entry("Delete Layer", "layer.delete", object_of({{"id", id}}));
  entry("Move Selection Here", "object.setLayer", object_of({{"layer", id}}));
  ImGui::Separator();
  if (f.active && *f.active != layer) {
    json::Array ids;
    ids.push_back(json::Value(f.active->value));
    ids.push_back(id);
    entry("Merge into Active Layer", "layer.merge",
          object_of({{"ids", json::Value(std::move(ids))}, {"into", json::Value(f.active->value)}}));
  }
  entry("Hide Others", "layer.others", object_of({{"id", id}, {"hide", json::Value(true)}}));
  entry("Lock Others", "layer.others", object_of({{"id", id}, {"lock", json::Value(true)}}));
  entry("Show All Layers", "layer.others", object_of({{"id", id}, {"show", json::Value(true)}}));
  entry("Unlock All Layers", "layer.others", object_of({{"id", id}, {"unlock", json::Value(true)}}));
  entry("Delete Unused Layers", "layer.deleteUnused", json::Value(json::Object()));
  ImGui::EndPopup();
}

// The layer rows, the last layer first, each followed by its item rows while it is open. Rows out of
// view are only room: a frame walks the layers but lays out and draws only the rows it shows.
void rows(Frame& f) {
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  float room = 0.0f;  // rows passed over since the last one drawn
  const auto take_room = [&] {
    if (room > 0.0f) ImGui::Dummy(ImVec2(width, room));
    room = 0.0f;
  };
  const auto in_view = [&](float top, float height) { return top + height > clip.Min.y && top < clip.Max.y; };
  for (std::size_t k = f.doc.layers.size(); k-- > 0;) {
    const qv::Layer& layer = f.doc.layers[k];
    const bool open = expanded(f.ui, layer, f.active);
    auto found = f.memo.by_layer.find(layer.id.value);
    std::vector<ItemRow>* items = open && found != f.memo.by_layer.end() ? &found->second : nullptr;
    const std::size_t n = items ? items->size() : 0;
    const float top = ImGui::GetCursorScreenPos().y + room;
    if (!in_view(top, kRowHeight * static_cast<float>(n + 1))) {
      room += kRowHeight * static_cast<float>(n + 1);
      continue;
    }
    if (in_view(top, kRowHeight)) {
      take_room();
      layer_row(f, layer, open);
    } else {
      room += kRowHeight;
    }
    if (n == 0) continue;
    const float first_top = top + kRowHeight;
    const auto row_at = [&](float y, bool up) {
      const float rows_above = (y - first_top) / kRowHeight;
      const float at = up ? std::ceil(rows_above) : std::floor(rows_above);
      return static_cast<std::size_t>(std::clamp(at, 0.0f, static_cast<float>(n)));
    };
    const std::size_t from = row_at(clip.Min.y, false);
    const std::size_t to = std::max(from, row_at(clip.Max.y, true));
    room += kRowHeight * static_cast<float>(from);
    for (std::size_t i = from; i < to; ++i) {
      take_room();
      item_row(f, layer, (*items)[i]);
    }
    room += kRowHeight * static_cast<float>(n - to);
  }
  take_room();
}

void footer(Frame& f, std::uint64_t page) {
  const Tokens& t = f.colours;
  const std::string_view lang = f.app.ui_state.language;
  const std::size_t count = f.doc.layers.size();
  std::string text(i18n::tr(lang, count == 1 ? "Page: {page}, 1 Layer" : "Page: {page}, {layers} Layers"));
  if (const std::size_t at = text.find("{page}"); at != std::string::npos) {
    text.replace(at, 6, chrome::page_label(f.app.session(), static_cast<std::size_t>(page)));
  }
  if (const std::size_t at = text.find("{layers}"); at != std::string::npos) {
    text.replace(at, 8, std::to_string(count));
  }
  (void)rtl::label(f.ui, rtl::plain(f.ui, text, FontId{11.0f, FontFamily::proportional()}, t.text_muted));
  const float right = ImGui::GetContentRegionMax().x;
  const float x0 = std::max(ImGui::GetCursorPosX(), right - 44.0f);
  ImGui::SameLine(x0);
  const Response plus = icons::button(f.ui, "plus", false, i18n::tr(lang, "Create New Layer"), 20.0f);
  ImGui::SameLine(x0 + 24.0f);
  const Response trash = icons::button(f.ui, "trash", false, i18n::tr(lang, "Delete Layer"), 20.0f);
  if (plus.clicked) (void)f.app.run("layer.new", json::Value(json::Object()));
  if (trash.clicked && f.active) (void)f.app.run("layer.delete", object_of({{"id", json::Value(f.active->value)}}));
}

// The engine's generic names stay English in files and on the control channel; the panel shows them
// in the interface's language. Each key is written out in its call so the translation check finds it.
std::string_view shown_kind(std::string_view language, std::string_view english) {
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"<ellipse>", i18n::tr(language, "<ellipse>")},     {"<group>", i18n::tr(language, "<group>")},
      {"<image>", i18n::tr(language, "<image>")},         {"<line>", i18n::tr(language, "<line>")},
      {"<path>", i18n::tr(language, "<path>")},           {"<polygon>", i18n::tr(language, "<polygon>")},
      {"<rectangle>", i18n::tr(language, "<rectangle>")}, {"<text frame>", i18n::tr(language, "<text frame>")},
  };
  for (const auto& [key, shown] : kinds) {
    if (key == english) return shown;
  }
  return english;
}

ItemLabel labelled(const Document& doc, const Item& item, std::string_view language) {
  if (!item.name.empty()) return {item.name, true};
  if (const auto* frame = std::get_if<TextFrame>(&item.content.value)) {
    const Story* story = doc.story(frame->story);
    std::string label = story ? excerpt_label(story->text) : std::string();
    if (label.empty()) return {std::string(i18n::tr(language, "<text frame>")), false};
    return {std::move(label), true};
  }
  return {std::string(shown_kind(language, cmd::inspect::kind_label(item))), false};
}

}  // namespace

std::string item_label(const Document& doc, const Item& item, std::string_view language) {
  return labelled(doc, item, language).text;
}

void show(DesignApp& app, Context& ui) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  // Held for the frame: the commands the rows run put another document in the session's place.
  const DocPtr doc = state->document;
  const std::optional<LayerId> active = state->active_layer;
  const std::uint64_t page = canvas::current_page(app).value_or(0);
  Memo memo = take_memo(ui, *state, page, app.ui_state.language);

  Frame f{app, ui, t, ui::detail::window_id("layers"), *doc, active, memo, std::nullopt};
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
  rows(f);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 4.0f));
  footer(f, page);
  ImGui::PopStyleVar();
  layer_menu(f);
  ui.memory().insert_temp(kMemoId, std::move(memo));
}

}  // namespace qv::ui::panels::layers
