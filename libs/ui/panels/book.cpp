// The Book panel's buttons and chapter rows, on the toolkit's item calls and the list clipper the
// link panels share, with the book's listing kept between frames.
#include "ui/panels/book.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/book/commands.hpp"
#include "engine/book/record.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/memory.hpp"
#include "ui/menus/export.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/panels/links/rows.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels::interactive {

namespace {
// Named apart from the other panels' helpers, which a unity build puts beside these.
namespace book_panel {

// Shown untranslated, as the status line's other prefixed texts of the panels are.
constexpr std::string_view kPrefix = "Book: ";
constexpr float kDiamondWidth = 22.0f;
constexpr float kDiamond = 5.0f;  // from the diamond's centre to each corner
constexpr float kNameInset = 4.0f;
constexpr float kGap = 6.0f;

// One open document as the listing last saw it: its number, saved version and file.
struct Seen {
  std::uint64_t uid = 0;
  std::weak_ptr<const Document> saved;
  std::optional<std::filesystem::path> path;
};

// The last answer of "book.list" (null: it failed) and what it was asked under: the session's book
// record and the files its chapters name, the open documents and the command log as last seen, and
// the frame the panel was last drawn in.
struct Listed {
  std::optional<cmd::book::Book> book;
  std::vector<std::filesystem::path> chapters;  // sorted file keys
  std::vector<Seen> docs;
  std::uint64_t logged = 0;  // the log's count of commands
  std::shared_ptr<const json::Value> answer;
  int frame = 0;
  bool stale = false;
};

const Id kMemo = Id::from_name("book_panel");

Seen seen(const DocState& d) { return {d.uid, d.saved, d.path}; }

bool same(const Seen& a, const DocState& d) { return a.uid == d.uid && a.saved.lock() == d.saved && a.path == d.path; }

bool names_chapter(const Listed& memo, const std::optional<std::filesystem::path>& path) {
  return path && std::binary_search(memo.chapters.begin(), memo.chapters.end(), cmd::book::file_key(*path));
}

// Whether a chapter file may have been written since the listing: a document whose file is (or was)
// a chapter was saved, opened, closed or given another file, or a command named a chapter as its
// "path" (Save a Copy, an export). Paths are compared only for what changed, and the memo is brought
// up to date, so that a frame where nothing happened costs one compare per document.
bool chapters_written(Listed& memo, const Session& session) {
  bool written = false;
  const bool docs_same = memo.docs.size() == session.docs.size() &&
                         std::equal(memo.docs.begin(), memo.docs.end(), session.docs.begin(), same);
  if (!docs_same) {
    std::vector<Seen> now;
    now.reserve(session.docs.size());
    for (const DocState& d : session.docs) {
      const auto was = std::find_if(memo.docs.begin(), memo.docs.end(), [&](const Seen& s) { return s.uid == d.uid; });
      if (was == memo.docs.end()) {
        written = written || names_chapter(memo, d.path);
      } else if (!same(*was, d)) {
        written = written || names_chapter(memo, was->path) || names_chapter(memo, d.path);
      }
      now.push_back(seen(d));
    }
    for (const Seen& s : memo.docs) {
      const bool open = std::any_of(session.docs.begin(), session.docs.end(), [&](const DocState& d) { return d.uid == s.uid; });
      if (!open) written = written || names_chapter(memo, s.path);
    }
    memo.docs = std::move(now);
  }
  const CommandLog& log = session.command_log;
  if (log.pushed() != memo.logged) {
    const std::uint64_t added = log.pushed() - memo.logged;
    if (added > log.size()) {
      written = true;  // some went unseen
    } else {
      for (std::size_t i = log.size() - static_cast<std::size_t>(added); i < log.size() && !written; ++i) {
        // A book command run elsewhere (a script, a control client) may have rewritten chapters.
        if (log[i].name.starts_with("book.") && log[i].name != "book.list") {
          written = true;
          break;
        }
        const json::Value* path = log[i].params.if_object() ? log[i].params.find("path") : nullptr;
        if (path && path->if_string()) written = names_chapter(memo, std::filesystem::path(path->if_string()->str()));
      }
    }
    memo.logged = log.pushed();
  }
  return written;
}

// The book's listing, asked again only when what it depends on may have changed: the panel was not
// drawn in the frame before (it has just come into view), the book record differs, a chapter file
// may have been written, or the panel itself ran a command since.
std::shared_ptr<const json::Value> listing(CommandContext app, Context& ui) {
  Session& session = app.session();
  const int frame = ImGui::GetFrameCount();
  Listed* memo = ui.memory().get_temp_mut<Listed>(kMemo);
  if (memo != nullptr && !memo->stale && memo->frame + 1 >= frame && memo->book == session.book &&
      !chapters_written(*memo, session)) {
    memo->frame = frame;
    return memo->answer;
  }
  Listed fresh;
  fresh.book = session.book;
  if (session.book) {
    fresh.chapters.reserve(session.book->documents.size());
    for (const std::string& c : session.book->documents) {
      if (c.find('\0') == std::string::npos) fresh.chapters.push_back(cmd::book::file_key(c));
    }
    std::sort(fresh.chapters.begin(), fresh.chapters.end());
  }
  fresh.docs.reserve(session.docs.size());
  for (const DocState& d : session.docs) fresh.docs.push_back(seen(d));
  fresh.logged = session.command_log.pushed();
  fresh.frame = frame;
  // Asked of the session itself: a failure (no book) shows as the panel's empty state only.
  EngineResult<json::Value> listed = session.execute("book.list", json::Value(json::Object{}));
  if (listed) fresh.answer = std::make_shared<const json::Value>(std::move(*listed));
  std::shared_ptr<const json::Value> out = fresh.answer;
  ui.memory().insert_temp(kMemo, std::move(fresh));
  return out;
}

// The next frame lists the book again: a command of the panel may have changed the chapters.
void relist(Context& ui) {
  if (Listed* memo = ui.memory().get_temp_mut<Listed>(kMemo)) memo->stale = true;
}

json::Value path_args(const std::filesystem::path& path) {
  return object_of({{"path", json::Value(path.string())}});
}

// Runs a command of the panel; a failure leaves "Book: " and its text as the status message when
// `prefixed`, else the text DesignApp::run put there.
void run(CommandContext app, Context& ui, std::string_view command, json::Value args, bool prefixed) {
  auto done = app.run(command, std::move(args));
  if (!done && prefixed) app.ui_state.status = std::string(kPrefix) + done.error();
  relist(ui);
}

// The chooser's answer; without a chooser the window's path field asks and runs `command` with the
// path it is given (choose.hpp).
std::optional<std::filesystem::path> save_dialog(DesignApp& app, std::string_view name, std::string_view title,
                                                 std::string_view command) {
  return choose_save(app, name, PathAction{std::string(title), std::string(command)});
}

std::optional<std::filesystem::path> open_dialog(DesignApp& app, std::string_view kind, std::string_view title,
                                                 std::string_view command) {
  return choose_open(app, kind, PathAction{std::string(title), std::string(command)});
}

void record(Context& ui, WidgetRole role, std::string label, bool selected) {
  if (!ui.widget_recording()) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ui.record_widget({Id{ImGui::GetItemID()}, role, std::move(label), {{a.x, a.y}, {b.x, b.y}},
                    {true, ImGui::IsItemHovered(), ImGui::IsItemActive(), selected, ImGui::IsItemFocused()}});
}

// One chapter: the style-source diamond, the name (which opens the chapter), the page range and
// Remove at the right end; under mirrored rows each at the mirror image of its place in the row (the
// diamond at the right, Remove at the left), the range still reading left to right. The commands go
// by the row's index as the list was read this frame.
void chapter_line(CommandContext app, Context& ui, std::size_t index, const BookRow& row, bool source) {
  const Tokens t = Tokens::get_or_dark(ui);
  const std::string_view lang = app.ui_state.language;
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const float height = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float mid = at.y + height / 2.0f;
  const ui::detail::Flip row_flip = ui::detail::flip(Rect{{at.x, at.y}, {at.x + width, at.y + height}});
  // Where an item `w` wide laid out at x stands.
  const auto place = [&](float x, float w) { return row_flip.on ? row_flip.x(x + w) : x; };

  const std::string remove = dialogs::grid::caption(ui, i18n::tr(lang, "Remove"), "remove");
  const float remove_width = ImGui::CalcTextSize(remove.c_str(), nullptr, true).x + style.FramePadding.x * 2.0f;
  const float right = at.x + width - remove_width - kGap;

  // The diamond: highlighted for the style source, framed only while hovered for the others.
  const char* diamond = source ? "\xE2\x97\x86" : "\xE2\x97\x87";  // ◆ ◇
  ImGui::SetCursorScreenPos(ImVec2(place(at.x, kDiamondWidth), at.y));
  const bool make_source =
      ImGui::Selectable("##source", source, ImGuiSelectableFlags_AllowItemOverlap, ImVec2(kDiamondWidth, height));
  const bool source_hovered = ImGui::IsItemHovered();
  record(ui, WidgetRole::Button, diamond, source);
  {
    // Painted rather than set in type: the interface font's filled diamond is a dot at this size.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const Pos2 c = Rect{{a.x, a.y}, {b.x, b.y}}.center();
    const Pos2 corners[] = {{c.x, c.y - kDiamond}, {c.x + kDiamond, c.y}, {c.x, c.y + kDiamond}, {c.x - kDiamond, c.y}};
    ui::detail::WidgetPainter p(ui);
    if (source) {
      p->convex_polygon(corners, t.text_strong, Stroke{0.0f, t.text_strong});
    } else {
      p->polyline(corners, true, {1.0f, t.text_muted});
    }
  }

  // The name, cut with an ellipsis where the range would meet it.
  const std::string range = page_range(row);
  const GalleyPtr range_text = rtl::plain(ui, range, FontId{10.5f, FontFamily::proportional()}, t.text_muted);
  const float range_width = range_text->rows.empty() ? 0.0f : range_text->size().x;
  const std::string name = chapter_name(row.path);
  const float name_left = at.x + kDiamondWidth + style.ItemSpacing.x;
  const float room = std::max(right - name_left - range_width - kGap - 2.0f * kNameInset, 1.0f);
  const GalleyPtr name_text = rtl::truncated(ui, name, FontId{12.0f, FontFamily::proportional()}, t.text, room, ParagraphDirection::first_strong);
  const float name_width = (name_text->rows.empty() ? 0.0f : name_text->size().x) + 2.0f * kNameInset;
  ImGui::SetCursorScreenPos(ImVec2(place(name_left, std::max(name_width, 8.0f)), at.y));
  // The toolkit would take a "##" in the name for the start of an id: the button has no text of its
  // own, and the name is painted over it as it stands.
  const bool open = ImGui::Selectable("##name", false, ImGuiSelectableFlags_AllowItemOverlap,
                                      ImVec2(std::max(name_width, 8.0f), height));
  const bool name_hovered = ImGui::IsItemHovered();
  record(ui, WidgetRole::Button, name, false);
  const float range_left = name_left + std::max(name_width, 8.0f) + kGap;
  {
    ui::detail::WidgetPainter p(ui);
    ui::detail::paint_galley(*p, name_text, row_flip.pos({name_left + kNameInset, mid}),
                             row_flip.align(Align2::left_center()), t.text);
    ui::detail::paint_galley(*p, range_text, row_flip.pos({range_left, mid}), row_flip.align(Align2::left_center()),
                             t.text_muted);
  }
  if (ui.widget_recording()) {
    const Rect r = row_flip.rect(Rect{{range_left, at.y}, {range_left + range_width, at.y + height}});
    ui.record_widget({Id{ImGui::GetID("range")}, WidgetRole::Label, range, r, WidgetState{}});
  }

  ImGui::SetCursorScreenPos(
      ImVec2(place(at.x + width - remove_width, remove_width), at.y + (height - ImGui::GetTextLineHeight()) / 2.0f));
  // The caption is in display order already.
  const bool removed = ImGui::SmallButton(remove.c_str());
  record(ui, WidgetRole::Button, std::string(i18n::tr(lang, "Remove")), false);
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + height + style.ItemSpacing.y));
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::PopID();

