// The Pages panel, its drags and drops, and the page size popup, on the toolkit's item calls
// (imgui_internal.h) for the rows, the thumbnails' areas, the drag payload and the popups.
#include "ui/panels/pages/pages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "tools/canvas_layout.hpp"
#include "ui/app.hpp"
#include "ui/control/handle.hpp"
#include "ui/canvas/view.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/icons.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/detail/swatch_row.hpp"
#include "ui/panels/pages/thumbnails.hpp"
#include "ui/panels/properties/properties.hpp"
#include "kit/rtl.hpp"

namespace qv::ui::panels::pages {

namespace {

// `kOutline` edges the thumbnails. `kCurrentTint` colours the current page's image, and
// `kCurrentLabel` both fills the box behind its label and outlines the thumbnail under a drag.
constexpr Color32 kOutline = Color32::from_rgb(0x4a, 0x4a, 0x4a);
constexpr Color32 kCurrentTint = Color32::from_rgb(0x88, 0xc7, 0xfb);
constexpr Color32 kCurrentLabel = Color32::from_rgb(0x2f, 0x73, 0xe0);

// The commands take their pages as an array, even for one page.
json::Value page_list(std::uint64_t page) {
  json::Array a;
  a.push_back(json::Value(page));
  return json::Value(std::move(a));
}

// The user's label of a parent spread: prefix, "-", name; empty without a header.
std::string parent_label(const Spread& s) { return s.parent ? s.parent->prefix + "-" + s.parent->name : std::string(); }

// Call it straight after the row or thumbnail that is dragged: `BeginDragDropSource` works on the
// last item submitted. ImGui's own preview is switched off, and `drag_ghost` draws the label
// beside the pointer instead.
void start_drag(Context& ui, const PageDrag& drag, std::string_view label, const Tokens& t) {
  if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip | ImGuiDragDropFlags_SourceNoDisableHover)) {
    // The bytes are taken in the drag's first frame only (the payload names the document the drag
    // began in, even when another is shown before the drop); every frame keeps the payload alive.
    const std::string bytes = drag.encode();
    ImGui::SetDragDropPayload(kPayloadType, bytes.data(), bytes.size(), ImGuiCond_Once);
    drag_ghost(ui, label, t);
    ImGui::EndDragDropSource();
  }
}

// The payload when a pointer button came up over `rect` in this frame, taken out of the store (any
// kind is taken; only a PageDrag is given back).
std::optional<std::optional<PageDrag>> take_drop(const Rect& rect) {
  // Without a payload no drag is under way, so a plain click's release ends here.
  const ImGuiPayload* payload = ImGui::GetDragDropPayload();
  if (payload == nullptr) return std::nullopt;
  const ImGuiIO& io = ImGui::GetIO();
  const bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
                        ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
  // The position is checked for validity first, as ImGui marks an absent pointer with a position
  // far outside the screen.
  if (!released || !ImGui::IsMousePosValid(&io.MousePos) || !rect.contains({io.MousePos.x, io.MousePos.y})) {
    return std::nullopt;
  }
  std::optional<PageDrag> drag;
  if (payload->IsDataType(kPayloadType) && payload->Data != nullptr && payload->DataSize > 0) {
    // The payload is bytes with a length, not a terminated string, hence the explicit size.
    drag = PageDrag::decode(std::string_view(static_cast<const char*>(payload->Data), static_cast<std::size_t>(payload->DataSize)));
  }
  // Clearing comes after decoding, since it releases the bytes `payload->Data` points to. It also
  // keeps a later `take_drop` in the same frame from taking the drop again.
  ImGui::ClearDragDrop();
  // Wrapped in the outer optional, so even an empty `drag` comes back as a taken drop. Callers
  // therefore test twice: the outer value says that a drop happened here, the inner one that it
  // was a readable `PageDrag`.
  return drag;
}

// Drops the views kept in `app.panes`; `run_parents_edit` calls it whenever it switches between
// the document's pages and its parents.
void forget_views(DesignApp& app) {
  app.panes.views.clear();
}

// Turns parent editing on (a double click on a parent's row) or off (a click on a page's
// thumbnail). The views are cleared whether or not the command succeeds.
void run_parents_edit(DesignApp& app, bool on) {
  json::Object args;
  args.insert_or_assign("on", json::Value(on));
  (void)app.run("layout.parents.edit", json::Value(std::move(args)));
  forget_views(app);
}

