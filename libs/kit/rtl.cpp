// The entry points of interface text and the cache of right-to-left layouts. Labels are items of Dear
// ImGui's current window (imgui_internal.h for the item calls, the window's line and the table cell).
#include "kit/rtl.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/utf8.hpp"
#include "compose/bidi.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/unicode.hpp"
#include "kit/detail/widget_kit.hpp"

namespace qv::ui::rtl {

bool may_have_rtl(std::string_view text) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t first = n;  // the first block or word with a byte of 128 or above
  if (n >= 64) {
    for (; i + 64 <= n; i += 64) {
      std::uint64_t w[8];
      std::memcpy(w, p + i, sizeof w);
      if (((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & kHigh) != 0) {
        first = i;
        break;
      }
    }
  }
  if (first == n) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, sizeof w);
      if ((w & kHigh) != 0) {
        first = i;
        break;
      }
    }
  }
  if (first == n) {
    for (; i < n; ++i) {
      if ((static_cast<unsigned char>(p[i]) & 0x80) != 0) {
        first = i;
        break;
      }
    }
  }
  // Every byte before `first` is ASCII, so decoding may start there.
  for (std::size_t pos = first; pos < n;) {
    if (detail::starts_rtl(utf8::next_code_point(text, pos))) return true;
  }
  return false;
}

std::string isolate(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (bidi::is_strong_rtl(utf8::next_code_point(text, pos))) {
      std::string out;
      out.reserve(text.size() + 6);
      out += "\u2068";
      out += text;
      out += "\u2069";
      return out;
    }
  }
  return std::string(text);
}

// ---- The cache ----

GalleyPtr LayoutCache::lookup(std::uint64_t probe, std::uint64_t key, const LayoutJob& job, std::uint64_t frame) {
  if (probe_ != probe) {
    entries_.clear();
    probe_ = probe;
  }
  if (frame != frame_) {
    frame_ = frame;
    if (entries_.size() > kMaxEntries) trim(frame);
  }
  if (uses_ != std::numeric_limits<std::uint64_t>::max()) ++uses_;
  const auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.layout || !(it->second.layout->job == job)) return nullptr;
  it->second.last_use = uses_;
  it->second.last_frame = frame;
  return it->second.layout;
}

void LayoutCache::insert(std::uint64_t key, GalleyPtr layout, std::uint64_t frame) {
  if (entries_.size() >= kMaxEntries) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    }
    // The texts of this frame and the one before stay, up to the hard limit.
    if (oldest->second.last_frame + 1 < frame || entries_.size() >= kMaxFrameEntries) entries_.erase(oldest);
  }
  entries_[key] = CachedLayout{std::move(layout), uses_, frame};
}

void LayoutCache::trim(std::uint64_t frame) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stale;  // last use, key
  for (const auto& [key, entry] : entries_) {
    if (entry.last_frame + 1 < frame) stale.emplace_back(entry.last_use, key);
  }
  std::ranges::sort(stale);
  for (const auto& [use, key] : stale) {
    if (entries_.size() <= kMaxEntries) break;
    entries_.erase(key);
  }
}

Id layout_cache_id() {
  static const Id id = Id::from_name("quorvel.rtl.layout-cache");
  return id;
}

namespace {

// The layouts of jobs past the cache's limits: too large to hash into the cache on every lookup, and
// too costly (a paragraph's breaking grows with the square of its lines) to lay out anew each frame.
// The same text shown every frame is found again with one hash and one comparison.
struct LargeLayouts {
  static constexpr std::size_t kEntries = 4;
  struct Entry {
    std::uint64_t key = 0;
    GalleyPtr layout;
  };
  std::vector<Entry> entries;  // most recently used last
  std::uint64_t generation = 0;
};

Id large_layouts_id() {
  static const Id id = Id::from_name("quorvel.rtl.large-layouts");
  return id;
}

}  // namespace

