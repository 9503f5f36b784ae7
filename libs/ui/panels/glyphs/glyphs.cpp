// The Glyphs panel's face boxes, search field, recent row, grid and footer, on the toolkit's item
// calls (imgui_internal.h).
#include "ui/panels/glyphs/glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/widgets.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/panels/font_menu.hpp"
#include "ui/panels/glyphs/grid.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::glyphs {

namespace {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Glyphs: ";
// These two stand in when the text at the cursor names no family or style; the style also serves a
// family that lists no styles.
constexpr std::string_view kDefaultFamily = "Source Serif 4";
constexpr std::string_view kDefaultStyle = "Regular";
constexpr float kFamilyWidth = 140.0f;
constexpr float kStyleWidth = 80.0f;
constexpr float kRecentButton = 22.0f;
constexpr float kRecentButtonHeight = 20.0f;  // widgets::outline_button's

FontId small_font() { return FontId{10.5f, FontFamily::proportional()}; }

// A code point in upper-case hexadecimal, at least four digits, written into the end of `buf`.
constexpr std::size_t kHexBuffer = 8;
// Digits go in from the end backwards until the value is used up and at least four are written:
// 0x41 gives "0041", 0x1F600 gives "1F600". Eight places hold any 32-bit value. The result points
// into `buf`, so it must not outlive it.
std::string_view hex_code(char32_t c, char (&buf)[kHexBuffer]) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t at = kHexBuffer;
  for (std::uint32_t v = c; v != 0 || at > kHexBuffer - 4; v >>= 4) buf[--at] = kDigits[v & 0xF];
  return {buf + at, kHexBuffer - at};
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The listed characters of the face browsed last, and what its last query found. A face's id is never
// given to another face, so an equal id means the same character map.
struct ListMemo {
  // Empty until the first call; 0 is recorded when there is no face.
  std::optional<std::uint32_t> face;
  std::shared_ptr<const std::vector<char32_t>> chars;
  // The trimmed query, so a space typed at either end does not start a new search.
  std::string query;
  std::shared_ptr<const std::vector<char32_t>> found;
};

// Works in two steps, each redone only when its input changes: the face's character list, then the
// query's matches in it. A changed result is a new vector, so a holder of the former pointer keeps
// an unchanged list.
std::shared_ptr<const std::vector<char32_t>> glyph_list(Context& ui, const fonts::FaceRef& face,
                                                        std::string_view trimmed) {
  ListMemo& memo = ui.memory().get_temp_mut_or_default<ListMemo>(Id::from_name("glyphs_panel_list"));
  const std::uint32_t id = face ? face->id() : 0;
  if (!memo.face || *memo.face != id || !memo.chars) {
    const std::vector<std::pair<char32_t, std::uint32_t>> map =
        face ? face->chars() : std::vector<std::pair<char32_t, std::uint32_t>>{};
    memo.chars = std::make_shared<const std::vector<char32_t>>(listable(map));
    memo.face = id;
    // The same query may follow a change of face; without this reset the matches of the former
    // face would be returned.
    memo.found.reset();
  }
  if (!memo.found || memo.query != trimmed) {
    memo.found = std::make_shared<const std::vector<char32_t>>(find_glyphs(*memo.chars, trimmed));
    memo.query = std::string(trimmed);
  }
  return memo.found;
}

std::string utf8_of(char32_t c) {
  std::string s;
  utf8::append(s, c);
  return s;
}

// The face boxes: the family (its first style, or "Regular", comes with a new one) and its styles.
void face_row(CommandContext app, Context& ui, State& state, const fonts::ScopedFonts& view) {
  if (std::optional<std::string> family = font_combo(app, ui, "glyph_family", state.family, kFamilyWidth)) {
    // Looked up before `*family` is moved from below.
    const std::vector<std::string> styles = view.styles(*family);
    state.style = styles.empty() ? std::string(kDefaultStyle) : styles.front();
    state.family = std::move(*family);
  }
  ImGui::SameLine();
  // Read after the family box has run, so a family chosen in this frame already offers its own
  // styles.
  const std::vector<std::string> styles = view.styles(state.family);
  // The styles are the font's names: each reads in its own direction.
  if (!begin_combo(ui, "glyph_style", state.style, kStyleWidth, ParagraphDirection::first_strong)) return;
  // The rows are as wide as the longest style name plus 12, and never narrower than the box.
  float widest = kStyleWidth;
  for (const std::string& s : styles) {
    widest = std::max(widest, rtl::plain(ui, s, FontId{12.0f, FontFamily::proportional()}, {})->size().x + 12.0f);
  }
  // Applied only after the loop, so that every row of this frame is compared with the same current
  // style.
  std::optional<std::string> chosen;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (picker_row(ui, static_cast<int>(i), styles[i], styles[i] == state.style, widest, std::nullopt,
                   ParagraphDirection::first_strong)) {
      chosen = styles[i];
    }
  }
  if (chosen) {
    ImGui::CloseCurrentPopup();
    state.style = std::move(*chosen);
  }
  // Reached only when begin_combo returned true; the early return above must stay ahead of it.
  ImGui::EndCombo();
}