// The canvas scrolls so that the page is centred; the zoom stays.
void centre_page(DesignApp& app, std::size_t page) {
  const DocState* d = app.session().active_doc();
  // The canvas rectangle is needed to know where the middle is; until there is one, the click
  // leaves the view alone.
  if (d == nullptr || !app.panes.canvas_rect) return;
  const tools::CanvasLayout layout = tools::CanvasLayout::make(*d->document, false);
  const std::optional<qv::Rect> r = layout.page_rect(*d->document, page);
  if (!r) return;
  View* v = app.view_mut();
  // Written as `!(zoom > 0)` so that a NaN is refused along with zero and negative values, before
  // the divisions below.
  if (v == nullptr || !(v->zoom > 0) || !std::isfinite(v->zoom)) return;
  const qv::Point c = r->center();
  // `origin` is the layout point at the canvas's top left corner, and dividing by the zoom turns
  // half the canvas into layout units. With the page's centre at 300, a canvas 800 wide and a zoom
  // of 2, x is 300 - 400 / 2 = 100.
  const double x = c.x - app.panes.canvas_rect->width() / 2.0 / v->zoom;
  const double y = c.y - app.panes.canvas_rect->height() / 2.0 / v->zoom;
  if (std::isfinite(x) && std::isfinite(y)) v->origin = {x, y};
}

// The list of page sizes under the footer's button, for the page at index `c`. It is called every
// frame with the button's response, and returns early while the popup is closed. The caller holds
// the document, so `page` and `doc` stay valid after a row's command has run.
void page_size_popup(CommandContext app, Context& ui, const Response& button, const Document& doc, std::uint64_t c) {
  const std::optional<ImGuiID> popup = ui::detail::button_popup(button, "page_size");
  if (!popup) return;
  ImGui::SetNextWindowPos(ui::detail::im(Pos2{button.rect.min.x, button.rect.max.y}));
  // A false return must not be matched by `EndPopup`; every path past this point reaches the one
  // at the end.
  if (!ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  // Empty when the document has no page `c`; the popup is then drawn without rows but still closed
  // properly.
  const std::optional<std::size_t> k = spread_of(doc, c);
  if (k) {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < *k; ++i) first += doc.spreads[i]->pages.size();
    // `first` counts the pages of the earlier spreads, which turns the document index into one
    // within the spread. With spreads of 1, 2 and 2 pages, page 4 is in spread 2, `first` is 3 and
    // the index is 1.
    const Page& page = doc.spreads[*k]->pages[static_cast<std::size_t>(c - first)];
    const double w = page.width, h = page.height;
    const std::string_view current = properties::preset_name(w, h);
    const std::string_view lang = app.ui_state.language;
    for (const SizeName& row : size_names()) {
      // A new size keeps the page's orientation: a page of 800 by 600 given a row of 500 by 700
      // becomes 700 by 500. A square page counts as portrait.
      const bool landscape = w > h;
      const std::string label(i18n::tr(lang, row.name));
      // ImGui shows only what precedes "##" but hashes the whole label, so two sizes whose names
      // translate alike still have ids of their own.
      if (ImGui::Selectable((label + "##" + std::string(row.name)).c_str(), row.name == current)) {
        json::Object args;
        args.insert_or_assign("pages", page_list(c + 1));
        args.insert_or_assign("width", json::Value(landscape ? row.long_side : row.short_side));
        args.insert_or_assign("height", json::Value(landscape ? row.short_side : row.long_side));
        (void)app.run("layout.pageSize", json::Value(std::move(args)));
        ImGui::CloseCurrentPopup();
      }
      if (ui.widget_recording()) {
        // Records the rectangle and id of the last item, the row just drawn, under its
        // untranslated name.
        ui.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, std::string(row.name),
                          Rect{ui::detail::from_im(ImGui::GetItemRectMin()), ui::detail::from_im(ImGui::GetItemRectMax())},
                          WidgetState{true, ImGui::IsItemHovered(), false, row.name == current, false}});
      }
    }
    ImGui::Separator();
    if (menus::menu_entry(ui, i18n::tr(lang, "Custom Page Size\u2026"), "custom")) {
      json::Object fields;
      fields.insert_or_assign("pages", page_list(c + 1));
      fields.insert_or_assign("width", json::Value(w));
      fields.insert_or_assign("height", json::Value(h));
      // The form starts from the page's present width and height, not from a preset.
      app.ui_state.dialog = Dialog::new_("cmd:layout.pageSize", json::Value(std::move(fields)));
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

}  // namespace

