// The New Cross-Reference dialog ("insertXref"): a destination, either a paragraph of any story
// (the list filtered by paragraph style) or a text anchor, and a cross-reference format. The choice
// lives in the fields "linkTo", "style", "target" and "format"; OK runs "xref.insert".

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/xref.hpp"
#include "engine/session.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/style_options.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/xref.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The New Cross-Reference dialog's fields.
struct InsertXrefFields {
  static constexpr Text link_to{"linkTo"};  // "paragraph" or "anchor"
  static constexpr Text style{"style"};  // the paragraph-style filter; empty: every paragraph
  static constexpr Text target{"target"};  // "{story}:{paragraph}" or "a:{anchor}"
  static constexpr Text format{"format"};  // a cross-reference format's name
  static constexpr Text status{"status"};
};


constexpr std::string_view kAllParagraphs = "[All Paragraphs]";

// The name a cross-reference format is listed by: the built-in formats every new document gets in
// the interface language, any other name as the user wrote it. The dialog keeps and sends the stored
// name, so documents, commands and exchange files keep the English one. ui_texts lists the built-in
// names for the translation check, which cannot see them here.
std::string_view shown_format_name(std::string_view language, const std::string& name) {
  static const std::vector<XrefFormat> built_in = xref::default_formats();
  for (const XrefFormat& f : built_in) {
    if (f.name == name) return i18n::tr(language, f.name);
  }
  return name;
}
constexpr std::size_t kShownCharacters = 52;
constexpr float kAnchorsWidth = 460, kAnchorsHeight = 220;
constexpr float kStylesWidth = 180, kParasWidth = 330, kListsHeight = 220;

// One row of a destination list: the destination id it stands for and the text it shows.
struct Row {
  std::string target;
  std::string label;
};

// The first `count` characters of `text`.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

// The destination rows of one document state, one kind of destination and one style filter. Walking
// and cleaning every paragraph costs in proportion to the document's text, too much to repeat every
// frame for a long book, so the rows are made when the dialog first shows them and again only when
// the document, "Link To" or the filter changes. Main thread only, like every dialog body; the
// document is held weakly, so a closed document's rows cannot outlive it for long.
struct Rows {
  std::weak_ptr<const Document> document;
  const Document* key = nullptr;
  bool anchors = false;
  std::string filter;
  std::vector<Row> rows;
};

// Every text anchor: stories in ascending id, each story's anchors in stored order.
std::vector<Row> anchor_rows(const Document& doc) {
  std::vector<Row> out;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    for (const Shared<TextAnchor>& a : story->anchors) {
      if (a) out.push_back(Row{"a:" + std::to_string(a->id), a->name});
    }
  }
  return out;
}

// Every paragraph with text of the filter's style (any style for "[All Paragraphs]"), by its first
// characters; the index counts the paragraphs left out too.
std::vector<Row> paragraph_rows(const Document& doc, const std::string& filter) {
  std::vector<Row> out;
  const bool all = filter == kAllParagraphs;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    const std::string prefix = std::to_string(id.value) + ":";
    const std::string_view text(story->text);
    const std::vector<TextRange> ranges = story->para_ranges();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (!all && (i >= story->paras.size() || story->paras[i].style != filter)) continue;
      const std::string cleaned = xref::clean(text.substr(ranges[i].start, ranges[i].end - ranges[i].start));
      if (cleaned.empty()) continue;
      out.push_back(Row{prefix + std::to_string(i), first_characters(cleaned, kShownCharacters)});
    }
  }
  return out;
}

const std::vector<Row>& rows_for(const DocPtr& doc, bool anchors, const std::string& filter) {
  static Rows memo;
  if (memo.key == doc.get() && !memo.document.expired() && memo.anchors == anchors &&
      (anchors || memo.filter == filter)) {
    return memo.rows;
  }
  memo = Rows{.document = doc,
              .key = doc.get(),
              .anchors = anchors,
              .filter = filter,
              .rows = anchors ? anchor_rows(*doc) : paragraph_rows(*doc, filter)};
  return memo.rows;
}

// One selectable row showing `label` as it stands: the toolkit would take a "##" in a paragraph's
// text for the start of the row's id and show only the text before it. True when clicked.
bool list_row(Context& ctx, int index, const std::string& label, bool selected) {
  ImGui::PushID(index);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##row", selected);
  record_item(ctx, WidgetRole::MenuItem, label, selected);
  ImGui::SameLine();
  ImGui::SetCursorScreenPos(at);
  {
    // In display order, so that right-to-left text reads as written; the toolkit draws it as it is.
    const std::string shown = rtl::may_have_rtl(label) ? rtl::display_line(label).text : label;
    const ui::detail::MirroredItem mirrored(ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
  }
  ImGui::PopID();
  return clicked;
}

// A scroll area of selectable rows bound to "target"; only the rows in view are drawn.
void target_list(Context& ctx, Dialog& d, const char* id, const std::vector<Row>& rows, ImVec2 size) {
  using F = InsertXrefFields;
  if (const grid::Child list(id, size, true); list) {
    const std::string target = F::target(d);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(rows.size(), INT32_MAX)));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const Row& row = rows[static_cast<std::size_t>(i)];
        if (list_row(ctx, i, row.label, row.target == target)) d.set(F::target, json::Value(row.target));
      }
    }
  }
}

