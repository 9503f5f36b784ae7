// The credits' orderings and number texts, and the two tabs on the toolkit (its tables, combo and
// selectables). Names are lower-cased with ICU's case mapping: the one place here that sees ICU.
#include "ui/about/credits.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"

namespace qv::ui::credits {

namespace {

// Where a contributor's login leads: their profile on the code-hosting service.
constexpr std::string_view kProfilePrefix = "https://github.com/";

// The text lower-cased by Unicode's full case mapping; the bytes as they are where ICU refuses them
// (text that is not UTF-8).
std::string lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened once, on the first call, and closed at exit. If opening failed, the null map makes each
  // call return its text unchanged.
  static const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                                       &ucasemap_close);
  if (!map) return std::string(text);
  // Lower-casing can lengthen UTF-8 text, so there is some room to spare; most names then need a
  // single pass.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    // Returns the full length of the result even when the buffer is too small, which is what sizes
    // the second attempt.
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // The second buffer has no room for a terminator. ICU reports that as a warning and not as a
      // failure, so the result is still accepted below.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    // Cuts off the unused rest of the buffer; otherwise the trailing zero bytes would take part in
    // comparisons.
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

// The key names are sorted by: the shown name without its leading @ signs and in lower case, so
// "@Bob" sorts as "bob" beside display names that have no @. A name of nothing but @ gives an
// empty key.
std::string name_key(const Contributor& c, std::uint8_t names) {
  const std::string shown = shown_name(c, names);
  const std::size_t first = shown.find_first_not_of('@');
  return lower(first == std::string::npos ? std::string_view() : std::string_view(shown).substr(first));
}

// Plain byte order, which for UTF-8 is the order of code points and not that of any language's
// alphabet.
std::weak_ordering bytes(std::string_view a, std::string_view b) {
  const int r = a.compare(b);
  return r < 0 ? std::weak_ordering::less : r > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// A signed delta as a sign and a magnitude: comparing and showing need no wider type.
struct Delta {
  // Zero is never marked negative by delta_of, so equal counts have a single form and compare as
  // equal.
  bool negative = false;
  std::uint64_t magnitude = 0;
};
// Subtracts the smaller from the larger, so the unsigned difference can't wrap: 3 added and 10
// deleted give a negative 7.
Delta delta_of(std::uint64_t added, std::uint64_t deleted) {
  return added >= deleted ? Delta{false, added - deleted} : Delta{true, deleted - added};
}
std::weak_ordering compare_delta(Delta a, Delta b) {
  if (a.negative != b.negative) return a.negative ? std::weak_ordering::less : std::weak_ordering::greater;
  if (a.magnitude == b.magnitude) return std::weak_ordering::equivalent;
  const bool smaller = a.magnitude < b.magnitude;
  // Between negative values the larger magnitude is the lesser one. For +3 and +5 `smaller` is
  // true and the answer is less; for −3 and −5 it's also true, but the sign turns the answer into
  // greater.
  return smaller != a.negative ? std::weak_ordering::less : std::weak_ordering::greater;
}

std::weak_ordering compare_date(std::string_view a, std::string_view b) {
  // A missing date counts as later than any other, so it comes last in ascending order and first
  // once sorted reverses the result.
  if (a.empty() != b.empty()) return a.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  return bytes(a, b);
}

// Zero gets a plus sign. The minus is the typographic character and not the ASCII hyphen, which
// matters to anything that searches or parses this text.
std::string sign_and(bool negative, std::uint64_t magnitude) {
  return (negative ? std::string("\u2212") : std::string("+")) + group(magnitude);
}

}  // namespace

// 1 asks for the display name and 2 for the real name. Where that name is absent, or for another
// value, the login stands in with an @ in front, so there is always something to show.
std::string shown_name(const Contributor& c, std::uint8_t names) {
  if (names == 1 && c.display_name) return *c.display_name;
  if (names == 2 && c.real_name) return *c.real_name;
  return "@" + c.login;
}

// The keys follow the order of the sort labels and of the table's columns, so a change to one
// needs the same change in the others. Key 0 lower-cases both names on each call; sorted avoids
// that with keys made beforehand.
std::weak_ordering compare(const Contributor& a, const Contributor& b, std::uint8_t names, std::uint8_t key) {
  switch (key) {
    case 0: return bytes(name_key(a, names), name_key(b, names));
    case 1: return a.merged_prs <=> b.merged_prs;
    case 2: return a.commits <=> b.commits;
    case 3: return a.lines_added <=> b.lines_added;
    case 4: return a.lines_deleted <=> b.lines_deleted;
    case 5: return compare_delta(delta_of(a.lines_added, a.lines_deleted), delta_of(b.lines_added, b.lines_deleted));
    case 6: return a.binary_added <=> b.binary_added;
    case 7: return a.binary_removed <=> b.binary_removed;
    case 8: return compare_date(a.first_commit, b.first_commit);
    case 9: return compare_date(a.last_commit, b.last_commit);
    // An unknown key treats records as equal, which leaves sorted with its name order.
    default: return std::weak_ordering::equivalent;
  }
}

// Returns pointers into `records`, so the records must outlive the result and stay where they are.
std::vector<const Contributor*> sorted(std::span<const Contributor> records, std::uint8_t names, std::uint8_t sort,
                                       bool ascending) {
  std::vector<const Contributor*> out;
  out.reserve(records.size());
  for (const Contributor& c : records) out.push_back(&c);
  // The name keys once per record: ICU's case mapping is the costly part of a comparison.
  std::vector<std::string> keys;
  keys.reserve(records.size());
  for (const Contributor& c : records) keys.push_back(name_key(c, names));
  const auto key_of = [&](const Contributor* c) -> const std::string& {
    // The pointer's distance from the first record is its index. The keys were filled in record
    // order, so they still match while the pointers are being moved about.
    return keys[static_cast<std::size_t>(c - records.data())];
  };
  std::ranges::stable_sort(out, [&](const Contributor* a, const Contributor* b) {
    std::weak_ordering o = sort == 0 ? bytes(key_of(a), key_of(b)) : compare(*a, *b, names, sort);
    // Reverses just the chosen column. Ties below still go by name from first to last, so two
    // people with 5 commits each keep the same order in both directions.
    if (!ascending) o = 0 <=> o;
    if (o != 0) return o < 0;
    const std::weak_ordering by_name = bytes(key_of(a), key_of(b));
    if (by_name != 0) return by_name < 0;
    // Names can be equal, for instance when they differ only in case, and then the login decides.
    // If that is equal too, the stable sort keeps the records' order.
    return a->login < b->login;
  });
  return out;
}

std::string group(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the number of digits left is a multiple of three, but not at the very
    // front: 1234567 has 6 left at index 1 and 3 left at index 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string signed_group(std::int64_t n) {
  // The negation is done in unsigned arithmetic, because the lowest 64-bit value has no positive
  // counterpart: it gives 9,223,372,036,854,775,808 where negating the signed value would
  // overflow.
  const std::uint64_t magnitude = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return sign_and(n < 0, magnitude);
}

// Takes the two counts rather than a signed difference, so it works for values beyond the signed
// range.
std::string delta_text(std::uint64_t added, std::uint64_t deleted) {
  const Delta d = delta_of(added, deleted);
  return sign_and(d.negative, d.magnitude);
}

std::string shown_date(std::string_view date) {
  if (date.empty()) return "\u2014";
  // Ten bytes hold a full year, month and day. Shorter texts, such as a year alone, pass
  // unchanged.
  if (date.size() <= 10) return std::string(date);
  std::size_t cut = 10;
  // Never inside a UTF-8 sequence: back to the start of the character the eleventh byte belongs to.
  while (cut > 0 && (static_cast<unsigned char>(date[cut]) & 0xC0) == 0x80) --cut;
  // Cuts off what follows the day, such as a time. With more than ten bytes present, the index 10
  // read above is inside the text.
  return std::string(date.substr(0, cut));
}

std::string percent(std::uint64_t commits, std::uint64_t total) {
  // Avoids a division by zero. This text has no decimal, unlike the others: 1 of 3 gives "33.3%".
  if (total == 0) return "0%";
  char buf[32];
  // The largest possible result has 22 digits before the point, so it fits in the 32 bytes with
  // its decimal, sign and terminator.
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * static_cast<double>(commits) / static_cast<double>(total));
  return buf;
}

