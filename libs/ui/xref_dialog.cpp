// The New Cross-Reference dialog ("insertXref"): a destination, either a paragraph of any story
// (the list filtered by paragraph style) or a text anchor, and a cross-reference format. The choice
// lives in the fields "linkTo", "style", "target" and "format"; OK runs "xref.insert".
#include <imgui.h>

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
#include "doc/document.hpp"
#include "doc/marks.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"
#include "doc/xref.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/detail/dialog_grid.hpp"
#include "ui/detail/widget_kit.hpp"
#include "ui/dialogs.hpp"
#include "ui/i18n.hpp"
#include "ui/rtl.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

constexpr std::string_view kAllParagraphs = "[All Paragraphs]";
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

// The destination rows of one document state and style filter. Walking and cleaning every paragraph
// costs in proportion to the document's text, too much to repeat every frame for a long book, so the
// rows are kept while the document and the filter stay the same. Main thread only, like every
// dialog body; the document is held weakly, so a closed document's rows cannot outlive it for long.
struct Rows {
  std::weak_ptr<const Document> document;
  const Document* key = nullptr;
  std::string filter;
  std::vector<Row> paragraphs;
  std::vector<Row> anchors;
};

Rows& rows_for(const DocPtr& doc, const std::string& filter) {
  static Rows memo;
  if (memo.key == doc.get() && !memo.document.expired() && memo.filter == filter) return memo;
  memo = Rows{.document = doc, .key = doc.get(), .filter = filter, .paragraphs = {}, .anchors = {}};
  const bool all = filter == kAllParagraphs;
  for (const auto& [id, story] : doc->stories) {
    if (!story) continue;
    const std::string prefix = std::to_string(id.value) + ":";
    for (const Shared<TextAnchor>& a : story->anchors) {
      if (a) memo.anchors.push_back(Row{"a:" + std::to_string(a->id), a->name});
    }
    const std::string_view text(story->text);
    const std::vector<TextRange> ranges = story->para_ranges();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      if (!all && (i >= story->paras.size() || story->paras[i].style != filter)) continue;
      const std::string cleaned = xref::clean(text.substr(ranges[i].start, ranges[i].end - ranges[i].start));
      if (cleaned.empty()) continue;
      memo.paragraphs.push_back(Row{prefix + std::to_string(i), first_characters(cleaned, kShownCharacters)});
    }
  }
  return memo;
}

// A scroll area of selectable rows bound to "target"; only the rows in view are drawn.
void target_list(Context& ctx, Dialog& d, const char* id, const std::vector<Row>& rows, ImVec2 size) {
  if (ImGui::BeginChild(id, size, true)) {
    const std::string target = d.s("target");
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const Row& row = rows[static_cast<std::size_t>(i)];
        const bool selected = row.target == target;
        if (ImGui::Selectable((row.label + "##" + row.target).c_str(), selected)) d.set("target", json::Value(row.target));
        record_item(ctx, WidgetRole::MenuItem, row.label, selected);
      }
    }
  }
  ImGui::EndChild();
}

// An unsigned decimal number, 0 for any other text.
std::uint64_t number_or_zero(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

}  // namespace

void insert_xref(DesignApp& app, Context& ctx, Dialog& d) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  const Document& document = *doc->document;
  const std::string_view language = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(language, text)); };

  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, tr("Link To:"));
  ImGui::SameLine();
  const Choice kinds[] = {{"paragraph", "Paragraph"}, {"anchor", "Text Anchor"}};
  translated_combo(app, ctx, d, "linkTo", kinds);
  ImGui::Dummy(ImVec2(0, 6));

  const std::string style = d.s("style");
  const std::string filter = style.empty() ? std::string(kAllParagraphs) : style;
  const Rows& rows = rows_for(doc->document, filter);
  if (d.s("linkTo") == "anchor") {
    if (rows.anchors.empty()) {
      grid::tinted_label(ctx, tr("No text anchors in this document."), grid::muted(ctx));
    } else {
      target_list(ctx, d, "xr_anchors", rows.anchors, ImVec2(kAnchorsWidth, kAnchorsHeight));
    }
  } else {
    if (ImGui::BeginChild("xr_styles", ImVec2(kStylesWidth, kListsHeight), true)) {
      std::vector<std::string> names{std::string(kAllParagraphs)};
      for (const auto& s : document.styles_or_default().paragraph) names.push_back(s.name);
      for (std::size_t i = 0; i < names.size(); ++i) {
        const bool selected = names[i] == filter;
        if (ImGui::Selectable((names[i] + "##xr_style" + std::to_string(i)).c_str(), selected)) {
          d.set("style", json::Value(names[i]));
        }
        record_item(ctx, WidgetRole::MenuItem, names[i], selected);
      }
    }
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    target_list(ctx, d, "xr_paras", rows.paragraphs, ImVec2(kParasWidth, kListsHeight));
  }

  ImGui::Dummy(ImVec2(0, 8));
  grid::heading(ctx, tr("Cross-Reference Format"));
  std::vector<Choice> formats;
  for (const XrefFormat& f : document.xref_formats) formats.push_back({f.name, f.name});
  if (d.s("format").empty()) d.set("format", json::Value(formats.empty() ? std::string() : formats.front().value));
  ImGui::AlignTextToFramePadding();
  rtl::label(ctx, tr("Format:"));
  ImGui::SameLine();
  combo(ctx, d, "format", formats);
  status_line(ctx, d);
}

std::expected<json::Value, std::string> confirm_insert_xref(DesignApp& app, Dialog d) {
  const std::string format = d.s("format");
  const std::string target = d.s("target");
  const std::size_t colon = target.find(':');
  if (colon == std::string::npos) {
    d.set("status", json::Value("Choose a destination paragraph or text anchor."));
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