GalleyPtr layout(Context& ctx, LayoutJob job) {
  if (!may_have_rtl(job.text)) return ctx.layout(std::move(job));
  // Settled before the key is made: the same text is cached apart in each direction, and a change
  // of the interface's language finds no layout of the other.
  settle_direction(ctx, job);
  Memory& memory = ctx.memory();
  // The probe is the generation the layout will be made in: the fonts are baked first when text is
  // laid out before the first pass.
  ctx.fonts().impl().ensure_built();
  const std::uint64_t probe = ctx.fonts().generation();
  const std::uint64_t key = layout_job_hash(job);
  // The caches are changed in place (taking them out and putting them back would free and make a
  // slot of the memory on every lookup); a layout is made without one in hand, as it lays text out
  // through the context, which may lay out more and use the caches itself.
  if (job.text.size() > kMaxCachedBytes || job.sections.size() > kMaxCachedSections) {
    LargeLayouts& memo = memory.get_temp_mut_or_default<LargeLayouts>(large_layouts_id());
    if (memo.generation != probe) memo = LargeLayouts{{}, probe};
    for (auto it = memo.entries.begin(); it != memo.entries.end(); ++it) {
      if (it->key == key && it->layout->job == job) {
        GalleyPtr found = it->layout;
        memo.entries.erase(it);
        memo.entries.push_back({key, found});
        return found;
      }
    }
    GalleyPtr laid = layout_uncached(ctx, std::move(job));
    LargeLayouts& after =
        memory.get_temp_mut_or_insert_with<LargeLayouts>(large_layouts_id(), [&] { return LargeLayouts{{}, probe}; });
    if (after.entries.size() >= LargeLayouts::kEntries) after.entries.erase(after.entries.begin());
    after.entries.push_back({key, laid});
    return laid;
  }
  const std::uint64_t frame = ctx.frame_nr();
  if (GalleyPtr hit = memory.get_temp_mut_or_default<LayoutCache>(layout_cache_id()).lookup(probe, key, job, frame)) {
    return hit;
  }
  GalleyPtr laid = layout_uncached(ctx, std::move(job));
  memory.get_temp_mut_or_default<LayoutCache>(layout_cache_id()).insert(key, laid, frame);
  return laid;
}

GalleyPtr plain(Context& ctx, std::string_view text, const FontId& font, Color32 color, ParagraphDirection direction) {
  LayoutJob job = LayoutJob::simple_singleline(std::string(text), font, color);
  job.paragraph_direction = direction;
  return layout(ctx, std::move(job));
}

GalleyPtr truncated(Context& ctx, std::string_view text, const FontId& font, Color32 color, float width,
                    ParagraphDirection direction) {
  LayoutJob job = LayoutJob::simple_singleline(std::string(text), font, color);
  job.paragraph_direction = direction;
  job.wrap = TextWrapping::truncate_at_width(std::isfinite(width) && width > 0.0f ? width : 0.0f);
  return layout(ctx, std::move(job));
}

namespace {

std::string_view plain_text_of(const WidgetText& text) {
  if (const auto* s = std::get_if<std::string>(&text)) return *s;
  if (const auto* j = std::get_if<LayoutJob>(&text)) return j->text;
  const GalleyPtr& g = std::get<GalleyPtr>(text);
  return g ? std::string_view(g->job.text) : std::string_view();
}

// How the current window takes its text: the style's mode, else by the place the text is drawn in (a
// table column that fits its contents, or after SameLine, extends; otherwise text wraps).
TextWrapMode current_wrap_mode(Context& ctx) {
  if (ctx.style().wrap_mode) return *ctx.style().wrap_mode;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (ImGuiTable* table = g.CurrentTable; table != nullptr && table->CurrentColumn >= 0) {
    const ImGuiTableColumn& column = table->Columns[table->CurrentColumn];
    const bool fits_contents =
        (column.Flags & ImGuiTableColumnFlags_WidthFixed) != 0 && !(column.InitStretchWeightOrWidth > 0.0f);
    return fits_contents ? TextWrapMode::Extend : TextWrapMode::Wrap;
  }
  return g.CurrentWindow->DC.CurrLineSize.y > 0.0f ? TextWrapMode::Extend : TextWrapMode::Wrap;
}

// The width left for the next item: the cell's in a table, up to the wrap position where one was
// pushed (tooltips push one). None where the window does not know it yet (a window fitting itself to
// its contents): text there is not limited.
float available_width() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  float avail = ImGui::GetContentRegionAvail().x;
  if (window->DC.TextWrapPos >= 0.0f) avail = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, window->DC.TextWrapPos);
  return std::isfinite(avail) && avail > 0.0f ? avail : std::numeric_limits<float>::infinity();
}

