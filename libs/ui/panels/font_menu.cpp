// The font menu, its family boxes and the style pickers, on the toolkit's item calls (imgui_internal.h)
// for the rows, the combos and the popup.
#include "ui/panels/font_menu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/prefs.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "render/font_preview.hpp"
#include "ui/app.hpp"

namespace qv::ui::panels {

namespace {

// filtered() and font_menu_body() share this height: the first lays out each row's top with it,
// the second finds and scrolls to rows by it. Three rows whose last starts a new group get the
// tops 0, 24 and 53 and a total of 77, the separator's 5 included.
constexpr float kFamilyRow = 24.0f;
constexpr float kSeparator = 5.0f;  // the gap a group change leaves, its line in the middle
// The scroll area's height is the rows' total held between one row and this. Fifteen rows without
// a separator (360) fit whole, a sixteenth (384) makes the area scroll.
constexpr float kMaxRowsHeight = 380.0f;
constexpr float kMinWidth = 300.0f;
// A row is at most a popup wide; at 12 points no code point is narrower than about 2 points, so no more
// than this many bytes of a name can show. Laying out the rest (a name may be 100 KB) would cost every
// frame the row is in view.
constexpr std::size_t kFamilyNameBytes = 512;
constexpr std::string_view kDash = "\xe2\x80\x94";

// Folds `v` into the running hash `h`. The result depends on the order of the calls, so sample()
// has to mix the parts of its key in one fixed order. Unsigned arithmetic wraps, so no input
// overflows.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t hash_text(std::string_view s) { return std::hash<std::string_view>{}(s); }

// What a remade family list depends on.
struct ListMemo {
  std::uint64_t generation = 0;
  std::uint32_t scope = 0;
  bool english = false;
  // Compared by address only, to notice that the session has another font database; it is not
  // followed through this field.
  const fonts::FontDb* db = nullptr;
  // Shared, so a caller or the filter memo can go on using its list after font_menu() has put a
  // remade one here.
  std::shared_ptr<const FamilyList> list;
};

// The filtered rows of one frame, kept while the list, the search, the toggle and the favourites stay.
struct FilterMemo {
  // Holding the list keeps its address from being reused, which is what lets filtered() recognise
  // an unchanged list by comparing pointers instead of names.
  std::shared_ptr<const FamilyList> list;
  std::string search;
  bool favorites_only = false;
  std::vector<std::string> favorites;
  bool lower_empty = true;        // the lower-cased search is empty
  // rows, top and separated run in parallel: the entry at one position in each describes the same
  // row. A position here is not an index into the list; rows translates between the two.
  std::vector<std::size_t> rows;  // indexes into the list
  std::vector<float> top;         // each row's top in the scroll area
  std::vector<bool> separated;    // a separator above the row
  float total = 0;
};

// The sample textures: at most kMaxPreviews or kMaxPreviewBytes, the least recently drawn freed
// first (never one drawn in this frame: its draw command still names it).
struct PreviewCache {
  // The entry repeats what its key was hashed from, so that sample() can tell a true hit from two
  // keys that happen to be equal.
  struct Entry {
    std::string family;
    std::uint32_t scope = 0;
    // Pixels per point in hundredths, cut to a whole number: 1.25 is kept as 125. Scales that
    // differ by less than a hundredth can therefore share a sample.
    std::uint32_t ppp100 = 0;
    Color32 colour{};
    TextureId texture;
    Vec2 size;  // in points
    // The pixel bytes plus the length of the family name. The same figure is added to the cache's
    // total on insertion and taken off on removal, so it must not change in between.
    std::size_t bytes = 0;
    std::uint64_t last_frame = 0;
  };
  // References to an entry stay valid while others are inserted or erased, as std::unordered_map
  // guarantees; sample() relies on it when it returns one after evicting.
  std::unordered_map<std::uint64_t, Entry> entries;
  std::size_t bytes = 0;
};

// A float converted to an unsigned 32-bit number: negative and NaN give 0, values past the range
// the largest.
std::uint32_t to_u32(double v) {
  // Written as a negated comparison because every comparison with NaN is false, so NaN ends here
  // too. Both range checks must come before the cast, which is undefined for a value the type
  // cannot hold.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

::qv::glyphs::Rgba8 straight(Color32 c) {
  // Divides the alpha out of a premultiplied colour, rounding to nearest: a channel of 64 at alpha
  // 128 gives (16320 + 64) / 128 = 128. Alpha 0 returns first, as it would divide by zero, and the
  // minimum holds a channel greater than its alpha at 255.
  if (c.a == 0) return {0, 0, 0, 0};
  const auto un = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, (v * 255 + c.a / 2) / c.a)); };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

// Removes one entry per pass, the one with the smallest last_frame, until both limits hold. Each
// pass scans the whole cache, which the limit on entries keeps short.
void evict(Context& ui, PreviewCache& cache, std::uint64_t frame) {
  while (cache.entries.size() > kMaxPreviews || cache.bytes > kMaxPreviewBytes) {
    auto oldest = cache.entries.end();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->second.last_frame == frame) continue;
      if (oldest == cache.entries.end() || it->second.last_frame < oldest->second.last_frame) oldest = it;
    }
    // Everything left was drawn in this frame, so the cache stays over its limit for now; the next
    // sample that has to be rendered tries again.
    if (oldest == cache.entries.end()) return;
    // The texture is freed and its bytes subtracted before the erase, since the entry holds the
    // handle and the count and the iterator is invalid afterwards.
    if (oldest->second.texture) ui.textures().free(oldest->second.texture);
    cache.bytes -= oldest->second.bytes;
    cache.entries.erase(oldest);
  }
}