void search_field(CommandContext app, Context& ui, State& state) {
  const std::string_view hint_text = i18n::tr(app.ui_state.language, "Search: character or U+code");
  // ImGui lays text out from left to right without reordering it, so a right-to-left hint is put
  // into display order first.
  const std::string hint = rtl::display_order(hint_text);
  // At least 1, because ImGui reads a width of 0 as the default and a negative one as a distance
  // from the right edge.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  // ImGui writes straight into the string's buffer, whose size counts the terminating null, hence
  // capacity plus one. The resize callback enlarges the string when the typed text no longer fits.
  ImGui::InputTextWithHint("##glyph_search", hint.c_str(), state.query.data(), state.query.capacity() + 1,
                           ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &state.query);
  dialogs::record_item(ui, WidgetRole::TextField, "glyph_search");
}

// The recently used characters after their label, wrapping at the panel's edge: the one clicked.
std::optional<char32_t> recent_row(CommandContext app, Context& ui, const State& state, const Tokens& t) {
  // The label sits centred on the buttons' row: the first button goes back up to the row's top.
  const float top = ImGui::GetCursorPosY();
  const GalleyPtr label =
      rtl::plain(ui, i18n::tr(app.ui_state.language, "Recently Used"), small_font(), t.text_muted);
  // A label 14 high on the 20-high row moves down by 3; one taller than the row stays at its top.
  ImGui::SetCursorPosY(top + std::max(0.0f, (kRecentButtonHeight - label->size().y) * 0.5f));
  ui::detail::drop_text_offset();
  (void)rtl::label(ui, label);
  std::optional<char32_t> chosen;
  const ImGuiStyle& style = ImGui::GetStyle();
  // In screen coordinates, as the item rectangles compared with it are; the content region's edge
  // alone is relative to the window.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  bool first = true;
  for (const char32_t c : state.recent) {
    // A button joins the row only if the previous item's right edge, the spacing and its own width
    // fit: an edge at 200 with a spacing of 4 needs `right` to be at least 226. Otherwise ImGui's
    // cursor is already on the next line.
    if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + kRecentButton <= right) {
      ImGui::SameLine();
      // Undoes the label's centring for the first button. One that wrapped below the label is left
      // where it is, or it would go back up to the label's row.
      if (first) ImGui::SetCursorPosY(top);
    }
    first = false;
    const Response b = widgets::outline_button(ui, utf8_of(c), kRecentButton);
    if (b.hovered) ui::detail::one_row_tooltip(ui, code_label(c));
    if (b.clicked) chosen = c;
  }
  return chosen;
}

// Where the grid is and what it shows this frame.
struct GridView {
  // Never 0, since cell positions are found by dividing by it.
  std::uint32_t columns = 1;
  // 0 for an empty list, and then no grid is drawn.
  std::uint32_t rows = 0;
  // The side of one cell in the image's pixels, not in interface points.
  std::uint32_t cell_px = 1;
};

GridView grid_view(Context& ui, std::size_t count) {
  GridView g;
  const float ppp = ui.pixels_per_point();
  // Rounded to whole pixels at the current scale; an unusable scale (zero, negative or not finite)
  // counts as 1.
  const double cell = std::isfinite(ppp) && ppp > 0.0f ? std::lround(static_cast<double>(ppp) * kCell) : kCell;
  g.cell_px = static_cast<std::uint32_t>(std::clamp(cell, 1.0, 4096.0));
  // Clamped before the conversion, so a negative or tiny width still gives one column.
  const auto columns_in = [](float width) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(width / kCell), 1.0f, 65535.0f));
  };
  const float width = ImGui::GetContentRegionAvail().x;
  g.columns = columns_in(width);
  // A grid taller than its area scrolls, and the scroll bar takes its width from the columns: the
  // last column would sit under it.
  const auto rows_of = [&](std::uint32_t cols) { return static_cast<std::uint32_t>((count + cols - 1) / cols); };
  // Fewer columns never give fewer rows, so a grid that had to scroll at the full width still does
  // after this narrowing.
  if (static_cast<float>(rows_of(g.columns)) * kCell > kMaxGridHeight) {
    g.columns = columns_in(width - ImGui::GetStyle().ScrollbarSize);
  }
  // A row of the image is one texture's width.
  g.columns = std::max<std::uint32_t>(std::min(g.columns, ui.textures().max_side() / g.cell_px), 1);
  // Counted again because the columns may have shrunk twice since. The division rounds up: 10
  // glyphs in 4 columns take 3 rows, and no glyphs take none.
  g.rows = rows_of(g.columns);
  return g;
}