  if (source_hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Style source"));
  if (name_hovered) ui::detail::one_row_tooltip(ui, i18n::tr(lang, "Open"));
  const json::Value at_index(static_cast<std::uint64_t>(index));
  if (make_source) run(app, ui, "book.styleSource", object_of({{"index", at_index}}), false);
  if (open) run(app, ui, "file.open", object_of({{"path", json::Value(row.path)}}), false);
  if (removed) run(app, ui, "book.remove", object_of({{"index", at_index}}), false);
}

// A button of a row that goes on to the next line when it would pass the panel's right edge.
bool flowing_button(Context& ui, std::string_view label, std::string_view id, bool first, float right) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string caption = dialogs::grid::caption(ui, label, id);
  const float width = ImGui::CalcTextSize(caption.c_str(), nullptr, true).x + style.FramePadding.x * 2.0f;
  if (!first) {
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
  }
  return panels::button(ui, label, id);
}

}  // namespace book_panel
}  // namespace

BookRow book_row(const json::Value& entry) {
  BookRow out;
  if (entry.if_object() == nullptr) return out;
  if (const json::Value* v = entry.find("path"); v && v->if_string()) out.path = v->if_string()->str();
  if (const json::Value* v = entry.find("firstPage"); v && v->as_u64()) out.first_page = *v->as_u64();
  if (const json::Value* v = entry.find("pages"); v && v->as_u64()) out.pages = *v->as_u64();
  return out;
}