// The sample of a family, rendered on first use and kept under its key.
const PreviewCache::Entry& sample(Context& ui, const fonts::ScopedFonts& view, const FamilyList& list, std::size_t i,
                                  Color32 colour) {
  // One cache for the whole context, under a fixed id, so all font menus share their samples.
  PreviewCache& cache = ui.memory().get_temp_mut_or_default<PreviewCache>(Id::from_name("font_preview"));
  const float raw_ppp = ui.pixels_per_point();
  // The display's scale as the key has it; a scale that is no usable number draws at 1.
  const std::uint32_t ppp100 = to_u32(static_cast<double>(raw_ppp) * 100.0);
  const double ppp = std::isfinite(raw_ppp) && raw_ppp > 0.0f ? raw_ppp : 1.0;
  const std::string& family = list.families[i].family;
  // The family's hash was computed once in font_menu(), so a row in view costs no hashing of its
  // name here. Scope, scale and colour are mixed in because each of them selects a different
  // picture.
  std::uint64_t key = mix(mix(mix(hash_text("font_preview"), list.family_hash[i]), view.scope()), ppp100);
  key = mix(key, (std::uint64_t(colour.r) << 24) | (std::uint64_t(colour.g) << 16) | (std::uint64_t(colour.b) << 8) | colour.a);
  const std::uint64_t frame = ui.frame_nr();
  auto it = cache.entries.find(key);
  // An equal hash is not enough: every part is compared, so a collision cannot show another
  // family's sample.
  if (it != cache.entries.end() && it->second.family == family && it->second.scope == view.scope() &&
      it->second.ppp100 == ppp100 && it->second.colour == colour) {
    // Marks the entry as drawn in this frame, which also keeps evict() from freeing it before the
    // frame is over.
    it->second.last_frame = frame;
    return it->second;
  }
  if (it != cache.entries.end()) {  // another key's entry in the slot: it goes
    if (it->second.texture) ui.textures().free(it->second.texture);
    cache.bytes -= it->second.bytes;
    cache.entries.erase(it);
  }
  // The size asked for is 18 times the scale, cut to a whole number: 36 at scale 2, 22 at 1.25.
  // The colour goes in with its alpha divided out, while the pixels that come back are taken as
  // premultiplied below.
  const Rendered img = ::qv::glyphs::text_line(view, family, "Regular", "Sample", to_u32(ppp * 18.0), straight(colour));
  ColorImage image;
  image.width = img.width;
  image.height = img.height;
  image.pixels.resize(std::size_t(img.width) * img.height);
  for (std::size_t p = 0; p < image.pixels.size(); ++p) {
    const std::uint8_t* px = &img.pixels[p * 4];
    image.pixels[p] = Color32::from_rgba_premultiplied(px[0], px[1], px[2], px[3]);
  }
  PreviewCache::Entry entry;
  entry.family = family;
  entry.scope = view.scope();
  entry.ppp100 = ppp100;
  entry.colour = colour;
  entry.texture = ui.textures().create(image, TextureOptions{.linear = true, .premultiplied = true});
  // Pixels divided by the scale give points, so a picture 90 pixels wide at scale 2 takes up 45
  // points in the row.
  entry.size = {static_cast<float>(img.width / ppp), static_cast<float>(img.height / ppp)};
  entry.bytes = img.pixels.size() + family.size();
  entry.last_frame = frame;
  // Added before the entry is moved into the map on the next line.
  cache.bytes += entry.bytes;
  auto [slot, inserted] = cache.entries.insert_or_assign(key, std::move(entry));
  (void)inserted;
  // Runs after the insertion. The new entry carries this frame's number, so evict() passes over it
  // and `slot` is still valid for the return.
  evict(ui, cache, frame);
  return slot->second;
}

// The ten points of a star around `c`: outer radius 6.5, inner 2.73, the first straight above.
std::array<Pos2, 10> star_points(Pos2 c) {
  // Outer points stand at the even indexes and inner ones at the odd, clockwise on a screen whose
  // y grows downwards. paint_star() depends on this alternation.
  static constexpr std::array<std::pair<float, float>, 10> kOffsets{{{0.0f, -6.5f},
                                                                     {1.6047f, -2.2086f},
                                                                     {6.1819f, -2.0086f},
                                                                     {2.5964f, 0.8436f},
                                                                     {3.8206f, 5.2586f},
                                                                     {0.0f, 2.73f},
                                                                     {-3.8206f, 5.2586f},
                                                                     {-2.5964f, 0.8436f},
                                                                     {-6.1819f, -2.0086f},
                                                                     {-1.6047f, -2.2086f}}};
  std::array<Pos2, 10> out;
  for (std::size_t i = 0; i < 10; ++i) out[i] = {c.x + kOffsets[i].first, c.y + kOffsets[i].second};
  return out;
}