TextWrapping wrapping_for(TextWrapMode mode, float width) {
  TextWrapping w;
  w.overflow_character = U'\u2026';
  switch (mode) {
    case TextWrapMode::Extend:
      break;
    case TextWrapMode::Wrap:
      w.max_width = width;
      break;
    case TextWrapMode::Truncate:
      w.max_width = width;
      w.max_rows = 1;
      w.break_anywhere = true;
      break;
  }
  return w;
}

// The text as a job in the window's style (body text, vertically centred, in the colour the widget
// paints it with), wrapped as the window wraps.
LayoutJob string_job(Context& ctx, std::string text) {
  TextFormat f = TextFormat::simple(ctx.style().text_style(TextStyle::Body), Color32::transparent());
  f.valign = Align::Center;
  return LayoutJob::single_section(std::move(text), std::move(f));
}

LayoutJob job_of(Context& ctx, const WidgetText& text) {
  LayoutJob job;
  if (const auto* s = std::get_if<std::string>(&text)) {
    job = string_job(ctx, *s);
  } else if (const auto* j = std::get_if<LayoutJob>(&text)) {
    job = *j;
  } else if (const GalleyPtr& g = std::get<GalleyPtr>(text)) {
    job = g->job;
  }
  job.wrap = wrapping_for(current_wrap_mode(ctx), available_width());
  return job;
}

// Width the whole text of a label is wrapped at inside its tooltip.
constexpr float kTooltipWidth = 360.0f;

Response show_label(Context& ctx, const WidgetText& text) {
  ctx.impl().make_current();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  Response r;
  if (window->SkipItems) return r;
  const std::string_view plain = plain_text_of(text);
  const GalleyPtr galley = label_galley(ctx, text);
  const bool reordered = galley->reordered;
  const ImGuiID id = window->GetID(plain.data(), plain.data() + plain.size());
  const Vec2 size = galley->rows.empty() ? Vec2{} : galley->size();
  // Lowered by the line's text offset, as the toolkit's own Text is: the offset AlignTextToFramePadding
  // sets, or the one a framed widget leaves for what follows it on its line, so that a label stands on
  // the line of the field beside it rather than at the top of the field's frame. Under mirrored rows
  // it stands where its place reflects to, as the interface's own items do.
  const detail::SensedItem item = detail::allocate_text(size, id, detail::Sense::Hover);
  if (!item.visible) return r;
  r = item.response();
  const Pos2 origin = r.rect.min - (galley->rows.empty() ? Vec2{} : galley->rect.min);
  ctx.painter().galley(origin, galley, ctx.style().visuals.text_color());
  if (ctx.widget_recording()) {
    ctx.record_widget({r.id, WidgetRole::Label, std::string(plain), r.rect, WidgetState{true, r.hovered, false, false, false}});
  }
  if (galley->elided && r.hovered) {
    if (reordered) {
      // The whole text, wrapped at the tooltip's width and in display order.
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + kTooltipWidth);
      detail::ContextImpl& impl = ctx.impl();
      const std::optional<TextWrapMode> mode = impl.style.wrap_mode;
      impl.style.wrap_mode = TextWrapMode::Wrap;
      show_label(ctx, std::string(plain));
      impl.style.wrap_mode = mode;
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    } else {
      ImGui::SetTooltip("%.*s", static_cast<int>(plain.size()), plain.data());
    }
  }
  return r;
}

}  // namespace