// The cell under a point of the grid's area: its index in the list, if a glyph is there.
std::optional<std::size_t> cell_at(Pos2 p, Rect area, const GridView& g, std::size_t count) {
  // Written as a negated test so that a NaN coordinate is refused too; a negative offset must not
  // reach the unsigned conversions below.
  if (!(p.x >= area.min.x && p.y >= area.min.y)) return std::nullopt;
  // A point on the right edge counts as the last column instead of running over into the next
  // row's first cell.
  const auto column = std::min<std::size_t>(g.columns - 1, static_cast<std::size_t>((p.x - area.min.x) / kCell));
  const auto row = static_cast<std::size_t>((p.y - area.min.y) / kCell);
  const std::size_t index = row * g.columns + column;
  // The last row may be partly filled: with 10 glyphs in 4 columns, row 2 and column 3 give index
  // 11, which holds nothing.
  return index < count ? std::optional(index) : std::nullopt;
}

// The grid in its scroll area: the glyph image over the background, the inner lines, the hovered
// cell framed with its code. The glyph clicked, if any.
std::optional<char32_t> grid(Context& ui, const GridKey& key, const fonts::ScopedFonts& view,
                             const std::shared_ptr<const std::vector<char32_t>>& glyphs, const GridView& g,
                             const Tokens& t) {
  const float content = static_cast<float>(g.rows) * kCell;
  const bool scrolls = content > kMaxGridHeight;
  // The scroll bar's width is added to the child, so the cells keep their full width beside it.
  const float width = static_cast<float>(g.columns) * kCell + (scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f);
  std::optional<char32_t> chosen;
  // Without padding the first cell starts at the child's corner, and the scroll offset divided by
  // the cell size gives the row directly. Popped after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  if (ui::detail::begin_scrolling_child("##glyph_grid", ImVec2(width, std::min(content, kMaxGridHeight)), false,
                                       ImGuiWindowFlags_NoNav)) {
    const float scroll = ImGui::GetScrollY();
    const float shown = ImGui::GetWindowHeight();
    // One item covers all the cells at full height, which also gives the child its scroll range;
    // cell_at then finds the cell under the pointer.
    const ui::detail::SensedItem area = ui::detail::allocate(
        {static_cast<float>(g.columns) * kCell, content}, ui::detail::window_id("##cells"), ui::detail::Sense::Click);
    const Rect r = area.rect;
    // Only the rows in view are drawn; the image's other rows are rendered as the budget allows.
    const auto first = static_cast<std::uint32_t>(std::clamp(std::floor(scroll / kCell), 0.0f, float(g.rows)));
    // One past the last row in view, partly shown rows included: scrolled by 1.5 cells with 4 in
    // height, `first` is 1 and `end` is 6.
    const auto end = static_cast<std::uint32_t>(std::clamp(std::ceil((scroll + shown) / kCell), 0.0f, float(g.rows)));
    const std::vector<GridBand>& bands = grid_images(ui).get(ui, key, view, glyphs, first, end);
    if (ui.widget_recording()) {
      ui.record_widget({Id{area.id}, WidgetRole::Other, "glyph_grid", r,
                        WidgetState{area.enabled, area.hovered, area.held, false, false}});
    }
    std::optional<std::size_t> hovered;
    if (area.hovered) hovered = cell_at(ui::detail::from_im(ImGui::GetMousePos()), r, g, glyphs->size());
    if (area.visible) {
      ui::detail::WidgetPainter p(ui);
      p->rect_filled(r, {}, t.field);
      for (const GridBand& b : bands) {
        // A band covers the rows from `first_row` up to, but not including, `first_row + rows`.
        // One without a texture is passed over, leaving the field colour and the lines in its
        // place.
        if (!b.texture || b.first_row >= end || b.first_row + b.rows <= first) continue;
        const float top = r.min.y + static_cast<float>(b.first_row) * kCell;
        p->image(b.texture, Rect{{r.min.x, top}, {r.max.x, top + static_cast<float>(b.rows) * kCell}},
                 Rect{{0.0f, 0.0f}, {1.0f, 1.0f}}, Color32::from_gray(255));
      }
      const Stroke line{1.0f, t.divider};
      const float y0 = r.min.y + static_cast<float>(first) * kCell;
      const float y1 = r.min.y + static_cast<float>(end) * kCell;
      for (std::uint32_t i = 1; i < g.columns; ++i) {
        const float x = r.min.x + static_cast<float>(i) * kCell;
        p->line_segment({x, y0}, {x, y1}, line);
      }
      for (std::uint32_t i = std::max<std::uint32_t>(first, 1); i < std::min(end + 1, g.rows); ++i) {
        const float y = r.min.y + static_cast<float>(i) * kCell;
        p->line_segment({r.min.x, y}, {r.max.x, y}, line);
      }
      // Painted after the lines so that they do not cut through the frame, which is stroked inside
      // and stays within its cell.
      if (hovered) {
        const Pos2 o{r.min.x + static_cast<float>(*hovered % g.columns) * kCell,
                     r.min.y + static_cast<float>(*hovered / g.columns) * kCell};
        p->rect_stroke(Rect{o, {o.x + kCell, o.y + kCell}}, {}, {1.5f, t.link}, StrokeKind::Inside);
      }
    }
    if (hovered) ui::detail::one_row_tooltip(ui, code_label((*glyphs)[*hovered]));
    if (area.clicked) {
      if (const auto at = cell_at(ui::detail::from_im(ImGui::GetMousePos()), r, g, glyphs->size())) {
        chosen = (*glyphs)[*at];
      }
    }
  }
  // Called whether or not the child's contents were drawn, as is the pop below, so both stacks
  // stay balanced.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  return chosen;
}

}  // namespace