void paint_star(Painter& p, Pos2 c, bool favourite, Color32 accent, Color32 muted) {
  const std::array<Pos2, 10> pts = star_points(c);
  if (!favourite) {
    p.polyline(pts, true, Stroke{1.0f, muted});
    return;
  }
  // A star is not convex, so it cannot be filled as one convex polygon: the five inner points make
  // a pentagon, and each tip adds a triangle on one of its sides.
  const std::array<Pos2, 5> inner{pts[1], pts[3], pts[5], pts[7], pts[9]};
  p.convex_polygon(inner, accent, {});
  for (std::size_t tip = 0; tip < 10; tip += 2) {
    // A tip lies between the inner points before and after it. Adding 9 modulo 10 steps back by
    // one without going below zero: tip 0 uses points 9, 0 and 1.
    const std::array<Pos2, 3> tri{pts[(tip + 9) % 10], pts[tip], pts[tip + 1]};
    p.convex_polygon(tri, accent, {});
  }
}

void record(Context& ui, ImGuiID id, WidgetRole role, std::string label, Rect rect, bool hovered, bool selected) {
  if (!ui.widget_recording()) return;
  ui.record_widget({Id{id}, role, std::move(label), rect, WidgetState{true, hovered, false, selected, false}});
}

}  // namespace

// 0 when no document is active. The family list, the samples and the style lookups all take their
// scope from here, so the styles looked up belong to the same set of fonts as the families listed.
std::uint32_t font_scope(const Session& session) {
  const DocState* doc = session.active_doc();
  return doc != nullptr ? doc->document->font_scope : 0;
}

// Draws one row of a combo's list and tells whether it was clicked. The caller applies the pick
// and closes the popup. `index` must be unique within the list, since the widget's id is made from
// it; equal labels are then no problem.
bool picker_row(Context& ui, int index, std::string_view label, bool selected, float width, std::optional<Color32> colour,
                ParagraphDirection direction) {
  ImGui::PushID(index);
  bool clicked = false;
  {
    const ui::detail::MirroredItem mirrored(width > 0.0f ? width : ImGui::GetContentRegionAvail().x);
    // The label is an id only, as text after "##" is not shown; the name is painted below, where
    // its direction and clipping can be controlled. A width of 0 lets the toolkit use the
    // available width, which the mirroring above allows for.
    clicked = ImGui::Selectable("##row", selected, 0, ImVec2(width, 20.0f));
  }
  // LastItemData describes the most recent item, so it has to be read before any other item is
  // submitted.
  const ImRect bb = GImGui->LastItemData.Rect;
  const Rect row{ui::detail::from_im(bb.Min), ui::detail::from_im(bb.Max)};
  const ui::detail::Flip inside = ui::detail::flip(row);  // the name at the row's reading side
  record(ui, GImGui->LastItemData.ID, WidgetRole::MenuItem, std::string(utf8::prefix(label, kFamilyNameBytes)), row,
         ImGui::IsItemHovered(), selected);
  if (ImGui::IsItemVisible()) {
    const Tokens t = Tokens::get_or_dark(ui);
    ui::detail::WidgetPainter p(ui);
    ClipScope clip(*p, row);
    ui::detail::paint_galley(*p, rtl::plain(ui, utf8::prefix(label, kFamilyNameBytes), FontId{12.0f, FontFamily::proportional()}, colour.value_or(t.text), direction),
                         inside.pos({row.min.x + 4.0f, row.center().y}), inside.align(Align2::left_center()),
                         colour.value_or(t.text));
  }
  ImGui::PopID();
  return clicked;
}

namespace {

// The plain presses of the menu's keys this frame (no Command or Control), taken out of the input.
struct MenuKeys {
  bool down = false, up = false, enter = false, escape = false;
};

// Collects the positions of the menu's key events first and drops them together after the loop, so
// that the event list is not changed while it is being walked.
MenuKeys take_menu_keys(Context& ui) {
  MenuKeys keys;
  std::vector<std::size_t> positions;
  const std::vector<Event>& events = ui.input().events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto* k = std::get_if<event::Key>(&events[i]);
    if (k == nullptr || k->modifiers.command || k->modifiers.ctrl || k->modifiers.mac_cmd) continue;
    bool* flag = nullptr;
    switch (k->key) {
      case Key::ArrowDown: flag = &keys.down; break;
      case Key::ArrowUp: flag = &keys.up; break;
      case Key::Enter: flag = &keys.enter; break;
      case Key::Escape: flag = &keys.escape; break;
      default: break;
    }
    if (flag == nullptr) continue;
    // A release sets no flag but is still taken out below, so nothing drawn later sees half of a
    // key stroke.
    if (k->pressed) *flag = true;
    positions.push_back(i);
  }
  if (!positions.empty()) ui.drop_key_events(positions);
  return keys;
}