namespace {

DisplayLine order_for_display(std::string_view text, bool from_right) {
  const std::size_t id = text.find("##");
  const std::string_view shown = text.substr(0, id);
  DisplayLine out;
  out.text.reserve(text.size() + 8);
  bool first = true;
  for (std::size_t begin = 0; begin <= shown.size();) {
    std::size_t end = shown.find('\n', begin);
    if (end == std::string_view::npos) end = shown.size();
    const std::string_view line = shown.substr(begin, end - begin);
    if (may_have_rtl(line)) {
      const LayoutJob job = LayoutJob::simple_singleline(std::string(line), FontId{12.0f, FontFamily::proportional()},
                                                         Color32::white());
      const BidiAnalysis bidi(job.text, from_right ? std::optional<std::uint8_t>(1) : std::nullopt);
      if (first) out.from_right = !bidi.paragraphs().empty() && bidi.paragraphs().front().level % 2 == 1;
      out.text += visual_line(job, bidi, 0, job.text.size()).text;
    } else {
      out.text += line;
    }
    first = false;
    if (end == shown.size()) break;
    out.text += '\n';
    begin = end + 1;
  }
  if (id != std::string_view::npos) out.text += text.substr(id);
  return out;
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Whether the toolkit's current context shows an interface that reads from the right.
bool current_interface_from_right();

}  // namespace

DisplayLine display_line(std::string_view text, ParagraphDirection direction) {
  if (!may_have_rtl(text)) return {std::string(text), false};
  const bool from_right = direction == ParagraphDirection::right_to_left ||
                          (direction == ParagraphDirection::interface && current_interface_from_right());
  if (text.size() > kMaxCachedBytes) return order_for_display(text, from_right);
  // The interface hands the same few hundred labels over every frame, and putting one in display order
  // resolves its levels and shapes its letters: each is done once and kept, by its text. Per interface
  // thread (a test's contexts on other threads keep their own); past kKeptDisplayLines the kept ones all
  // go and the count starts again, so a frame of more right-to-left labels than that costs what it
  // would uncached, and the texts kept never pass 512 of 4 KB each.
  constexpr std::size_t kKeptDisplayLines = 512;
  // One set for each paragraph direction.
  thread_local std::unordered_map<std::string, DisplayLine, TextHash, std::equal_to<>> kept_of[2];
  auto& kept = kept_of[from_right ? 1 : 0];
  auto it = kept.find(text);
  if (it == kept.end()) {
    if (kept.size() >= kKeptDisplayLines) kept.clear();
    it = kept.emplace(std::string(text), order_for_display(text, from_right)).first;
  }
  return it->second;
}

std::string display_order(std::string_view text, ParagraphDirection direction) {
  return display_line(text, direction).text;
}

WidgetText widget(Context& ctx, WidgetText text) {
  ctx.impl().make_current();
  if (!may_have_rtl(plain_text_of(text))) return text;
  GalleyPtr laid = layout(ctx, job_of(ctx, text));
  // Levels all even: the toolkit lays the text out as it is.
  if (!laid->reordered) return text;
  return laid;
}

Response label(Context& ctx, std::string_view text, ParagraphDirection direction) {
  if (direction == ParagraphDirection::interface) return show_label(ctx, std::string(text));
  LayoutJob job = string_job(ctx, std::string(text));
  job.paragraph_direction = direction;
  return show_label(ctx, job);
}
Response label(Context& ctx, const LayoutJob& text) { return show_label(ctx, text); }
Response label(Context& ctx, const GalleyPtr& text) { return show_label(ctx, text); }

GalleyPtr label_galley(Context& ctx, const WidgetText& text) {
  ctx.impl().make_current();
  if (may_have_rtl(plain_text_of(text))) {
    GalleyPtr galley = layout(ctx, job_of(ctx, text));
    if (galley->reordered) return galley;
  }
  // The toolkit's own label: laid-out text as it is, anything else laid out as the window wraps.
  const GalleyPtr* given = std::get_if<GalleyPtr>(&text);
  return given != nullptr && *given ? *given : ctx.layout(job_of(ctx, text));
}

namespace {

struct InterfaceFromRight {
  bool on = false;
};
Id interface_direction_key() { return Id::from_name("interface reads from the right"); }

}  // namespace

void set_interface_from_right(Context& ctx, bool on) {
  ctx.memory().get_temp_mut_or_default<InterfaceFromRight>(interface_direction_key()).on = on;
}

bool interface_from_right(const Context& ctx) {
  const std::optional<InterfaceFromRight> d = ctx.memory().get_temp<InterfaceFromRight>(interface_direction_key());
  return d && d->on;
}

void settle_direction(const Context& ctx, LayoutJob& job) {
  if (job.paragraph_direction != ParagraphDirection::interface) return;
  job.paragraph_direction =
      interface_from_right(ctx) ? ParagraphDirection::right_to_left : ParagraphDirection::first_strong;
}

namespace {

bool current_interface_from_right() {
  if (ImGui::GetCurrentContext() == nullptr) return false;
  // The context keeps itself in its toolkit context's user data (ContextImpl::set_up_toolkit).
  const auto* c = static_cast<const detail::ContextImpl*>(ImGui::GetIO().UserData);
  if (c == nullptr) return false;
  const std::optional<InterfaceFromRight> d = c->memory.get_temp<InterfaceFromRight>(interface_direction_key());
  return d && d->on;
}

}  // namespace

}  // namespace qv::ui::rtl
