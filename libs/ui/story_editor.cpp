#include "ui/story_editor.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/wrapped_field.hpp"
#include "ui/app.hpp"
#include "ui/menus/shortcuts.hpp"
#include "ui/state.hpp"

namespace qv::ui::story_editor {
namespace {

constexpr float kNameColumn = 130;
constexpr float kNameSize = 11;
constexpr int kMinRows = 20;
constexpr Color32 kOversetRed = Color32::from_rgb(230, 40, 40);

// The overset line under the field: the word in red, then how much does not fit, wrapped at the
// window's width. Laid out through the right-to-left layer as one paragraph, so an Arabic line reads
// joined and from the right, the word first; the toolkit's own text drawing would show it reversed.
void overset_line(Context& ctx, std::string_view word, std::string_view count, const Tokens& tokens) {
  const FontId font{ImGui::GetFontSize(), FontFamily::proportional()};
  LayoutJob job = LayoutJob::single_section(std::string(word), TextFormat::simple(font, kOversetRed));
  job.append(count, 6.0f, TextFormat::simple(font, tokens.text_muted));
  job.wrap = TextWrapping::wrap_at_width(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  const GalleyPtr galley = rtl::layout(ctx, std::move(job));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(detail::im(galley->size()));
  detail::WidgetPainter p(ctx);
  detail::paint_galley(*p, galley, {at.x, at.y}, Align2::left_top(), tokens.text_muted);
}

bool boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

bool white(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string titled(std::uint64_t words, std::string_view language) {
  std::string form(i18n::tr(language, "Story Editor \u2014 {words} words"));
  if (const std::size_t at = form.find("{words}"); at != std::string::npos) form.replace(at, 7, std::to_string(words));
  return form;
}

// What the window shows of one story that takes a pass over its whole text: made for each document
// snapshot (a snapshot never changes), not every frame, and after the editor's own edit carried over
// from the record before it by what that edit changed, so a keystroke in a book-length story costs
// what it touched.
struct Derived {
  std::weak_ptr<const Document> snapshot;
  std::uint64_t story = 0;
  std::string language;
  std::uint64_t text_stamp = 0;   // of the text it was made from
  std::uint64_t paras_stamp = 0;  // of the paragraph formats the names were read from
  bool can_edit = false;
  std::uint64_t words = 0;
  std::uint64_t chars = 0;  // characters (scalar values) in the text
  std::string title;
  // The paragraph style name of each paragraph, shared between records while the names stay.
  std::shared_ptr<const std::vector<std::string>> names;
};

// The edit sent in the last frame and what it replaced in the text it was made to (the one stamped
// `stamp`): the stretch [lo, hi) around it, which has white space or the text's end on either side,
// so that the words outside it are the same before and after, the words in that stretch, and the
// characters and line feeds in the replaced bytes.
struct Sent {
  Edit edit;
  std::uint64_t stamp = 0;
  std::size_t lo = 0;
  std::size_t hi = 0;
  std::uint64_t words = 0;
  std::uint64_t chars = 0;
  bool line_feeds = false;
};

// The characters that do not fit, counted from the offset where the overset begins to the story's
// end: a walk over the rest of the story, so it is done once for each record and offset, not every
// frame.
struct OversetCount {
  std::uint64_t text_stamp = 0;  // of the text counted in (0: none)
  std::uint64_t offset = 0;
  std::uint64_t chars = 0;
};

// Where the story's overset begins, as the composition cache gave it for one document snapshot and
// state of the font database. Asking the cache costs a lookup of the story's frames at best and its
// recomposition at worst, so it is asked again only when either changed, not every frame.
struct OversetAsked {
  std::weak_ptr<const Document> snapshot;
  std::uint64_t story = 0;
  std::uint64_t fonts = 0;
  std::optional<std::uint64_t> at;
};

// What the editor keeps between frames, in the GUI memory under "story_editor": the story whose
// read-only state was last reported, what was derived from the story shown, where its overset begins
// and the overset's count. The field keeps its own state (its caret, its undo and its layout) under
// the version it is given: the same for as long as the story's text is the field's own, a new one
// when the story changed under it (an edit refused, or made elsewhere). Both live in the context's
// temporary memory, which forgets them together.
struct Memo {
  std::optional<std::uint64_t> warned;
  // The window was the focused one in the last frame; it opened or came to the front and the field is
  // to take the keyboard as soon as no button is held.
  bool front = false;
  bool give_keys = false;
  // The field held the keyboard at the end of the last frame.
  bool field_active = false;
  // The field's version, the story it is of and the stamp of the text last given under it.
  std::uint64_t version = 0;
  std::uint64_t version_story = 0;
  std::uint64_t version_stamp = 0;
  std::optional<Sent> sent;
  std::shared_ptr<const Derived> derived;
  OversetAsked asked;
  OversetCount overset;
};

// The name column: each paragraph's style name on the baseline of the first row of its paragraph as
// the field shows it, ending in an ellipsis where it is wider than the column, against the column's
// left edge, or its right one when the window is mirrored. The field gives the
// paragraphs whose first row is on screen, so only those names are laid out. The names are no larger
// than the field's text, so the names of consecutive one-row paragraphs never run into each other.
void name_labels(Context& ctx, const std::vector<std::string>& names, const std::vector<ParagraphRow>& rows,
                 float column_x, float line, Color32 color, bool mirrored) {
  const FontId font{std::min(kNameSize, line), FontFamily::proportional()};
  detail::WidgetPainter p(ctx);
  for (const ParagraphRow& row : rows) {
    if (row.paragraph >= names.size() || names[row.paragraph].empty()) continue;
    // Style names are the user's, read in their own direction.
    const GalleyPtr galley =
        rtl::truncated(ctx, names[row.paragraph], font, color, kNameColumn, ParagraphDirection::first_strong);
    if (galley->rows.empty() || galley->rows.front().glyphs.empty()) continue;
    const Glyph& g = galley->rows.front().glyphs.front();
    detail::paint_galley(*p, galley,
                         {mirrored ? column_x + kNameColumn : column_x, row.baseline - (g.pos.y - galley->rect.min.y) - g.ascent},
                         mirrored ? Align2{Align::Max, Align::Min} : Align2::left_top(), color);
  }
}

// The characters (scalar values) among bytes [from, to) of the text.
std::uint64_t chars_in(std::string_view text, std::size_t from, std::size_t to) {
  std::uint64_t n = 0;
  for (std::size_t i = from; i < to && i < text.size(); ++i) n += continuation(text[i]) ? 0 : 1;
  return n;
}

// What the edit about to be sent replaces in `text`, the story's text stamped `stamp` (see Sent).
Sent sent_record(std::string_view text, std::uint64_t stamp, Edit edit) {
  Sent out;
  const auto start = static_cast<std::size_t>(edit.start), end = static_cast<std::size_t>(edit.end);
  out.lo = start;
  while (out.lo > 0) {
    std::size_t at = out.lo - 1;
    while (at > 0 && continuation(text[at])) --at;
    std::size_t next = at;
    if (white(utf8::next_code_point(text, next))) break;
    out.lo = at;
  }
  out.hi = end;
  while (out.hi < text.size()) {
    std::size_t next = out.hi;
    if (white(utf8::next_code_point(text, next))) break;
    out.hi = next;
  }
  out.words = word_count(text.substr(out.lo, out.hi - out.lo));
  out.chars = chars_in(text, start, end);
  out.line_feeds = text.substr(start, end - start).find('\n') != std::string_view::npos ||
                   edit.text.find('\n') != std::string::npos;
  out.stamp = stamp;
  out.edit = std::move(edit);
  return out;
}

// Whether the story's text is the one `sent` was made to with that edit applied and nothing else: its
// log takes the text from that stamp to this one by replacements that together cover exactly the
// bytes sent, and those bytes are in place. The log's replacements are folded into one stretch, in
// the text from before, that holds all of them.
bool follows(const Story& story, const Sent& sent) {
  const std::optional<std::vector<TextEdit>> edits = story.text_edits_since(sent.stamp);
  if (!edits || edits->empty()) return false;
  std::optional<std::size_t> lo;
  std::size_t old_hi = 0, new_hi = 0;
  for (const TextEdit& e : *edits) {
    const std::span<const TextReplaced> parts = e.replaced();
    for (auto r = parts.rbegin(); r != parts.rend(); ++r) {
      if (!lo) {
        lo = r->at;
        old_hi = r->at + r->removed;
        new_hi = r->at + r->inserted;
        continue;
      }
      const std::size_t reach = std::max(new_hi, r->at + r->removed);
      old_hi += reach - new_hi;
      new_hi = reach + r->inserted - r->removed;
      lo = std::min(*lo, r->at);
    }
  }
  const Edit& edit = sent.edit;
  const std::string_view text = story.text.get();
  return lo && *lo == edit.start && old_hi == edit.end && new_hi - *lo == edit.text.size() &&
         text.substr(*lo, edit.text.size()) == edit.text;
}

// The record of `story` in `doc`, from `before` (the record shown last frame) by the edit `sent` when
// the story's text follows from it, else made from the whole story.
std::shared_ptr<const Derived> derive(const std::shared_ptr<const Document>& doc, const Story& story, StoryId id,
                                      std::string_view language, const std::shared_ptr<const Derived>& before,
                                      const std::optional<Sent>& sent) {
  auto made = std::make_shared<Derived>();
  made->snapshot = doc;
  made->story = id.value;
  made->language = std::string(language);
  made->text_stamp = story.text.stamp();
  made->paras_stamp = story.paras.stamp();
  const std::string_view text = story.text.get();
  const bool same_story = before && before->story == id.value && before->language == language;
  if (same_story && before->text_stamp == made->text_stamp) {
    made->can_edit = before->can_edit;
    made->words = before->words;
    made->chars = before->chars;
  } else if (same_story && sent && sent->stamp == before->text_stamp && follows(story, *sent)) {
    const Edit& edit = sent->edit;
    const std::size_t grown_hi = sent->hi - static_cast<std::size_t>(edit.end - edit.start) + edit.text.size();
    made->can_edit = before->can_edit && editable(edit.text);
    made->words = before->words - sent->words + word_count(text.substr(sent->lo, grown_hi - sent->lo));
    made->chars = before->chars - sent->chars + chars_in(edit.text, 0, edit.text.size());
  } else {
    made->can_edit = editable(text);
    made->words = word_count(text);
    made->chars = chars_in(text, 0, text.size());
  }
  // The names follow the paragraphs: the same while the formats keep their stamp and no line feed came
  // or went.
  const bool names_kept = same_story && before->paras_stamp == made->paras_stamp &&
                          (before->text_stamp == made->text_stamp ||
                           (sent && sent->stamp == before->text_stamp && !sent->line_feeds && follows(story, *sent)));
  made->names = names_kept ? before->names
                           : std::make_shared<const std::vector<std::string>>(name_column(story, language));
  made->title = titled(made->words, language);
  return made;
}

// The characters from `offset` to the text's end, from the count made for the text before the editor's
// edit `sent` when the story follows from it (the characters between the two offsets added or taken
// off), else counted anew.
OversetCount overset_count(const Story& story, std::uint64_t offset, const OversetCount& before,
                           const std::optional<Sent>& sent) {
  const std::string_view text = story.text.get();
  const auto to = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
  const std::uint64_t stamp = story.text.stamp();
  if (before.text_stamp == stamp) {
    if (before.offset == offset) return before;
  }
  std::optional<std::pair<std::size_t, std::uint64_t>> known;  // an offset in this text and its count
  if (before.text_stamp == stamp) {
    known = {{static_cast<std::size_t>(std::min<std::uint64_t>(before.offset, text.size())), before.chars}};
  } else if (before.text_stamp != 0 && sent && sent->stamp == before.text_stamp && follows(story, *sent)) {
    const Edit& e = sent->edit;
    if (before.offset <= e.start) {
      known = {{static_cast<std::size_t>(before.offset), before.chars - sent->chars + chars_in(e.text, 0, e.text.size())}};
    } else if (before.offset >= e.end) {
      known = {{static_cast<std::size_t>(before.offset - e.end + e.start + e.text.size()), before.chars}};
    }
  }
  std::uint64_t chars = 0;
  if (known && known->first <= text.size()) {
    const auto [at, n] = *known;
    chars = to <= at ? n + chars_in(text, to, at) : n - chars_in(text, at, to);
  } else {
    chars = chars_from(text, offset);
  }
  return {stamp, offset, chars};
}

}  // namespace

Edit diff(std::string_view before, std::string_view after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  while (prefix > 0 && !(boundary(before, prefix) && boundary(after, prefix))) --prefix;
  std::size_t suffix = 0;
  const std::size_t room = shorter - prefix;
  while (suffix < room && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && !(boundary(before, before.size() - suffix) && boundary(after, after.size() - suffix))) --suffix;
  return Edit{prefix, before.size() - suffix, std::string(after.substr(prefix, after.size() - suffix - prefix))};
}

std::string applied(std::string_view text, const Edit& edit) {
  const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(edit.end, text.size()));
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(edit.start, end));
  std::string out;
  out.reserve(text.size() - (end - start) + edit.text.size());
  out.append(text.substr(0, start)).append(edit.text).append(text.substr(end));
  return out;
}

std::uint64_t word_count(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const bool space = u_isUWhiteSpace(static_cast<UChar32>(utf8::next_code_point(text, i)));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::string title(std::string_view text, std::string_view language) { return titled(word_count(text), language); }

std::uint64_t chars_from(std::string_view text, std::uint64_t offset) {
  std::uint64_t n = 0;
  for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size())); i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

float text_size(float setting) { return std::isnan(setting) ? 14.0f : std::clamp(setting, 8.0f, 36.0f); }

bool editable(std::string_view text) {
  // In well-formed UTF-8 the bytes from F0 on are exactly the leads of characters past U+FFFF; the
  // field ends its text at a NUL, so an edit would drop what follows one.
  return utf8::valid(text) && std::none_of(text.begin(), text.end(), [](char c) {
           return c == '\0' || static_cast<unsigned char>(c) >= 0xF0;
         });
}

std::vector<std::string> name_column(const Story& story, std::string_view language) {
  std::vector<std::string> out;
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string name = i < story.paras.size() ? story.paras[i].style.str() : std::string("[Basic Paragraph]");
    if (name == "[None]" || name == "[Basic Paragraph]" || name == "[No Paragraph Style]") {
      name = std::string(i18n::tr(language, name));
    }
    out.push_back(std::move(name));
  }
  return out;
}