// Builds the rows in one pass over the list and returns the memo itself. The reference is good
// until the next call with other arguments, which refills the same memo.
const FilterMemo& filtered(Context& ui, const std::shared_ptr<const FamilyList>& list_ref, const FamilyList& list,
                           const std::string& search, bool favorites_only, const std::vector<std::string>& favorites) {
  FilterMemo& memo = ui.memory().get_temp_mut_or_default<FilterMemo>(Id::from_name("font_menu_filter"));
  if (memo.list && memo.list == list_ref && memo.search == search && memo.favorites_only == favorites_only &&
      memo.favorites == favorites) {
    return memo;
  }
  memo.list = list_ref;
  memo.search = search;
  memo.favorites_only = favorites_only;
  memo.favorites = favorites;
  const std::string lower = fonts::lower_case(search);
  memo.lower_empty = lower.empty();
  // The set holds views into `favorites`, which must outlive it. It makes the test per family a
  // single lookup, however many favourites there are.
  const std::unordered_set<std::string_view> favs(favorites.begin(), favorites.end());
  memo.rows.clear();
  memo.top.clear();
  memo.separated.clear();
  float y = 0;
  for (std::size_t i = 0; i < list.families.size(); ++i) {
    // A family is found by either of its names, whichever the menu shows, and an empty search
    // finds them all.
    const bool found = lower.empty() || list.lower_family[i].find(lower) != std::string::npos ||
                       (list.families[i].second_name && list.lower_second[i].find(lower) != std::string::npos);
    if (!found) continue;
    if (favorites_only && !favs.contains(list.families[i].family)) continue;
    // Compares with the last row kept, not with the family before it in the list. If a whole group
    // is filtered out, its neighbours get a single separator between them, and the first row has
    // none.
    const bool sep = !memo.rows.empty() && list.families[memo.rows.back()].group != list.families[i].group;
    if (sep) y += kSeparator;
    memo.rows.push_back(i);
    // The top is noted after the separator's gap is added, so it is the row's own top and the gap
    // lies above it.
    memo.top.push_back(y);
    memo.separated.push_back(sep);
    y += kFamilyRow;
  }
  memo.total = y;
  return memo;
}

}  // namespace

const std::string& FamilyList::displayed(std::size_t i) const {
  const fonts::FamilyInfo& f = families[i];
  return !english && f.second_name ? *f.second_name : f.family;
}

// Matches the stored family name exactly, letter case included; a second name is not looked at.
std::optional<std::size_t> FamilyList::find(std::string_view family) const {
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (families[i].family == family) return i;
  }
  return std::nullopt;
}

// The text on a button's or combo's face: a dash for no family, the displayed name for a listed
// one, and the given name itself for a family the list does not hold.
std::string family_label(const FamilyList& list, std::string_view current) {
  if (current.empty()) return std::string(kDash);
  if (const auto i = list.find(current)) return list.displayed(*i);
  return std::string(current);
}

std::shared_ptr<const FamilyList> font_menu(CommandContext app, Context& ui) {
  const fonts::FontDb& db = app.session().fonts();
  const std::uint32_t scope = font_scope(app.session());
  const bool english = app.session().prefs.show_font_names_in_english;
  ListMemo& memo = ui.memory().get_temp_mut_or_default<ListMemo>(Id::from_name("font_menu_families"));
  // Read before the families are collected, so the number kept with the list is never newer than
  // the list itself.
  const std::uint64_t generation = db.generation();
  if (memo.list && memo.db == &db && memo.generation == generation && memo.scope == scope && memo.english == english) {
    return memo.list;
  }
  std::vector<fonts::FamilyInfo> infos = db.scoped(scope).family_infos();
  // Families whose name starts with a dot are left out of the menu. It happens before the
  // per-family vectors are built, so they need no entry for them.
  std::erase_if(infos, [](const fonts::FamilyInfo& f) { return f.family.starts_with('.'); });
  fonts::group::sort_for_menu(infos, english);
  auto list = std::make_shared<FamilyList>();
  list->english = english;
  list->lower_family.reserve(infos.size());
  list->lower_second.reserve(infos.size());
  list->family_hash.reserve(infos.size());
  for (const fonts::FamilyInfo& f : infos) {
    list->lower_family.push_back(fonts::lower_case(f.family));
    // A family without a second name still gets an empty string, so that index i means the same
    // family in all four vectors. They are filled after the sort for the same reason.
    list->lower_second.push_back(f.second_name ? fonts::lower_case(*f.second_name) : std::string());
    list->family_hash.push_back(hash_text(f.family));
  }
  // Moved last, since the loop above still reads the names from `infos`.
  list->families = std::move(infos);
  memo = ListMemo{generation, scope, english, &db, std::move(list)};
  return memo.list;
}