// Writes the drag as plain bytes, which ImGui can copy: eight for the document's uid, one for the
// kind, then the content. 'p' is followed by a page index in eight bytes, 'P' by a parent's prefix
// up to the end, and 'n', for [None], by nothing. `decode` must be changed together with it.
std::string PageDrag::encode() const {
  std::string out;
  const auto put64 = [&](std::uint64_t v) {
    // Low byte first by shifting, so the layout does not depend on the machine: 258 becomes 2, 1
    // and six zero bytes.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put64(doc_uid);
  if (const auto* p = std::get_if<PagePayload>(&what)) {
    out.push_back('p');
    put64(p->page);
  } else {
    const auto& parent = std::get<ParentPayload>(what);
    // An absent prefix and an empty one are different drags: the first is [None], the second a
    // parent spread without a header.
    out.push_back(parent.prefix ? 'P' : 'n');
    if (parent.prefix) out += *parent.prefix;
  }
  return out;
}

// Reads back what `encode` wrote. Anything of the wrong length or of an unknown kind gives an
// empty result rather than a partly filled drag.
std::optional<PageDrag> PageDrag::decode(std::string_view bytes) {
  const auto get64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    // Each byte goes through `unsigned char` before it is widened; where `char` is signed, a byte
    // of 0x80 or more would otherwise fill the upper bits with ones.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
  };
  // Nine bytes are the uid and the kind, the least a drag can have; this also keeps `get64(0)` and
  // `bytes[8]` within the string.
  if (bytes.size() < 9) return std::nullopt;
  PageDrag d;
  d.doc_uid = get64(0);
  switch (bytes[8]) {
    case 'p':
      // 8 bytes of uid, 1 of kind and 8 of page index make exactly 17.
      if (bytes.size() != 17) return std::nullopt;
      d.what = PagePayload{get64(9)};
      return d;
    case 'P':
      // All the remaining bytes are the prefix, so nine bytes in total give a prefix that is
      // present but empty.
      d.what = ParentPayload{std::string(bytes.substr(9))};
      return d;
    case 'n':
      if (bytes.size() != 9) return std::nullopt;
      d.what = ParentPayload{};
      return d;
    default:
      return std::nullopt;
  }
}

// `page` counts from 0. Absolute numbering shows page 0 as "1"; otherwise the document supplies
// the name.
std::string page_label(const Document& doc, std::uint64_t page, bool absolute) {
  if (absolute) return std::to_string(page + 1);
  return doc.page_name(static_cast<std::size_t>(page));
}

// Adds up the pages until the total passes `page`. With spreads of 1, 2 and 2 pages the totals are
// 1, 3 and 5, so page 2 is in spread 1 and page 5 in none. A spread without pages never matches.
std::optional<std::size_t> spread_of(const Document& doc, std::uint64_t page) {
  std::uint64_t first = 0;
  for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
    first += doc.spreads[k]->pages.size();
    if (page < first) return k;
  }
  return std::nullopt;
}

// Decides what a drop on the thumbnail of page `target` does: a parent is applied to that page,
// and a page is moved there or, with Alt, has its spread duplicated there. Both indices count from
// 0 over the whole document.
void drop_on_page(CommandContext app, const Document& doc, std::uint64_t doc_uid, const PageDrag& drag,
                  std::uint64_t target, bool alt) {
  // Page indices and prefixes mean something only in the document the drag began in, so a drop
  // after switching to another does nothing.
  if (drag.doc_uid != doc_uid) return;
  if (const auto* parent = std::get_if<PageDrag::ParentPayload>(&drag.what)) {
    json::Object args;
    args.insert_or_assign("pages", page_list(target));
    // The [None] row carries no prefix, and becomes a null parent.
    args.insert_or_assign("parent", parent->prefix ? json::Value(*parent->prefix) : json::Value());
    (void)app.run("layout.pages.applyParent", json::Value(std::move(args)));
    return;
  }
  const std::uint64_t p = std::get<PageDrag::PagePayload>(drag.what).page;
  const std::optional<std::size_t> j = spread_of(doc, p);
  // The command duplicates whole spreads, so Alt counts only when the dragged page is alone in its
  // spread; in a spread of two the drop goes on to the move below.
  if (alt && j && doc.spreads[*j]->pages.size() == 1) {
    json::Object args;
    args.insert_or_assign("spread", json::Value(std::uint64_t{*j}));
    args.insert_or_assign("to", json::Value(target));
    (void)app.run("layout.pages.duplicateSpread", json::Value(std::move(args)));
    return;
  }
  // Checked after the Alt case, so dropping a page on itself moves nothing, while with Alt it
  // still duplicates a one-page spread.
  if (p == target) return;
  json::Object args;
  args.insert_or_assign("from", json::Value(p));
  args.insert_or_assign("to", json::Value(target));
  (void)app.run("layout.pages.move", json::Value(std::move(args)));
}