std::string chapter_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::string(name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string page_range(const BookRow& row) {
  const std::uint64_t last =
      row.pages == 0 ? row.first_page
                     : (row.pages - 1 > std::numeric_limits<std::uint64_t>::max() - row.first_page
                            ? std::numeric_limits<std::uint64_t>::max()
                            : row.first_page + row.pages - 1);
  return std::to_string(row.first_page) + "\xE2\x80\x93" + std::to_string(last);  // en dash
}

void book(DesignApp& app, Context& ui) {
  using namespace book_panel;
  ui.impl().make_current();
  if (ImGui::GetCurrentWindow()->SkipItems) return;
  const std::string_view lang = app.ui_state.language;
  if (panels::button(ui, i18n::tr(lang, "New Book\xE2\x80\xA6"), "new_book")) {
    if (const auto path = save_dialog(app, "Book.qvbook", "New Book", "book.new")) run(app, ui, "book.new", path_args(*path), true);
  }
  ImGui::SameLine();
  if (panels::button(ui, i18n::tr(lang, "Open\xE2\x80\xA6"), "open_book")) {
    if (const auto path = open_dialog(app, "book", "Open", "book.open")) run(app, ui, "book.open", path_args(*path), true);
  }
  // After the buttons, so that a book made or opened in this frame is listed in this frame.
  const std::shared_ptr<const json::Value> listed = book_panel::listing(app, ui);
  if (!listed || listed->if_object() == nullptr) {
    rows::empty_list(ui, i18n::tr(lang, "No book open."));
    return;
  }
  const json::Value* source_value = listed->find("styleSource");
  const std::uint64_t source = source_value && source_value->as_u64() ? *source_value->as_u64() : 0;
  const json::Value* documents = listed->find("documents");
  static const json::Array kNone;
  const json::Array& entries = documents && documents->if_array() ? *documents->if_array() : kNone;

  ImGui::Separator();
  rows::in_view(entries.size(), [&](std::size_t i) {
    book_panel::chapter_line(app, ui, i, book_row(entries[i]), i == source);
  });
  ImGui::Separator();

  const float right = ImGui::GetCursorScreenPos().x + std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  if (flowing_button(ui, i18n::tr(lang, "Add Document\xE2\x80\xA6"), "add_document", true, right)) {
    if (const auto path = open_dialog(app, "open", "Add Document", "book.add")) run(app, ui, "book.add", path_args(*path), true);
  }
  if (flowing_button(ui, i18n::tr(lang, "Update Numbering"), "paginate", false, right)) {
    run(app, ui, "book.paginate", json::Value(json::Object{}), false);
  }
  if (flowing_button(ui, i18n::tr(lang, "Synchronize"), "sync_styles", false, right)) {
    run(app, ui, "book.syncStyles", json::Value(json::Object{}), false);
  }
  if (flowing_button(ui, i18n::tr(lang, "Export PDF\xE2\x80\xA6"), "export_pdf", false, right)) {
    // Exported as the other exports are: on a worker while the window draws, the line over the canvas
    // naming it; the file is written whole when the last chapter is done.
    if (const auto path = save_dialog(app, "Book.pdf", "Export", "book.exportPdf")) {
      if (const ::qv::menus::UiResult done = ::qv::menus::export_book_pdf(app, *path); !done) {
        app.ui_state.status = std::string(book_panel::kPrefix) + done.error();
      }
    }
  }
}

}  // namespace qv::ui::panels::interactive