// Draws the search field, the toggle and the rows inside a popup the caller has opened, and
// returns the family picked in this frame. It only reports the pick; applying it is the caller's
// part, for example with apply_font_family().
std::optional<std::string> font_menu_body(CommandContext app, Context& ui, const FamilyList& families,
                                          std::string_view current, float width) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return std::nullopt;
  const std::string& language = app.ui_state.language;
  const fonts::ScopedFonts view = app.session().fonts().scoped(font_scope(app.session()));
  // A working copy: clicks on stars change it during the loop, and the preferences change only
  // through the command at the end.
  std::vector<std::string> favorites = app.session().prefs.favorite_fonts;
  // The filter memo is keyed by the list it was made from; a caller's list that is not the memoised
  // one gets a shared copy.
  const ListMemo* lm = ui.memory().get_temp_mut<ListMemo>(Id::from_name("font_menu_families"));
  // A list that is not the memoised one is copied anew on each call. Its pointer then differs
  // every frame, so filtered() redoes its work each time; callers should pass what font_menu()
  // returned.
  const std::shared_ptr<const FamilyList> list_ref =
      lm != nullptr && lm->list.get() == &families ? lm->list : std::make_shared<const FamilyList>(families);

  const Id state_id = Id::from_name("font_menu_state");
  // The state is copied out here and stored again after the rows, so no path in between may
  // return. Its id is fixed, so all font menus share one state.
  FontMenuState state = ui.memory().get_temp<FontMenuState>(state_id).value_or(FontMenuState{});
  const std::uint64_t frame = ui.frame_nr();
  // A gap in the frame numbers means the menu was closed meanwhile. If it was last drawn in frame
  // 10, frame 11 keeps the search and frame 12 clears it. The favourites toggle is left as it was.
  if (!state.last_frame || *state.last_frame + 1 < frame) {
    state.search.clear();
    state.highlighted.reset();
  }
  state.last_frame = frame;
  const Tokens t = Tokens::get_or_dark(ui);
  const float w = std::isfinite(width) ? std::max(width, kMinWidth) : kMinWidth;
  // The menu's keys are taken first, so that neither the search field (Escape would revert it) nor
  // anything drawn later sees them.
  const MenuKeys keys = take_menu_keys(ui);

  // Top row: the search field, which keeps the keyboard while the menu is open, and the toggle.
  const ImGuiID search_id = ImGui::GetID("##font_search");
  // The focus is asked for only while no item is active, so a press on a row, a star or the toggle
  // is not cut short.
  if (ImGui::GetActiveID() != search_id && ImGui::GetActiveID() == 0) ImGui::SetKeyboardFocusHere();
  constexpr float kSearchWidth = 200.0f;
  ImGui::SetNextItemWidth(kSearchWidth);
  // The toolkit draws the hint itself: it gets the text in visual order.
  const std::string_view hint_text = i18n::tr(language, "Search fonts");
  const std::string hint = rtl::display_order(hint_text);
  bool search_changed = false;
  {
    // Under mirrored rows the field stands at the mirror image of its place, as the toggle after it
    // does: left where the toolkit puts it, the toggle's mirror image fell on the field's hint.
    const ui::detail::MirroredItem mirrored(kSearchWidth);
    search_changed =
        ImGui::InputTextWithHint("##font_search", hint.c_str(), state.search.data(), state.search.capacity() + 1,
                                 ImGuiInputTextFlags_CallbackResize, ui::detail::grow_string, &state.search);
  }
  record(ui, GImGui->LastItemData.ID, WidgetRole::TextField, "font_search",
         {ui::detail::from_im(GImGui->LastItemData.Rect.Min), ui::detail::from_im(GImGui->LastItemData.Rect.Max)},
         ImGui::IsItemHovered(), false);
  ImGui::SameLine();
  {
    const std::string_view label = i18n::tr(language, "Favorites");
    const GalleyPtr text = rtl::plain(ui, label, FontId{12.0f, FontFamily::proportional()}, t.text);
    const float bw = text->size().x + 12.0f;
    const ui::detail::SensedItem toggle =
        ui::detail::allocate({bw, ImGui::GetFrameHeight()}, ui::detail::window_id("##favorites"), ui::detail::Sense::Click);
    if (toggle.clicked) state.favorites_only = !state.favorites_only;
    record(ui, toggle.id, WidgetRole::Button, std::string(label), toggle.rect, toggle.hovered, state.favorites_only);
    if (toggle.visible) {
      ui::detail::WidgetPainter p(ui);
      if (state.favorites_only) {
        p->rect_filled(toggle.rect, Rounding::same(3.0f), t.selected_bg);
      } else if (toggle.hovered) {
        p->rect_filled(toggle.rect, Rounding::same(3.0f), t.hover);
      }
      ui::detail::paint_galley(*p, text, toggle.rect.center(), Align2::center_center(), t.text);
    }
    if (toggle.hovered) ui::detail::one_row_tooltip(ui, i18n::tr(language, "Show Favorites Only"));
  }

  // Filtered after the field and the toggle, so a change to either shows in this frame. Stars are
  // handled later: a family unstarred while only favourites are shown keeps its row for the rest
  // of the frame.
  const FilterMemo& rows = filtered(ui, list_ref, families, state.search, state.favorites_only, favorites);
  const std::size_t count = rows.rows.size();
  if (search_changed) {
    if (rows.lower_empty) {
      state.highlighted.reset();
    } else {
      // A new search highlights its first result, so Enter picks it without an arrow key.
      state.highlighted = 0;
    }
  }
  if (count == 0) {
    state.highlighted.reset();
  } else if (state.highlighted) {
    std::size_t h = *state.highlighted;
    if (keys.down) {
      h = h + 1;
    } else if (keys.up) {
      h = h > 0 ? h - 1 : 0;
    }
    // The highlight may come from a longer list: position 7 with only 3 rows left becomes 2. After
    // this block it is either empty or a valid position, which the lookups below need.
    state.highlighted = std::min(h, count - 1);
  } else if (keys.down) {
    // Down starts at the first row when nothing is highlighted; Up does nothing then.
    state.highlighted = 0;
  }
  std::optional<std::string> chosen;
  if (keys.enter && state.highlighted) chosen = families.families[rows.rows[*state.highlighted]].family;

  // The rows, in a scroll area; only those in view are drawn, whatever the number of families.
  bool favorites_changed = false;
  const float area = std::clamp(rows.total, kFamilyRow, kMaxRowsHeight);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  if (ui::detail::begin_scrolling_child("##font_rows", ImVec2(w, area), false, ImGuiWindowFlags_NoNav)) {
    const float scroll = ImGui::GetScrollY();
    const float visible = ImGui::GetWindowHeight();
    // Scrolls only on an arrow key, so the wheel can move the highlighted row out of view. A row
    // at 384 in a view of 380 scrolled to 0 needs 384 + 24 - 380 = 28. `scroll` keeps its old
    // value for this frame.
    if ((keys.down || keys.up) && state.highlighted) {
      const float top = rows.top[*state.highlighted];
      if (top < scroll) {
        ImGui::SetScrollY(top);
      } else if (top + kFamilyRow > scroll + visible) {
        ImGui::SetScrollY(top + kFamilyRow - visible);
      }
    }
    // The tops ascend, so a binary search finds the first row whose bottom lies below the view's
    // upper edge. Scrolled to 60 with tops 0, 24, 48 and 72, it looks for a top above 36 and
    // starts at 48.
    const auto first_it = std::upper_bound(rows.top.begin(), rows.top.end(), scroll - kFamilyRow);
    const float row_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImGuiID fav_root = ui::detail::window_id("fav");
    const ImGuiID row_root = ui::detail::window_id("##family");
    ui::detail::WidgetPainter p(ui);
    for (std::size_t r = static_cast<std::size_t>(first_it - rows.top.begin()); r < count; ++r) {
      const float top = rows.top[r];
      if (top >= scroll + visible) break;
      const std::size_t i = rows.rows[r];
      const fonts::FamilyInfo& info = families.families[i];
      const std::string& shown = families.displayed(i);
      ImGui::SetCursorPos(ImVec2(0.0f, top));
      const Pos2 origin = ui::detail::from_im(ImGui::GetCursorScreenPos());
      if (rows.separated[r]) {
        const float y = origin.y - kSeparator * 0.5f;
        p->line_segment({origin.x, y}, {origin.x + row_width, y}, Stroke{1.0f, t.divider});
      }
      // The star is sensed before the row, so a click on it is the star's alone.
      const ImGuiID fav_id = ui::detail::child_id(fav_root, info.family);
      const Rect star_rect{{origin.x + 2.0f, origin.y + 4.0f}, {origin.x + 18.0f, origin.y + 20.0f}};
      const ui::detail::SensedItem star = ui::detail::sense_rect(star_rect, fav_id, ui::detail::Sense::Click);
      const ui::detail::SensedItem row =
          ui::detail::allocate({row_width, kFamilyRow}, ui::detail::child_id(row_root, info.family), ui::detail::Sense::Click);
      const bool is_current = info.family == current;
      const bool highlighted = state.highlighted == r;
      record(ui, row.id, WidgetRole::MenuItem, std::string(utf8::prefix(shown, kFamilyNameBytes)), row.rect, row.hovered,
             is_current);
      record(ui, star.id, WidgetRole::Button, "fav " + std::string(utf8::prefix(info.family, kFamilyNameBytes)), star.rect,
             star.hovered, false);
      // When the row shows the second name, the tooltip gives the family name, the one that is
      // stored and returned.
      if (shown != info.family && (row.hovered || star.hovered)) {
        ui::detail::one_row_tooltip(ui, utf8::prefix(info.family, kFamilyNameBytes));
      }
      const Rect rr = row.rect;
      if (is_current) {
        p->rect_filled(rr, {}, t.row_selected);
      } else if (highlighted || row.hovered || star.hovered) {
        p->rect_filled(rr, {}, t.hover);
      }
      // Later rows of the frame see a star's change at once.
      const auto fav_at = std::ranges::find(favorites, info.family);
      const bool favourite = fav_at != favorites.end();
      paint_star(*p, {origin.x + 10.0f, origin.y + 12.0f}, favourite, t.link, t.text_muted);
      if (star.clicked) {
        if (favourite) {
          std::erase(favorites, info.family);
        } else {
          favorites.push_back(info.family);
        }
        favorites_changed = true;
      }
      {
        ClipScope clip(*p, rr);
        // A family's name is the font's: it reads in its own direction, whatever the interface's.
        const GalleyPtr name = rtl::plain(ui, utf8::prefix(shown, kFamilyNameBytes), FontId{12.0f, FontFamily::proportional()},
                                          t.text, ParagraphDirection::first_strong);
        ui::detail::paint_galley(*p, name, {rr.min.x + 22.0f, rr.min.y + 12.0f}, Align2::left_center(), t.text);
        // Called just for rows in view, so scrolling through a long list renders samples as they
        // appear and not all at once. A sample without a texture leaves the row with its name
        // alone.
        const PreviewCache::Entry& s = sample(ui, view, families, i, t.text);
        if (s.texture) {
          const Rect img{{rr.max.x - 4.0f - s.size.x, rr.center().y - s.size.y * 0.5f},
                         {rr.max.x - 4.0f, rr.center().y + s.size.y * 0.5f}};
          p->image(s.texture, img, Rect{{0.0f, 0.0f}, {1.0f, 1.0f}}, Color32::from_gray(255));
        }
      }
      // A click replaces a pick made with Enter in the same frame.
      if (row.clicked && !star.clicked) chosen = info.family;
    }
    // The area scrolls over every row, drawn or not.
    ImGui::SetCursorPos(ImVec2(0.0f, rows.total));
    // Moving the cursor does not by itself extend a window's content; an item, even an empty one,
    // has to follow at the new place.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
  }
  // A child window must be ended whether or not its beginning returned true, unlike the popup and
  // the combos, which are ended only after true.
  ImGui::EndChild();
  ImGui::PopStyleVar();

  ui.memory().insert_temp(state_id, std::move(state));
  if (favorites_changed) {
    // The command gets the complete list of favourites, not the one that changed.
    json::Array list;
    for (const std::string& f : favorites) list.emplace_back(f);
    json::Object params;
    params.insert_or_assign("favoriteFonts", json::Value(std::move(list)));
    (void)app.run("prefs.set", json::Value(std::move(params)));
  }
  // Acts on the popup being drawn, so it must run before the caller ends it. A click on a star or
  // the toggle leaves the menu open.
  if (keys.escape || chosen) ImGui::CloseCurrentPopup();
  return chosen;
}