// Fills a translated sentence, so a translation may put the values in another order or leave some
// out.
std::string Contributor::summary(std::string_view language) const {
  std::string form(i18n::tr(language,
                            "@{login}: {prs} PRs, {commits} commits, +{added} / \u2212{deleted} lines (\u0394 {delta}), "
                            "+{binary_added} / \u2212{binary_removed} binary assets, {first} \u2013 {last}"));
  // The recorded texts last: a login holding a placeholder's name must not be filled in itself.
  const std::pair<std::string_view, std::string> values[] = {
      {"{prs}", std::to_string(merged_prs)},
      {"{commits}", std::to_string(commits)},
      {"{added}", group(lines_added)},
      {"{deleted}", group(lines_deleted)},
      {"{delta}", delta_text(lines_added, lines_deleted)},
      {"{binary_added}", std::to_string(binary_added)},
      {"{binary_removed}", std::to_string(binary_removed)},
      {"{first}", shown_date(first_commit)},
      {"{last}", shown_date(last_commit)},
      {"{login}", login},
  };
  for (const auto& [name, value] : values) {
    // Replaces the first occurrence. The opening brace is part of the search, so "{added}" doesn't
    // match inside "{binary_added}".
    if (const std::size_t at = form.find(name); at != std::string::npos) form.replace(at, name.size(), value);
  }
  return form;
}