// Reads "U+41" or "u+41" as 0x41; "U+" alone, any other character or a value over 32 bits gives
// none. A value beyond Unicode's range is still returned.
std::optional<std::uint32_t> query_code_point(std::string_view trimmed) {
  if (trimmed.size() < 2 || (trimmed[0] != 'U' && trimmed[0] != 'u') || trimmed[1] != '+') return std::nullopt;
  std::string_view digits = trimmed.substr(2);
  // One further plus is accepted, so "U++41" reads the same as "U+41".
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (!is_hex_digit(c)) return std::nullopt;
    // Setting bit 0x20 turns an upper-case letter into lower case: "F" becomes "f", which gives 5
    // + 10 = 15.
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint64_t>(d);
    // Tested after each digit, so the value before a step fits 32 bits and the 64-bit product
    // cannot overflow, however many digits follow.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string code_label(char32_t c) {
  char buf[kHexBuffer];
  return "U+" + std::string(hex_code(c, buf));
}

// Leaves out the control characters, 0x00 to 0x1F and 0x7F to 0x9F. The result is ascending
// without repeats, the order in which find_glyphs and the grid go through it.
std::vector<char32_t> listable(std::span<const std::pair<char32_t, std::uint32_t>> map) {
  std::vector<char32_t> out;
  out.reserve(map.size());
  for (const auto& [c, glyph] : map) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A character matches by its code, by occurring in the query, or by its hexadecimal code
// containing the query. "41" finds "1", "4", U+0041 and U+0410; "U+41" finds "+", "1", "4", "A"
// and "U", as its "U" and "+" rule out the partial match.
std::vector<char32_t> find_glyphs(std::span<const char32_t> chars, std::string_view trimmed) {
  std::vector<char32_t> out;
  if (trimmed.empty()) {
    out.assign(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(std::min(chars.size(), kMaxGlyphs)));
    return out;
  }
  const std::optional<std::uint32_t> code = query_code_point(trimmed);
  // The characters the query holds, each once, for a lookup per listed character.
  std::vector<char32_t> held;
  for (std::size_t pos = 0; pos < trimmed.size();) held.push_back(utf8::next_code_point(trimmed, pos));
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  // Upper case to agree with hex_code's digits, so "1f6" finds U+1F600.
  std::string upper(trimmed);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // Only a query of hexadecimal digits can be part of a code.
  const bool hex_query = std::all_of(upper.begin(), upper.end(), is_hex_digit);
  for (const char32_t c : chars) {
    // The cap keeps the first matches in the order of `chars`, so from listable's ascending list
    // the lowest codes remain.
    if (out.size() >= kMaxGlyphs) break;
    char buf[kHexBuffer];
    const bool found = (code && c == *code) || std::binary_search(held.begin(), held.end(), c) ||
                       (hex_query && hex_code(c, buf).find(upper) != std::string_view::npos);
    if (found) out.push_back(c);
  }
  return out;
}

std::vector<char32_t> with_recent(std::vector<char32_t> recent, char32_t c) {
  // Removed before it is put in front, so a character used again moves up instead of appearing
  // twice: a, b, c with c becomes c, a, b. Over the limit, the one used longest ago drops out.
  std::erase(recent, c);
  recent.insert(recent.begin(), c);
  if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
  return recent;
}

// Works on a copy of the panel's state and stores it at the end. The boxes run before the face and
// list are looked up, so a choice or typed text takes effect in the same frame.
void show(CommandContext app, Context& ui) {
  // ImGui calls act on a global current context, so this comes before the first of them.
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const Id state_id = Id::from_name("glyphs_panel");
  State state = ui.memory().get_temp<State>(state_id).value_or(State{});

  // The panel starts on the font at the text cursor and keeps the person's choice from then on.
  if (state.family.empty()) {
    const std::optional<json::Value> attrs = text_attrs(app.session());
    // Points into `attrs`, which must live as long as the lookups below.
    const json::Value* chars = attrs ? char_attrs(*attrs) : nullptr;
    // A missing, non-string or empty value counts as none; family and style then fall back
    // separately.
    const auto text_at = [&](std::string_view key) -> std::optional<std::string_view> {
      const json::Value* v = chars != nullptr && chars->if_object() ? chars->find(key) : nullptr;
      const std::optional<std::string_view> s = v != nullptr ? v->as_string() : std::nullopt;
      return s && !s->empty() ? s : std::nullopt;
    };
    state.family = std::string(text_at("fontFamily").value_or(kDefaultFamily));
    state.style = std::string(text_at("fontStyle").value_or(kDefaultStyle));
  }
  const DocState* doc = app.session().active_doc();
  const fonts::ScopedFonts view = app.session().fonts().scoped(doc != nullptr ? doc->document->font_scope : 0);

  face_row(app, ui, state, view);
  search_field(app, ui, state);

  const fonts::FaceRef face = view.face(state.family, state.style);
  // May be a view into `state.query`, so the query must not change until the last use below.
  const std::string_view trimmed = utf8::trim_white_space(state.query);
  const std::shared_ptr<const std::vector<char32_t>> glyphs = glyph_list(ui, face, trimmed);

  std::optional<char32_t> chosen;
  if (!state.recent.empty()) chosen = recent_row(app, ui, state, t);

  const GridView g = grid_view(ui, glyphs->size());
  if (g.rows > 0) {
    // Holds what the image depends on, text colour and pixel size included, so a change of theme
    // or scale asks for a different image.
    const GridKey key{state.family, state.style, view.scope(), face ? face->id() : 0, std::string(trimmed),
                      g.columns, g.cell_px, t.text_strong};
    if (const auto clicked = grid(ui, key, view, glyphs, g, t)) chosen = clicked;
  }

  if (chosen) {
    // Only a character that was really inserted joins the recent ones; a failure leaves them alone
    // and shows its error in the status line.
    if (auto done = app.run("text.insert", object_of({{"text", json::Value(utf8_of(*chosen))}, {"raw", json::Value(true)}}));
        done) {
      state.recent = with_recent(std::move(state.recent), *chosen);
    } else {
      app.ui_state.status = std::string(kPrefix) + done.error();
    }
  }

  std::string footer(i18n::tr(lang, "{count} glyphs \u2014 click to insert at the text cursor"));
  const std::string count = std::to_string(glyphs->size());
  // Goes on after the inserted number, and copes with a translation that moves, repeats or omits
  // the placeholder. The 7 below is the placeholder's length.
  for (std::size_t at = footer.find("{count}"); at != std::string::npos; at = footer.find("{count}", at + count.size())) {
    footer.replace(at, 7, count);
  }
  (void)rtl::label(ui, LayoutJob::simple(std::move(footer), small_font(), t.text_muted,
                                         std::max(ImGui::GetContentRegionAvail().x, 1.0f)));
  // Last, because it moves the state away.
  ui.memory().insert_temp(state_id, std::move(state));
}

}  // namespace qv::ui::panels::glyphs