// A page dropped on the footer's plus button duplicates the whole spread holding it at the end of
// the document. Parents dropped there, and drags from another document, are ignored.
void drop_on_new_page(CommandContext app, const Document& doc, std::uint64_t doc_uid, const PageDrag& drag) {
  if (drag.doc_uid != doc_uid) return;
  const auto* page = std::get_if<PageDrag::PagePayload>(&drag.what);
  if (page == nullptr) return;
  const std::optional<std::size_t> i = spread_of(doc, page->page);
  // The document may have lost the page since the drag began.
  if (!i) return;
  json::Object args;
  args.insert_or_assign("spread", json::Value(std::uint64_t{*i}));
  args.insert_or_assign("atEnd", json::Value(true));
  (void)app.run("layout.pages.duplicateSpread", json::Value(std::move(args)));
}

// The label that follows the pointer during a drag, painted on the foreground layer above the
// panels. It adds no item, so it neither moves the layout nor gets in the way of the drop.
void drag_ghost(Context& ui, std::string_view label, const Tokens& colours) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  const Pos2 at{io.MousePos.x, io.MousePos.y};
  DrawListPainter p = ui.painter(Layer::Foreground);
  ClipScope clip(p, ui.screen_rect());
  // Page and parent names are the user's: they read in their own direction, whatever the interface's.
  const GalleyPtr text = rtl::plain(ui, detail::shown_name(label), FontId{11.0f, FontFamily::proportional()},
                                    colours.text_strong, ParagraphDirection::first_strong);
  // An absent or empty text counts as no size, which leaves a bare box of 10 by 6.
  const Vec2 size = text && !text->rows.empty() ? text->size() : Vec2{};
  // Set off from the pointer, with 5 of padding at the sides and 3 above and below: a text of 40
  // by 12 gets a box of 50 by 18.
  const Rect box = Rect::from_min_size({at.x + 10.0f, at.y + 8.0f}, {size.x + 10.0f, size.y + 6.0f});
  p.rect(box, Rounding::same(2.0f), colours.faint, Stroke{1.0f, colours.control_border}, StrokeKind::Inside);
  ui::detail::paint_galley(p, text, {box.min.x + 5.0f, box.min.y + 3.0f}, Align2::left_top(), colours.text_strong);
}

// The height of the document's tallest page (at least its default page height), scanned once per
// document revision: a frame in which nothing changed costs nothing that grows with the pages.
struct TallestPage {
  // `uid` and `revision` together are the key: another document, or a new revision of the same
  // one, makes `height` stale.
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  // Tells a freshly made entry from a measured one, whose uid and revision may both be 0.
  bool known = false;
  double height = 0;
};

// Returns the stored height while uid and revision match, and otherwise scans every page. There is
// one entry, so switching between documents scans again.
double tallest_page(Context& ui, std::uint64_t uid, std::uint64_t revision, const Document& doc) {
  TallestPage& memo = ui.memory().get_temp_mut_or_default<TallestPage>(Id::from_name("pages_tallest_page"));
  if (!memo.known || memo.uid != uid || memo.revision != revision) {
    // Starting from the default page height gives a document without pages a usable value too.
    double tallest = doc.settings.page_height;
    for (const auto& s : doc.spreads) {
      for (const Page& p : s->pages) {
        // A height that is infinite or NaN is passed over, as it would spoil the scale of every
        // thumbnail.
        if (std::isfinite(p.height)) tallest = std::max(tallest, p.height);
      }
    }
    memo = TallestPage{uid, revision, true, tallest};
  }
  return memo.height;
}