// ---- The tabs ----

namespace {

// The fixed key under which the tab's choices are kept in the context's memory between frames.
Id view_id() { return Id::from_name("credits_view"); }

// The placeholder NAME of a translated form replaced by VALUE (left as it is where the translation lacks it).
void fill(std::string& form, std::string_view name, const std::string& value) {
  if (const std::size_t at = form.find(name); at != std::string::npos) form.replace(at, name.size(), value);
}

// The display order last sorted, with what it was sorted from: sorting lower-cases every shown name
// through ICU, work the tab would otherwise redo every frame it is open. The records are known by
// their address and count (the build's own never change).
struct SortedOrder {
  // Identifies the records by where they are, not by content: a change made in place, with the
  // same address and count, would go unnoticed and keep the old order.
  const Contributor* records = nullptr;
  std::size_t count = 0;
  std::uint8_t names = 0, sort = 0;
  bool ascending = true;
  std::vector<const Contributor*> order;
};

// The returned reference points into the cache, so it's valid until the next call that sorts
// again. contributors_ui calls it once and uses the result for that frame.
const std::vector<const Contributor*>& order_of(Context& ctx, std::span<const Contributor> records, const View& v) {
  SortedOrder& last = ctx.memory().get_temp_mut_or_default<SortedOrder>(Id::from_name("credits_order"));
  if (last.records != records.data() || last.count != records.size() || last.names != v.names ||
      last.sort != v.sort || last.ascending != v.ascending) {
    last = {records.data(), records.size(), v.names, v.sort, v.ascending, sorted(records, v.names, v.sort, v.ascending)};
  }
  return last.order;
}

// Describes the toolkit's most recent item, so it has to follow the widget directly; another item
// in between would be recorded in its place.
void record_item(Context& ctx, WidgetRole role, std::string_view label, bool selected = false) {
  if (!ctx.widget_recording()) return;
  ctx.record_widget({Id{ImGui::GetItemID()}, role, std::string(label),
                     {detail::from_im(ImGui::GetItemRectMin()), detail::from_im(ImGui::GetItemRectMax())},
                     WidgetState{true, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected, false}});
}

// A choice as wide as the text it shows: the toolkit draws that in display order, whose width is not
// the stored text's (an Arabic label's letters joined). Under mirrored rows it stands at the mirror
// image of its place.
bool selectable(Context& ctx, std::string_view label, bool selected) {
  const std::string shown = rtl::display_order(label);
  const float width = ImGui::CalcTextSize(shown.c_str()).x;
  bool clicked = false;
  {
    // Lives just for this block, so the mirroring covers the choice alone and has ended before the
    // item is recorded.
    const ui::detail::MirroredItem mirrored(width);
    clicked = ImGui::Selectable(shown.c_str(), selected, 0, ImVec2(width, 0.0f));
  }
  // Records the stored label and the selection from before the click; the new state shows in the
  // next frame.
  record_item(ctx, WidgetRole::Button, label, selected);
  return clicked;
}

// A vertical line between the bar's groups, at the mirror image of its place under mirrored rows.
void bar_separator() {
  ImGui::SameLine();
  {
    const ui::detail::MirroredItem mirrored(1.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  }
  ImGui::SameLine();
}

// A new key brings its own default direction. Picking the current key again in the sort list
// therefore also undoes a reversed order.
void choose(View& v, std::uint8_t key) {
  v.sort = key;
  v.ascending = ascending_by_default(key);
}

// A name that leads to the contributor's profile, the summary as its tooltip.
void name_link(Context& ctx, const Contributor& c, std::uint8_t names, Color32 link, std::string_view language) {
  // The visible name depends on the chosen kind, but the profile address below is built from the
  // login.
  const std::string name = shown_name(c, names);
  ImGui::PushStyleColor(ImGuiCol_Text, detail::toolkit_color4(link));
  ImGui::PushID(c.login.c_str());
  ImGui::TextUnformatted(rtl::display_order(name).c_str());
  // Text, tooltip and click all belong to the item just submitted; popping the id and colour adds
  // no item, so the queries below still refer to the name.
  ImGui::PopID();
  ImGui::PopStyleColor();
  record_item(ctx, WidgetRole::Link, name);
  if (ImGui::IsItemHovered()) {
    ctx.set_cursor_icon(CursorIcon::PointingHand);
    ui::detail::one_row_tooltip(ctx, c.summary(language));
  }
  if (ImGui::IsItemClicked()) ctx.open_url(std::string(kProfilePrefix) + c.login);
}

void cell(Context& ctx, const std::string& text) {
  ImGui::TextUnformatted(rtl::display_order(text).c_str());
  record_item(ctx, WidgetRole::Label, text);
}

}  // namespace

void contributors_ui(Context& ctx, const Data& data, std::string_view language) {
  ctx.impl().make_current();
  // A working copy, with defaults the first time the tab is shown. The controls change the copy
  // and the last line stores it, so an early return added in between would lose the user's choice.
  View v = ctx.memory().get_temp<View>(view_id()).value_or(View{});
  const Tokens t = Tokens::get_or_dark(ctx);

  // The bar, the counts and the empty state read from the right in a right-to-left language, as the
  // dialogs' rows do; the list of names keeps its flow.
  std::optional<rtl::MirroredRows> mirrored(std::in_place, i18n::right_to_left(language));
  rtl::label(ctx, std::string(i18n::tr_context(language, "Show", "credits")));
  // The names stay in their source form here and are translated when drawn, because the array is
  // shared by all languages.
  static constexpr std::string_view kNames[] = {i18n::mark("Username"), i18n::mark("Display name"),
                                                i18n::mark("Real name")};
  for (std::uint8_t i = 0; i < 3; ++i) {
    ImGui::SameLine();
    if (selectable(ctx, i18n::tr(language, kNames[i]), v.names == i)) v.names = i;
  }
  bar_separator();
  rtl::label(ctx, std::string(i18n::tr(language, "Sort")));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170.0f);
  // The minimum keeps a stored key beyond 9 from reading past the labels.
  const std::string current(i18n::tr(language, kSortLabels[std::min<std::uint8_t>(v.sort, 9)]));
  if (ui::detail::begin_combo("##credits_sort", current)) {
    for (std::uint8_t k = 0; k < 10; ++k) {
      if (selectable(ctx, i18n::tr(language, kSortLabels[k]), v.sort == k)) choose(v, k);
    }
    ImGui::EndCombo();
  }
  record_item(ctx, WidgetRole::Button, "credits_sort");
  ImGui::SameLine();
  // Chosen before the click is handled, so the text drawn and the one recorded are the same; the
  // turned arrow appears in the next frame.
  const char* arrow = v.ascending ? "\u25b2" : "\u25bc";
  bool reverse = false;
  {
    const ui::detail::MirroredItem at(ImGui::CalcTextSize(arrow).x + 2.0f * ImGui::GetStyle().FramePadding.x);
    reverse = ImGui::SmallButton(arrow);
  }
  if (reverse) v.ascending = !v.ascending;
  record_item(ctx, WidgetRole::Button, arrow);
  if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(ctx, i18n::tr(language, "Reverse the order"));
  bar_separator();
  if (selectable(ctx, i18n::tr(language, "Grab bag"), v.layout == 0)) v.layout = 0;
  ImGui::SameLine();
  if (selectable(ctx, i18n::tr(language, "Table"), v.layout == 1)) v.layout = 1;