void show(DesignApp& app, Context& ctx) {
  if (!app.panes.story_editor) return;
  const DocState* d = app.session().active_doc();
  const StoryId id{*app.panes.story_editor};
  const Story* found = d ? d->document->story(id) : nullptr;
  if (found == nullptr) {
    app.panes.story_editor.reset();
    return;
  }
  const std::shared_ptr<const Document> doc = d->document;
  const Story& story = *found;
  ctx.impl().make_current();
  const std::string_view language = app.ui_state.language;
  const Tokens tokens = Tokens::get_or_dark(ctx);
  const Id memo_id = Id::from_name("story_editor");
  Memo memo = ctx.memory().get_temp<Memo>(memo_id).value_or(Memo{});
  // A snapshot that is gone cannot come back, so an expired one never matches the one shown now.
  const std::uint64_t stamp = story.text.stamp();
  // The field keeps its version while the story's text is the one it shows: unchanged, or changed by
  // exactly the edit it sent. An edit sent and the text unchanged was refused.
  const bool field_kept = memo.version != 0 && memo.version_story == id.value &&
                          (stamp == memo.version_stamp ? !memo.sent
                                                       : memo.sent && memo.sent->stamp == memo.version_stamp &&
                                                             follows(story, *memo.sent));
  if (!field_kept) ++memo.version;
  memo.version_story = id.value;
  memo.version_stamp = stamp;
  if (!memo.derived || memo.derived->snapshot.lock() != doc || memo.derived->story != id.value ||
      memo.derived->language != language) {
    memo.derived = derive(doc, story, id, language, memo.derived, memo.sent);
  }
  const std::optional<Sent> sent_before = std::move(memo.sent);
  memo.sent.reset();
  const std::shared_ptr<const Derived> derived_ptr = memo.derived;
  const Derived& derived = *derived_ptr;

  const bool can_edit = derived.can_edit;
  if (!can_edit && memo.warned != id.value) {
    app.ui_state.status = std::string(i18n::tr(
        language, "This story holds characters the Story Editor cannot edit without losing them; it is shown read-only."));
  }
  memo.warned = can_edit ? std::nullopt : std::optional<std::uint64_t>(id.value);

  const std::uint64_t fonts_generation = app.session().fonts().generation();
  if (memo.asked.snapshot.lock() != doc || memo.asked.story != id.value || memo.asked.fonts != fonts_generation) {
    memo.asked = {doc, id.value, fonts_generation, app.session().cache->get(*doc, id)->overset};
  }
  const std::optional<std::uint64_t> overset = memo.asked.at;
  InnerWindowOptions options;
  options.title = derived.title;
  options.initial_size = {560, 520};
  std::optional<Edit> pending;
  // The editor's own key (Ctrl+Y unless the person moved it) leaves it from inside its field as it
  // does from anywhere else: the menus' keys wait while a text field holds the keyboard, and the
  // field would take Ctrl+Y as its redo, so that the key that opened the editor could not close it.
  const std::optional<menus::Shortcut> own_key = [&]() -> std::optional<menus::Shortcut> {
    const std::optional<std::string> text = menus::shortcut_of(app.session(), app.ui_state, "app.storyEditor");
    return text ? menus::parse_shortcut(*text) : std::nullopt;
  }();
  bool closed_by_key = false;
  if (memo.field_active && own_key) {
    for (const Event& e : ctx.input().events()) {
      const auto* k = std::get_if<event::Key>(&e);
      if (k != nullptr && k->pressed && !k->repeat &&
          menus::shortcut_command(app, menus::shortcut_key(k->key), k->modifiers, true) == "app.storyEditor") {
        closed_by_key = true;
      }
    }
  }
  const InnerWindowResult window = ctx.show_inner_window(Id::from_name("story_editor"), options, [&](Rect) {
    // Keys typed right after Ctrl+Y, or after a click on the title bar, are the story's: the field
    // takes the keyboard when the window opens or comes to the front, and gives the ask up once it
    // holds it or another window took the focus.
    const bool front = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (ImGui::IsWindowAppearing() || (front && !memo.front)) memo.give_keys = true;
    if (!front) memo.give_keys = false;
    memo.front = front;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    // Mirrored in a right-to-left interface, as the panels are: the names at the right, the field left
    // of them, the scroll bar at the left. The field's text keeps the direction of each paragraph.
    const bool mirrored = i18n::right_to_left(language);
    detail::begin_scrolling_child("##story_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding,
                                  mirrored);
    ImGui::PopStyleVar();
    // The name column holds its width here; its names are drawn once the field's lines are known.
    ImVec2 column = ImGui::GetCursorScreenPos();
    // What the separator takes with the spacing either side of it.
    const float separated = 2 * ImGui::GetStyle().ItemSpacing.x + 1.0f;
    if (!mirrored) {
      ImGui::Dummy(ImVec2(kNameColumn, 0));
      ImGui::SameLine();
      ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
      ImGui::SameLine();
    }
    {
      WrappedFieldOptions field_options;
      field_options.font = FontId{text_size(app.ui_state.story_editor_size), FontFamily::proportional()};
      field_options.color = tokens.text;
      field_options.read_only = !can_edit;
      field_options.min_rows = kMinRows;
      field_options.take_keyboard = memo.give_keys;
      field_options.ctrl_y_redoes = !(own_key && own_key->key == menus::ShortcutKey::Y && own_key->command &&
                                      !own_key->shift && !own_key->alt);
      const float room = ImGui::GetContentRegionAvail().x;
      WrappedFieldResult field = wrapped_field(ctx, "##story_text", story.text.get(), memo.version,
                                               mirrored ? std::max(1.0f, room - kNameColumn - separated) : room,
                                               field_options);
      if (mirrored) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        column = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(kNameColumn, 0));
      }
      if (field.active) memo.give_keys = false;
      memo.field_active = field.active;
      name_labels(ctx, *derived.names, field.paragraphs, column.x, ctx.fonts().row_height(field_options.font),
                  tokens.text_muted, mirrored);
      // Only an edit of the story as it is, on its character boundaries, is sent: anything else would
      // replace text the person did not touch.
      if (field.edit && field.edit->start <= field.edit->end && field.edit->end <= story.text.size() &&
          boundary(story.text, field.edit->start) && boundary(story.text, field.edit->end)) {
        pending = Edit{field.edit->start, field.edit->end, std::move(field.edit->text)};
      }
    }
    if (overset) {
      ImGui::Dummy(ImVec2(0, 6));
      std::string count(i18n::tr(language, "{count} characters don't fit"));
      if (const std::size_t at = count.find("{count}"); at != std::string::npos) {
        memo.overset = overset_count(story, *overset, memo.overset, sent_before);
        count.replace(at, 7, std::to_string(memo.overset.chars));
      }
      overset_line(ctx, i18n::tr(language, "OVERSET"), count, tokens);
    }
    ImGui::EndChild();
  });
  // The title as the person reads it, for whoever reads the window's widgets (the control channel).
  if (window.open) ctx.record_widget({Id::from_name("story_editor"), WidgetRole::Window, derived.title, window.frame, {}});
  if (pending) memo.sent = sent_record(story.text.get(), stamp, *pending);
  ctx.memory().insert_temp(memo_id, memo);
  if (pending) {
    json::Object args;
    args.insert_or_assign("story", json::Value(id.value));
    args.insert_or_assign("start", json::Value(pending->start));
    args.insert_or_assign("end", json::Value(pending->end));
    args.insert_or_assign("text", json::Value(std::move(pending->text)));
    (void)app.run("story.replaceRange", json::Value(std::move(args)));
  }
  if (window.close_requested || closed_by_key) app.panes.story_editor.reset();
}