// Draws the panel from top to bottom: the parents' rows, the spreads with their thumbnails, and
// the footer. The current page and the drag state are read before the thumbnails and kept for the
// rest of the frame. A drop on a page is only noted while the thumbnails are drawn, and runs as
// the last step.
void show(DesignApp& app, Context& ui, std::string_view panel_id) {
  Session& session = app.session();
  {
    // Entries of documents closed since the last frame go, whatever document is active now (the
    // cache looks at its entries only when the open documents changed).
    std::vector<std::uint64_t> open;
    open.reserve(session.docs.size());
    for (const DocState& d : session.docs) open.push_back(d.uid);
    thumbnails(ui).retain(open);
  }
  const DocState* state = session.active_doc();
  if (state == nullptr) return;
  ui.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const DocPtr doc = state->document;  // alive for the frame whatever the commands below install
  const std::uint64_t uid = state->uid;
  const std::uint64_t revision = state->revision;
  const bool editing_parents = state->show_parents;
  const bool absolute = session.prefs.absolute_page_numbers;
  // Held for the frame: a command run below may install another cache.
  const std::shared_ptr<compose::cache::Cache> composition_cache = session.cache;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const ImGuiID panel = ui::detail::window_id(panel_id);
  // Seeds the ids of the rows and thumbnails with the document's uid, so equal positions in two
  // documents have different ids.
  const ImGuiID page_ids = ImHashData(&uid, sizeof uid, panel);
  const ImGuiStyle& style = ImGui::GetStyle();
  // Rows follow each other without a gap, their heights already holding the space they need.
  // Popped before the footer, which pushes a spacing of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));

  // ---- Parent section ----
  const double icon_w = 24.0 * doc->settings.page_width / std::max(doc->settings.page_height, 1.0);
  // Row 0 is [None] and row r is `parents[r - 1]`, hence the `<=`.
  for (std::size_t r = 0; r <= doc->parents.size(); ++r) {
    const Spread* parent = r == 0 ? nullptr : doc->parents[r - 1].get();
    const std::string label = parent ? parent_label(*parent) : std::string(i18n::tr(lang, "[None]"));
    // Empty for [None] alone. A parent without a header gets an empty string, so its row can still
    // be opened for editing and highlighted.
    const std::optional<std::string> prefix =
        parent ? std::optional<std::string>(parent->parent ? parent->parent->prefix : std::string()) : std::nullopt;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ui::detail::SensedItem row =
        ui::detail::allocate({width, 29.0f}, ui::detail::child_id(ui::detail::child_id(page_ids, "parent"), static_cast<int>(r)),
                             ui::detail::Sense::Click);
    if (ui.widget_recording()) {
      ui.record_widget({Id{row.id}, WidgetRole::Button, "parent " + std::string(detail::shown_name(label)), row.rect,
                        WidgetState{row.enabled, row.hovered, row.held, editing_parents && prefix, false}});
    }
    if (row.visible) {
      ui::detail::WidgetPainter p(ui);
      const Rect rr = row.rect;
      if (editing_parents && prefix) {
        p->rect_filled(rr, {}, t.row_selected);
      } else if (row.hovered) {
        p->rect_filled(rr, {}, t.hover);
      }
      // At least one icon, for [None] and for a parent spread that has no pages.
      const std::size_t icons = std::max<std::size_t>(parent ? parent->pages.size() : 1, 1);
      // The icons are 24 high and as wide as the default page's proportions ask: a page of 600 by
      // 800 gives 18. The cap of 200 and the fallback of 18 keep extreme page sizes from breaking
      // the row.
      const float w = std::isfinite(icon_w) ? static_cast<float>(std::min(icon_w, 200.0)) : 18.0f;
      const float cy = rr.center().y;
      // Laid out from the left; mirrored rows put the name at the right and the icons at the left.
      const ui::detail::Flip m = ui::detail::flip(rr);
      // Many pages would reach past the row's left edge: the icons stay inside the row.
      float x = rr.max.x - 10.0f - w * static_cast<float>(icons);
      {
        ClipScope clip(*p, rr);
        for (std::size_t i = 0; i < icons && x < rr.max.x; ++i, x += w) {
          // Icons lying wholly left of the row are skipped, while the loop's step still moves `x`
          // on to those that show.
          if (x + w < rr.min.x) continue;
          const Rect icon = m.rect({{x, cy - 12.0f}, {x + w, cy + 12.0f}});
          p->rect(icon, {}, Color32::white(), Stroke{0.5f, t.divider}, StrokeKind::Middle);
        }
        const GalleyPtr text = rtl::plain(ui, detail::shown_name(label), FontId{11.5f, FontFamily::proportional()},
                                          t.text_strong, ParagraphDirection::first_strong);
        ui::detail::paint_galley(*p, text, m.pos({rr.min.x + 3.0f, cy}), m.align(Align2::left_center()), t.text_strong);
      }
    }
    // Comes while the row is still the last item, as `start_drag` needs. [None] can be dragged
    // too, to take a parent off a page.
    if (row.visible) start_drag(ui, PageDrag{uid, PageDrag::ParentPayload{prefix}}, label, t);
    // [None] has no prefix and nothing to edit, so a double click on it does nothing.
    if (prefix && row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) run_parents_edit(app, true);
  }

  // ---- Separator ----
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  {
    const ImVec2 cur = ImGui::GetCursorScreenPos();
    const float left = window->WorkRect.Min.x - 10.0f, right = window->WorkRect.Max.x + 10.0f;
    // Rounds to the nearest 1/32, so 10.02 becomes 10.03125.
    const auto snap = [](float v) { return std::round(v * 32.0f) / 32.0f; };
    ui::detail::WidgetPainter p(ui);
    p->rect_filled(Rect{{snap(left), snap(cur.y)}, {snap(right), snap(cur.y + 1.5f)}}, {}, t.border);
  }
  ImGui::Dummy(ImVec2(0.0f, 12.0f));

  // ---- Document section ----
  const std::uint64_t total = qv::page_count(*doc);
  // Falls back to page 0, which an empty document does not have; `current_spread` then stays
  // empty.
  const std::uint64_t c = canvas::current_page(app).value_or(0);
  const std::optional<std::size_t> current_spread = c < total ? spread_of(*doc, c) : std::nullopt;
  const float panel_w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Read once, before a thumbnail can take the drop and clear the payload. The release that ends a
  // drag is thereby still seen as part of it, and not as a click on the page under the pointer.
  const bool dragging = ImGui::GetDragDropPayload() != nullptr;
  const double tallest = tallest_page(ui, uid, revision, *doc);
  // The default page is drawn 37 high unless the tallest page would then exceed 66.6. With a
  // default of 800 and a tallest of 1000, 37 / 800 = 0.04625 is used; a tallest of 2000 lowers it
  // to 66.6 / 2000 = 0.0333.
  const double scale = std::min(37.0 / std::max(doc->settings.page_height, 1.0), 66.6 / std::max(tallest, 1.0));
  const ImRect clip_rect = window->ClipRect;
  // The drop and the page it landed on. The first thumbnail to take one wins, and the command
  // waits until the panel is drawn.
  std::optional<std::pair<PageDrag, std::uint64_t>> noted;
  // The document index of the spread's first page. It grows for rows out of view as well, or the
  // pages after them would get wrong numbers.
  std::uint64_t first = 0;
  for (std::size_t k = 0; k < doc->spreads.size(); ++k) {
    const Spread& spread = *doc->spreads[k];
    double highest = 0;
    double min_x = 0, max_x = 0;
    std::optional<double> right_x;
    bool all_left = !spread.pages.empty();
    for (std::size_t i = 0; i < spread.pages.size(); ++i) {
      const Page& p = spread.pages[i];
      if (std::isfinite(p.height)) highest = std::max(highest, p.height);
      if (i == 0 || p.x < min_x) min_x = p.x;
      if (i == 0 || p.x + p.width > max_x) max_x = p.x + p.width;
      // The left edge of the first right-hand page is where the spread folds.
      if (!right_x && p.side == PageSide::right) right_x = p.x;
      if (p.side != PageSide::left) all_left = false;
    }
    // The x that is placed on the panel's middle line. With a left page from 0 to 600 and a right
    // page at 600 the spine is 600, so the two meet in the middle. A spread of left pages alone
    // ends at the line, and one without a right page that is not all left is centred on it.
    const double spine = spread.pages.empty() ? 0.0 : right_x ? *right_x : all_left ? max_x : (min_x + max_x) / 2.0;
    // 8 above for the marker, the highest thumbnail (at least 9.25) and 22 below for the label: a
    // thumbnail of 37 makes a row of 67.
    const float row_h = static_cast<float>(std::max(highest * scale, 9.25) + 8.0 + 22.0);
    // The row only takes its room: the thumbnails over it are the items that sense the pointer.
    const ImVec2 at = window->DC.CursorPos;
    const ImRect bb(at, ImVec2(at.x + panel_w, at.y + row_h));
    ImGui::ItemSize(bb.GetSize());
    // `ItemSize` has taken the room even when this says the row is clipped, so the scroll length
    // does not depend on what is in view. Id 0 makes it an item that cannot be pressed.
    const bool row_visible = ImGui::ItemAdd(bb, 0);
    struct {
      Rect rect;
    } row{Rect{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)}};
    const float top = row.rect.min.y + 8.0f;
    const float mid = row.rect.min.x + panel_w / 2.0f;
    // A small triangle pointing down at the current spread, left out while parents are edited, as
    // no page is then current.
    if (row_visible && current_spread == k && !editing_parents) {
      ui::detail::WidgetPainter p(ui);
      const std::array<Pos2, 3> marker{Pos2{mid - 5.0f, row.rect.min.y + 0.5f}, Pos2{mid + 5.0f, row.rect.min.y + 0.5f},
                                       Pos2{mid, row.rect.min.y + 6.5f}};
      p->convex_polygon(marker, t.icon, {});
    }
    for (std::size_t i = 0; i < spread.pages.size(); ++i) {
      // The page's index in the whole document, which the drags, the menu and the commands use.
      const std::uint64_t g = first + i;
      const Page& page = spread.pages[i];
      // Placed by its distance from the spine: a page whose x equals the spine starts exactly at
      // `mid`. Sizes are kept from going below zero.
      const Rect thumb = Rect::from_min_size(
          {mid + static_cast<float>((page.x - spine) * scale), top},
          {static_cast<float>(std::max(page.width * scale, 0.0)), static_cast<float>(std::max(page.height * scale, 0.0))});
      // Pages out of view, or with a position that is not finite, get no item, no image and no
      // menu. `g` comes from the loop index, so the pages after them keep their numbers.
      if (!row_visible || !std::isfinite(thumb.min.x) || !std::isfinite(thumb.max.x)) continue;
      // The pointer is sensed only on the part inside the panel's clip rectangle; a thumbnail half
      // scrolled away must not react over what covers it. Painting still uses the whole `thumb`.
      const Rect clipped{{std::max(thumb.min.x, clip_rect.Min.x), std::max(thumb.min.y, clip_rect.Min.y)},
                         {std::min(thumb.max.x, clip_rect.Max.x), std::min(thumb.max.y, clip_rect.Max.y)}};
      // Under the document's uid: a press held over a switch of documents holds no thumbnail of the other.
      const ImGuiID id = ui::detail::child_id(ui::detail::child_id(page_ids, "page"),
                                              static_cast<int>(std::min<std::uint64_t>(g, INT32_MAX)));
      const ui::detail::SensedItem area = ui::detail::sense_rect(clipped, id, ui::detail::Sense::Click);
      const bool is_current = g == c && !editing_parents;
      const std::string label = page_label(*doc, g, absolute);
      if (ui.widget_recording()) {
        ui.record_widget({Id{area.id}, WidgetRole::Button, "page " + label, thumb,
                          WidgetState{area.enabled, area.hovered, area.held, is_current, false}});
      }
      ui::detail::WidgetPainter p(ui);
      const Color32 tint = is_current ? kCurrentTint : Color32::white();
      // An image is asked for only when the thumbnail can be seen, so the cost follows the view
      // and not the document's length.
      const std::optional<Thumb> image =
          area.visible ? thumbnails(ui).get(ui, uid, revision, doc, composition_cache, g) : std::nullopt;
      if (image && image->texture) {
        p->image(image->texture, thumb, Rect{{0, 0}, {1, 1}}, tint);
      } else {
        // Until there is an image the page is a plain sheet, tinted like the image would be.
        p->rect_filled(thumb, {}, tint);
      }
      p->rect_stroke(thumb, {}, Stroke{0.5f, kOutline});
      if (page.parent) {
        for (const auto& ps : doc->parents) {
          // The page refers to its parent by id; an id that matches no parent spread leaves the
          // page without a badge.
          if (ps->id != *page.parent) continue;
          const std::string badge = ps->parent ? ps->parent->prefix : std::string();
          const GalleyPtr text = rtl::plain(ui, detail::shown_name(badge), theme::semibold(9.5f), Color32::black(),
                                            ParagraphDirection::first_strong);
          const float tw = text && !text->rows.empty() ? text->size().x : 0.0f;
          // The badge sits in the top left corner of a left page and in the top right corner of
          // any other.
          const float bx = page.side == PageSide::left ? thumb.min.x : thumb.max.x - (tw + 2.0f);
          const Rect b{{bx, top}, {bx + tw + 2.0f, top + 10.0f}};
          // A long prefix is cut off at the thumbnail's edge rather than running over its
          // neighbour.
          ClipScope clip(*p, thumb);
          p->rect_filled(b, {}, Color32::white());
          ui::detail::paint_galley(*p, text, {b.min.x + 1.0f, top - 0.5f}, Align2::left_top(), Color32::black());
          break;
        }
      }
      {
        const GalleyPtr text = rtl::plain(ui, detail::shown_name(label), theme::semibold(11.0f), Color32::white(),
                                          ParagraphDirection::first_strong);
        const float tw = text && !text->rows.empty() ? text->size().x : 0.0f;
        const Pos2 centre{thumb.center().x, thumb.max.y + 11.0f};
        if (is_current) {
          // Narrow labels share a least width: a text 5 wide gets a box of 14, and one 20 wide a
          // box of 27.
          const float w = std::max(tw, 7.0f) + 7.0f;
          p->rect_filled(Rect{{centre.x - w / 2.0f, centre.y - 6.25f}, {centre.x + w / 2.0f, centre.y + 6.25f}}, {},
                         kCurrentLabel);
        }
        ui::detail::paint_galley(*p, text, centre, Align2::center_center(), Color32::white());
      }
      // Drags and drops.
      if (area.visible) start_drag(ui, PageDrag{uid, PageDrag::PagePayload{g}}, label, t);
      const ImGuiIO& io = ImGui::GetIO();
      // Worked out from the pointer's position and not from `area.hovered`, so it does not depend
      // on which item holds the press during a drag.
      const bool pointer_over = ImGui::IsMousePosValid(&io.MousePos) && clipped.contains({io.MousePos.x, io.MousePos.y});
      if (dragging && pointer_over) {
        p->rect_stroke(thumb.expand(1.5f), {}, Stroke{2.0f, kCurrentLabel});
      }
      if (!noted && pointer_over) {
        if (auto taken = take_drop(clipped)) {
          // A payload of another kind is used up without being noted, so it has no effect on the
          // page.
          if (*taken) noted.emplace(**taken, g);
        }
      }
      // A click (the release of a drag on its own source is none).
      if (area.clicked && !dragging) {
        // Parent editing ends before the page is centred, since the switch clears the stored views
        // and could wipe a scroll set earlier.
        if (editing_parents) run_parents_edit(app, false);
        centre_page(app, static_cast<std::size_t>(g));
      }
      // Derived from the thumbnail's id, so each page has a menu of its own.
      const ImGuiID menu = ui::detail::child_id(id, "page_menu");
      if (area.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
      if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings)) {
        // `page_menu` may run commands at once; `doc` keeps the spreads of this loop alive when
        // one installs a new document.
        page_menu(app, ui, *doc, static_cast<std::size_t>(g), k);
        ImGui::EndPopup();
      }
    }
    first += spread.pages.size();
  }

  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));

  // ---- Footer ----
  {
    // One template per pairing of singular and plural, so that each language words the whole
    // sentence as its grammar wants ("1 Page in 1 Spread", never "1 Pages in 1 Spreads").
    static constexpr std::string_view kCounts[] = {
        "{pages} Page in {spreads} Spread",
        "{pages} Page in {spreads} Spreads",
        "{pages} Pages in {spreads} Spread",
        "{pages} Pages in {spreads} Spreads",
    };
    // The first choice adds 0 for one page and 2 otherwise, the second 0 for one spread and 1
    // otherwise. 5 pages in 3 spreads take entry 3, and 2 pages in 1 spread entry 2.
    std::string count(i18n::tr(lang, kCounts[(total == 1 ? 0 : 2) + (doc->spreads.size() == 1 ? 0 : 1)]));
    // 7 and 9 are the lengths of "{pages}" and "{spreads}". Each is searched for by itself, so a
    // translation may put them in either order or leave one out.
    if (const std::size_t at = count.find("{pages}"); at != std::string::npos) count.replace(at, 7, std::to_string(total));
    if (const std::size_t at = count.find("{spreads}"); at != std::string::npos) {
      count.replace(at, 9, std::to_string(doc->spreads.size()));
    }
    const GalleyPtr g = rtl::plain(ui, count, FontId{11.0f, FontFamily::proportional()}, t.text_muted);
    (void)rtl::label(ui, g);
  }
  const float right = ImGui::GetContentRegionMax().x;
  // Three buttons of 20, set 24 apart, need 24 + 24 + 20 = 68 at the right edge. In a panel
  // narrower than that they start at the cursor instead of further left.
  const float x0 = std::max(ImGui::GetCursorPosX(), right - 68.0f);
  ImGui::SameLine(x0);
  const Response size_button = icons::button(ui, "panel-pages", false, i18n::tr(lang, "Edit page size"), 20.0f);
  ImGui::SameLine(x0 + 24.0f);
  const Response plus = icons::button(ui, "plus", dragging, i18n::tr(lang, "Create new page"), 20.0f);
  bool plus_took = false;
  // Asked after the thumbnails, which would already have cleared a payload dropped on them.
  if (auto taken = take_drop(plus.rect)) {
    plus_took = true;
    if (*taken) drop_on_new_page(app, *doc, uid, **taken);
  }
  ImGui::SameLine(x0 + 48.0f);
  const Response trash = icons::button(ui, "trash", false, i18n::tr(lang, "Delete selected pages"), 20.0f);
  ImGui::PopStyleVar();
  // A drop taken by the button must not also insert a page, should the same release count as a
  // click.
  if (plus.clicked && !plus_took) {
    json::Object args;
    args.insert_or_assign("after", json::Value(c));
    args.insert_or_assign("count", json::Value(1));
    (void)app.run("layout.pages.insert", json::Value(std::move(args)));
  }
  if (trash.clicked) {
    json::Object args;
    args.insert_or_assign("pages", page_list(c));
    (void)app.run("layout.pages.delete", json::Value(std::move(args)));
  }
  // Comes after the spacing has been popped, so the popup is laid out with the ordinary one.
  page_size_popup(app, ui, size_button, *doc, c);

  // ---- The frame's drop ----
  if (noted) drop_on_page(app, *doc, uid, noted->first, noted->second, ui.input().modifiers().alt);
}

}  // namespace qv::ui::panels::pages