std::optional<std::string> font_popup(CommandContext app, Context& ui, const Response& button, const FamilyList& families,
                                      std::string_view current) {
  ui.impl().make_current();
  if (button.id == Id{}) return std::nullopt;
  record(ui, static_cast<ImGuiID>(button.id.value), WidgetRole::Button, family_label(families, current), button.rect,
         button.hovered, false);
  const std::optional<ImGuiID> popup = ui::detail::button_popup(button, "font_menu");
  if (!popup) return std::nullopt;
  ui::detail::next_popup_below(button.rect);
  std::optional<std::string> chosen;
  if (ImGui::BeginPopupEx(*popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    chosen = font_menu_body(app, ui, families, current, button.rect.width());
    ImGui::EndPopup();
  }
  return chosen;
}

// Draws the closed box with `face` on it and returns whether its list is open. The caller must
// call ImGui::EndCombo() after true and must not after false.
bool begin_combo(Context& ui, std::string_view id, std::string_view face, float width, ParagraphDirection direction) {
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return false;
  const Tokens t = Tokens::get_or_dark(ui);
  const float w = std::isfinite(width) && width > 1.0f ? width : 1.0f;
  // Under mirrored rows the box stands at the mirror image of its place with its arrow at the left,
  // and its list opens there.
  const Pos2 at = ui::detail::from_im(ImGui::GetCursorScreenPos());
  const Rect laid{at, {at.x + w, at.y + ImGui::GetFrameHeight()}};
  const Rect box = rtl::rows_mirrored() ? ui::detail::window_flip().rect(laid) : laid;
  // The painter of this window, taken before the list (another window) may open.
  ui::detail::WidgetPainter p(ui);
  ImGui::SetNextItemWidth(w);
  const std::string label = "##" + std::string(id);
  // The toolkit gets an empty preview; the face is painted below, in its own direction and clipped
  // clear of the arrow.
  const bool open = ui::detail::begin_combo(label.c_str(), "", ImGuiComboFlags_None);
  record(ui, ui::detail::child_id(ImGui::GetCurrentWindow()->ID, id), WidgetRole::Button, std::string(id), box, false, open);
  record(ui, 0, WidgetRole::Label, std::string(utf8::prefix(face, kFamilyNameBytes)), box, false, false);
  const ui::detail::Flip f = ui::detail::flip(box);
  const float pad = ImGui::GetStyle().FramePadding.x;
  // A square of the frame's height is left for the arrow. In a box 100 wide and 20 high with a
  // padding of 4, the text has 4 to 80, or 20 to 96 when mirrored.
  const Rect text_box = f.rect(Rect{{box.min.x + pad, box.min.y}, {box.max.x - ImGui::GetFrameHeight(), box.max.y}});
  if (text_box.width() > 0.0f) {
    ClipScope clip(*p, text_box);
    ui::detail::paint_galley(*p, rtl::plain(ui, utf8::prefix(face, kFamilyNameBytes), FontId{12.0f, FontFamily::proportional()}, t.text, direction),
                             f.pos({box.min.x + pad, text_box.center().y}), f.align(Align2::left_center()), t.text);
  }
  return open;
}

std::optional<std::string> font_combo(CommandContext app, Context& ui, std::string_view id, std::string_view current,
                                      float width) {
  const std::shared_ptr<const FamilyList> list = font_menu(app, ui);
  ui.impl().make_current();
  // Applies to the next window begun, so it has to stand directly before the combo. The 440 leaves
  // room for the search row above the at most 380 of rows.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 440.0f));
  if (!begin_combo(ui, id, family_label(*list, current), width, ParagraphDirection::first_strong)) return std::nullopt;
  std::optional<std::string> chosen = font_menu_body(app, ui, *list, current, width);
  ImGui::EndCombo();
  return chosen;
}

// Picks "Regular" if the family has it, else its first style, else an empty one: a family with
// only "Light" and "Bold", in that order, gets "Light". Family and style go out in one command, so
// the text is not left with the new family and the old family's style.
void apply_font_family(CommandContext app, std::string_view family) {
  const std::vector<std::string> styles = app.session().fonts().scoped(font_scope(app.session())).styles(family);
  std::string style;
  if (std::ranges::find(styles, "Regular") != styles.end()) {
    style = "Regular";
  } else if (!styles.empty()) {
    style = styles.front();
  }
  json::Object attrs;
  attrs.insert_or_assign("fontFamily", json::Value(std::string(family)));
  attrs.insert_or_assign("fontStyle", json::Value(std::move(style)));
  json::Object params;
  params.insert_or_assign("attrs", json::Value(std::move(attrs)));
  (void)app.run("type.char", json::Value(std::move(params)));
}

void font_style_picker(CommandContext app, Context& ui, std::string_view family, std::string_view current, float width) {
  const std::vector<std::string> styles = app.session().fonts().scoped(font_scope(app.session())).styles(family);
  // The styles are the font's names: each reads in its own direction.
  if (!begin_combo(ui, "font_style", current.empty() ? kDash : current, width, ParagraphDirection::first_strong)) return;
  std::optional<std::string> chosen;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (picker_row(ui, static_cast<int>(i), styles[i], styles[i] == current, std::max(width, 1.0f), std::nullopt, ParagraphDirection::first_strong)) {
      chosen = styles[i];
    }
  }
  // The popup can only be closed from inside, before EndCombo(); the command waits until the combo
  // is finished.
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
  if (chosen) {
    json::Object attrs;
    attrs.insert_or_assign("fontStyle", json::Value(std::move(*chosen)));
    json::Object params;
    params.insert_or_assign("attrs", json::Value(std::move(attrs)));
    (void)app.run("type.char", json::Value(std::move(params)));
  }
}