void install(Widgets& widgets) {
  widgets.story_editor = [](DesignApp& app, Context& ctx) { show(app, ctx); };
}

std::optional<std::string> unavailable(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  if (d != nullptr && d->selection.text) return std::nullopt;
  if (d != nullptr) {
    for (const ItemId item : d->selection.items) {
      const Item* it = d->document->item(item);
      if (it && it->content.text()) return std::nullopt;
    }
  }
  return std::string("select a text frame or place the cursor in text");
}

menus::UiResult toggle(DesignApp& app, const json::Value& params) {
  std::optional<std::uint64_t> story;
  if (const json::Value* given = params.find("story")) {
    if (const std::optional<std::uint64_t> n = given->as_u64()) story = *n;
  }
  if (!story) {
    if (const DocState* d = app.session().active_doc()) {
      const qv::Selection& sel = d->selection;
      if (sel.text) {
        story = sel.text->story.value;
      } else {
        for (const ItemId item : sel.items) {
          const Item* it = d->document->item(item);
          if (it && it->content.text()) {
            story = it->content.text()->story.value;
            break;
          }
        }
      }
    }
  }
  if (!story) return std::unexpected(std::string("select a text frame or place the cursor in text"));
  if (app.panes.story_editor == story) {
    app.panes.story_editor.reset();
  } else {
    app.panes.story_editor = story;
  }
  return json::Value();
}

}  // namespace qv::ui::story_editor