  // Fetched after the bar, so a choice made there applies in this frame. A click on a table header
  // comes later and shows its order in the next one.
  const std::vector<const Contributor*>& order = order_of(ctx, data.contributors, v);
  std::string counts(i18n::tr(language, "{contributors} contributors \u00b7 {commits} commits"));
  fill(counts, "{contributors}", group(order.size()));
  fill(counts, "{commits}", group(data.total_commits));
  rtl::label(ctx, counts);
  ImGui::Separator();
  // Ends the mirroring before the names are drawn. With no records it stays on until the function
  // returns, so the empty-state line is mirrored too.
  if (!order.empty()) mirrored.reset();
  if (ImGui::BeginChild("##credits_scroll", ImVec2(0, 0), false)) {
    if (order.empty()) {
      rtl::label(ctx, std::string(i18n::tr(language, "No contributor data was built into this copy.")));
    } else if (v.layout == 0) {
      // One wrapped flow of names.
      const float right = ImGui::GetContentRegionMaxAbs().x;
      for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
          ImGui::SameLine();
          ImGui::TextUnformatted("\u00b7");
          const std::string next = shown_name(*order[i], v.names);
          const float width = ImGui::CalcTextSize(next.c_str()).x + ImGui::GetStyle().ItemSpacing.x;
          // The next name joins this line only if it ends before the right edge, counting the gap
          // SameLine adds. Otherwise it starts a new line and the dot stays at the end of the old
          // one.
          if (ImGui::GetItemRectMax().x + width < right) ImGui::SameLine();
        }
        name_link(ctx, *order[i], v.names, t.link, language);
      }
    } else if (ImGui::BeginTable("credits_table", 10, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
      for (std::uint8_t k = 0; k < 10; ++k) {
        // The first call opens the header row itself; the contributors' rows further down start
        // theirs explicitly.
        ImGui::TableNextColumn();
        std::string header(i18n::tr_context(language, kHeaders[k], "credits"));
        if (k == v.sort) header += v.ascending ? " \u25b2" : " \u25bc";
        // Keeps the header buttons apart even if two columns have the same text in some language.
        ImGui::PushID(k);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        if (ImGui::SmallButton(rtl::display_order(header).c_str())) {
          // A click on the sorted column turns it round; on another column it selects that one in
          // its default direction.
          if (k == v.sort) {
            v.ascending = !v.ascending;
          } else {
            choose(v, k);
          }
        }
        ImGui::PopStyleColor();
        ImGui::PopID();
        record_item(ctx, WidgetRole::Button, header);
        if (ImGui::IsItemHovered()) ui::detail::one_row_tooltip(ctx, i18n::tr(language, kSortLabels[k]));
      }
      for (const Contributor* c : order) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        name_link(ctx, *c, v.names, t.link, language);
        // The order matches sort keys 1 to 9, so each value stands under its header. Counts are
        // grouped in threes, apart from the pull requests, which are shown as plain digits.
        for (const std::string& text :
             {std::to_string(c->merged_prs), group(c->commits), group(c->lines_added), group(c->lines_deleted),
              delta_text(c->lines_added, c->lines_deleted), group(c->binary_added), group(c->binary_removed),
              shown_date(c->first_commit), shown_date(c->last_commit)}) {
          ImGui::TableNextColumn();
          cell(ctx, text);
        }
      }
      ImGui::EndTable();
    }
  }
  // Called whether or not the child was drawn, as the toolkit requires, whereas EndTable belongs
  // to a table that did begin.
  ImGui::EndChild();
  ctx.memory().insert_temp(view_id(), v);
}