void para_style_picker(CommandContext app, Context& ui, std::string_view current, bool overridden, float width) {
  // These names are stored in the document as they stand here. Only their display is translated;
  // comparisons and the command use the stored name.
  static constexpr std::array<std::string_view, 3> kSpecial{"[None]", "[Basic Paragraph]", "[No Paragraph Style]"};
  const std::string& language = app.ui_state.language;
  const auto shown = [&](std::string_view name) -> std::string {
    if (std::ranges::find(kSpecial, name) != kSpecial.end()) return std::string(i18n::tr(language, name));
    return std::string(name);
  };
  // A built-in style's translated name reads as the interface does, a name the user gave in its own
  // direction.
  const auto direction = [&](std::string_view name) {
    return shown(name) == name ? ParagraphDirection::first_strong : ParagraphDirection::interface;
  };
  std::string face = shown(current);
  // The plus sign marks text whose formatting departs from the style.
  if (overridden) face += "+";
  if (!begin_combo(ui, "para_style", face, width, direction(current))) return;
  // Pointers into the document's own styles, good only while the document does not change. The
  // pick is therefore copied into `chosen` and the command runs after the last use of the
  // pointers.
  std::vector<const std::string*> names;
  if (const DocState* doc = app.session().active_doc()) {
    const qv::styles::Styles& set = doc->document->styles_or_default();
    names.reserve(set.paragraph.size());
    for (const qv::styles::ParagraphStyle& s : set.paragraph) {
      // Left out of the list, though it can still appear on the face when it is the current style.
      if (s.name != "[No Paragraph Style]") names.push_back(&s.name);
    }
  }
  std::optional<std::string> chosen;
  // Only the rows in view are drawn, whatever the number of styles.
  ImGuiListClipper clipper;
  // The clipper works out which rows are in view from this height, so it must match the 20 that
  // picker_row() uses plus the spacing; otherwise rows would be skipped or misplaced.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(names.size(), INT32_MAX)), 20.0f + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string& name = *names[static_cast<std::size_t>(i)];
      if (picker_row(ui, i, shown(name), name == current, std::max(width, 1.0f), std::nullopt, direction(name))) chosen = name;
    }
  }
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndCombo();
  if (chosen) {
    json::Object params;
    params.insert_or_assign("name", json::Value(std::move(*chosen)));
    // Applying a style from here also clears the overrides, including when the current style is
    // picked again.
    params.insert_or_assign("clearOverrides", json::Value(true));
    (void)app.run("style.paragraph.apply", json::Value(std::move(params)));
  }
}

}  // namespace qv::ui::panels