// The paragraph-style filter: "[All Paragraphs]", then the document's paragraph styles in order.
void style_list(CommandContext app, Context& ctx, Dialog& d, const Document& document, const std::string& filter) {
  using F = InsertXrefFields;
  if (const grid::Child list("xr_styles", ImVec2(kStylesWidth, kListsHeight), true); list) {
    const auto& styles = document.styles_or_default().paragraph;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<std::size_t>(styles.size(), INT32_MAX - 1) + 1));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const std::string& name =
            i == 0 ? std::string(kAllParagraphs) : styles[static_cast<std::size_t>(i - 1)].name;
        const std::string shown(i == 0 ? i18n::tr(app.ui_state.language, kAllParagraphs)
                                       : shown_style_name(app.ui_state.language, name));
        if (list_row(ctx, i, shown, name == filter)) d.set(F::style, json::Value(name));
      }
    }
  }
}

// An unsigned decimal number, 0 for any other text.
std::uint64_t number_or_zero(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

}  // namespace

void seed_insert_xref(Dialog& d) {
  using F = InsertXrefFields;
  const auto text = [](std::string_view t) { return json::Value(t); };
  fill_defaults(d, {{F::link_to, text("paragraph")}, {F::style, text("")}, {F::target, text("")}, {F::format, text("")}});
}

void insert_xref(CommandContext app, Context& ctx, Dialog& d) {
  using F = InsertXrefFields;
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  const Document& document = *doc->document;
  const std::string_view language = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(language, text)); };

  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, tr("Link To:"));
  ImGui::SameLine();
  const Choice kinds[] = {{"paragraph", "Paragraph"}, {"anchor", "Text Anchor"}};
  translated_combo(app.ui_state.language, ctx, d, F::link_to, kinds);
  ImGui::Dummy(ImVec2(0, 6));

  const std::string style = F::style(d);
  const std::string filter = style.empty() ? std::string(kAllParagraphs) : style;
  if (F::link_to(d) == "anchor") {
    const std::vector<Row>& anchors = rows_for(doc->document, true, filter);
    if (anchors.empty()) {
      grid::tinted_label(ctx, tr("No text anchors in this document."), grid::muted(ctx));
    } else {
      target_list(ctx, d, "xr_anchors", anchors, ImVec2(kAnchorsWidth, kAnchorsHeight));
    }
  } else {
    style_list(app, ctx, d, document, filter);
    ImGui::SameLine(0, 8);
    target_list(ctx, d, "xr_paras", rows_for(doc->document, false, filter), ImVec2(kParasWidth, kListsHeight));
  }

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, tr("Cross-Reference Format"));
  std::vector<Choice> formats;
  for (const XrefFormat& f : document.xref_formats) {
    formats.push_back({f.name, std::string(shown_format_name(app.ui_state.language, f.name))});
  }
  if (F::format(d).empty()) d.set(F::format, json::Value(formats.empty() ? std::string() : formats.front().value));
  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, tr("Format:"));
  ImGui::SameLine();
  combo(ctx, d, F::format, formats);
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_insert_xref(CommandContext app, Dialog& d) {
  using F = InsertXrefFields;
  const std::string format = F::format(d);
  const std::string target = F::target(d);
  const std::size_t colon = target.find(':');
  if (colon == std::string::npos) {
    d.set(F::status, json::Value(i18n::mark("Choose a destination paragraph or text anchor.")));
    app.ui_state.dialog = std::move(d);
    return std::unexpected(std::string("no destination chosen"));
  }
  const std::string_view before = std::string_view(target).substr(0, colon);
  const std::string_view after = std::string_view(target).substr(colon + 1);
  json::Object args;
  if (before == "a") {
    args.insert_or_assign("anchor", json::Value(number_or_zero(after)));
  } else {
    args.insert_or_assign("story", json::Value(number_or_zero(before)));
    args.insert_or_assign("para", json::Value(number_or_zero(after)));
  }
  args.insert_or_assign("format", json::Value(format));
  return app.run("xref.insert", json::Value(std::move(args)));
}

}  // namespace qv::ui::dialogs