// Shows the models in the order of the data: there is no sorting and no state kept between frames,
// and without models only the header row appears.
void models_ui(Context& ctx, const Data& data, std::string_view language) {
  ctx.impl().make_current();
  if (ImGui::BeginChild("##credits_models_scroll", ImVec2(0, 0), false)) {
    if (ImGui::BeginTable("credits_models", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
      for (const char* h :
           {i18n::mark("Company"), i18n::mark("Model"), i18n::mark("Version"), i18n::mark("Commits"),
            i18n::mark("% of all commits"), i18n::mark("Lines +/\u2212")}) {
        ImGui::TableNextColumn();
        cell(ctx, std::string(i18n::tr(language, h)));
      }
      for (const Model& m : data.models) {
        ImGui::TableNextRow();
        // Six texts for the six headers above, in the same order. The percentage is of the
        // project's total commits and not of the sum over the models, so the column need not add
        // up to 100.
        for (const std::string& text : {m.maker, m.model, m.version, group(m.commits), percent(m.commits, data.total_commits),
                                        "+" + group(m.lines_added) + " / \u2212" + group(m.lines_deleted)}) {
          ImGui::TableNextColumn();
          cell(ctx, text);
        }
      }
      ImGui::EndTable();
    }
  }
  ImGui::EndChild();
}

}  // namespace qv::ui::credits
