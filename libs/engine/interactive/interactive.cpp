// The hyperlink and bookmark commands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/interactive/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/structure.hpp"

namespace qv::cmd::interactive {
namespace {

constexpr std::string_view kCreate = "hyperlink.create";
constexpr std::string_view kDelete = "hyperlink.delete";
constexpr std::string_view kEdit = "hyperlink.edit";
constexpr std::string_view kGoToSource = "hyperlink.goToSource";
constexpr std::string_view kRename = "bookmark.rename";
constexpr std::string_view kAddBookmark = "bookmark.add";
constexpr std::string_view kDeleteBookmark = "bookmark.delete";

constexpr std::string_view kSelectFirst = "select text or frames first";

constexpr std::string_view kBadPage = "`page` must be an integer page number counted from 1";

// A page number written as a JSON number: an integer from 0 up, or a number without a fraction part
// (2.0 is 2) below 2^64. None for anything else.
std::optional<std::uint64_t> whole_number(const json::Value& v) {
  if (const std::optional<std::uint64_t> n = v.as_u64()) return n;
  if (v.kind() != json::Kind::floating) return std::nullopt;
  const double d = v.as_f64().value_or(-1.0);
  if (!(d >= 0.0) || d >= 18446744073709551616.0 || d != std::trunc(d)) return std::nullopt;
  return static_cast<std::uint64_t>(d);
}

// The one-based `page` argument as the zero-based index it names (0 also names the first page); none
// when it is absent or null. Any other value is refused rather than taken for no page, which would
// let a command report success for a page it never used.
std::expected<std::optional<std::uint64_t>, std::string> page_index(const json::Value& params) {
  const json::Value* given = params.find("page");
  if (given == nullptr || given->is_null()) return std::optional<std::uint64_t>{};
  const std::optional<std::uint64_t> page = whole_number(*given);
  if (!page) return std::unexpected(std::string(kBadPage));
  return std::optional<std::uint64_t>{*page == 0 ? 0 : *page - 1};
}

// The destination the arguments give: `url` when it is a string, else `email` when it is a string,
// else `page` (one-based, stored minus one; 0 also gives the first page). None when none of them is
// given; a `page` that is no whole number from 0 up is refused. The page is not compared with the
// document's pages.
std::expected<std::optional<HyperlinkDest>, std::string> dest_param(const json::Value& params) {
  using Dest = std::optional<HyperlinkDest>;
  if (std::optional<std::string> url = str_param(params, "url")) return Dest(HyperlinkDest::Url{std::move(*url)});
  if (std::optional<std::string> email = str_param(params, "email")) {
    return Dest(HyperlinkDest::Email{std::move(*email)});
  }
  const auto page = page_index(params);
  if (!page) return std::unexpected(page.error());
  if (*page) return Dest(HyperlinkDest::Page{**page});
  return Dest{};
}

std::string no_hyperlink(std::uint64_t id) {
  return "no hyperlink " + std::to_string(id);
}

// The first hyperlink with that id, null when there is none; as const as the document.
template <class Doc>
auto* find(Doc& doc, std::uint64_t id) {
  const auto it = std::find_if(doc.hyperlinks.begin(), doc.hyperlinks.end(),
                               [&](const Hyperlink& h) { return h.id == id; });
  return it == doc.hyperlinks.end() ? nullptr : &*it;
}

// The name a link made without one takes: the page it leads to, one-based, or its address.
std::string derived_name(const HyperlinkDest& dest) {
  switch (dest.kind()) {
    case HyperlinkDest::Kind::url:
      return std::get<HyperlinkDest::Url>(dest.value).value;
    case HyperlinkDest::Kind::email:
      return std::get<HyperlinkDest::Email>(dest.value).value;
    case HyperlinkDest::Kind::page:
      return "Page " + std::to_string(std::get<HyperlinkDest::Page>(dest.value).value + 1);
  }
  return {};
}

// Where new links start: the items `ids` names when it is an array (its unsigned integers, in order),
// else a non-empty text selection, else the selected items.
EngineResult<std::vector<HyperlinkSource>> sources(const Selection& sel, const json::Value& params) {
  std::vector<HyperlinkSource> out;
  if (const json::Value* ids = params.find("ids"); ids && ids->if_array()) {
    for (const json::Value& v : *ids->if_array()) {
      if (const std::optional<std::uint64_t> id = v.as_u64()) {
        out.emplace_back(ItemPlace{ItemId{*id}});
      }
    }
    if (out.empty()) return std::unexpected(bad(kCreate, std::string(kSelectFirst)));
    return out;
  }
  if (const CheckResult usable = selection_source(sel); !usable)
    return std::unexpected(bad(kCreate, usable.error()));
  if (sel.text && sel.text->anchor != sel.text->focus) {
    const auto [start, end] = std::minmax(sel.text->anchor, sel.text->focus);
    out.emplace_back(StoryTextPlace{sel.text->story, start, end});
    return out;
  }
  for (const ItemId id : sel.items) out.emplace_back(ItemPlace{id});
  return out;
}

// The active document's records of one list, in their JSON form and stored order.
template <class Record>
EngineResult<json::Value> listed(Session& session, std::vector<Record> Document::*records) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const Record& r : (*state->document).*records) out.push_back(json::to_value(r));
  return json::Value(std::move(out));
}

}  // namespace

CheckResult selection_source(const Selection& selection) {
  if (selection.text && selection.text->anchor != selection.text->focus) {
    // Offsets into a cell's or a footnote's text would put the link on other characters of the story.
    if (selection.text->cell)
      return std::unexpected(std::string("text in a table cell or a footnote cannot carry a hyperlink"));
    return {};
  }
  if (selection.items.empty()) return std::unexpected(std::string(kSelectFirst));
  return {};
}

EngineResult<json::Value> create(Session& session, const json::Value& params) {
  const auto read = dest_param(params);
  if (!read) return std::unexpected(bad(kCreate, read.error()));
  if (!*read) return std::unexpected(bad(kCreate, "give `url`, `email` or `page`"));
  const HyperlinkDest& dest = **read;
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  EngineResult<std::vector<HyperlinkSource>> from = sources(state->selection, params);
  if (!from) return std::unexpected(std::move(from.error()));
  const std::string name = str_param(params, "name").value_or(derived_name(dest));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    json::Array made;
    for (const HyperlinkSource& source : *from) {
      const std::uint64_t id = ids::take(doc.next_id);
      doc.hyperlinks.push_back(Hyperlink{id, name, source, dest});
      made.push_back(json::Value(id));
    }
    json::Object o;
    o.insert_or_assign("ids", json::Value(std::move(made)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kDelete, "missing id"));
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  // An id no link has changes nothing, so it makes no edit: no undo step, no new revision.
  if (!find(*state->document, *id)) return json::Value();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::erase_if(doc.hyperlinks, [&](const Hyperlink& h) { return h.id == *id; });
    return json::Value();
  });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
  return listed(session, &Document::hyperlinks);
}

EngineResult<json::Value> edit(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kEdit, "missing id"));
  auto read = dest_param(params);
  if (!read) return std::unexpected(bad(kEdit, read.error()));
  std::optional<HyperlinkDest> dest = std::move(*read);
  std::optional<std::string> name = str_param(params, "name");
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  if (!find(*state->document, *id)) return std::unexpected(bad(kEdit, no_hyperlink(*id)));
  // Nothing to change: no edit, so no undo step and no new revision.
  if (!name && !dest) return json::Value();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Hyperlink* link = find(doc, *id);
    if (!link) return std::unexpected(bad(kEdit, no_hyperlink(*id)));
    if (name) link->name = std::move(*name);
    if (dest) link->dest = std::move(*dest);
    return json::Value();
  });
}

EngineResult<json::Value> go_to_source(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "id");
  if (!id) return std::unexpected(bad(kGoToSource, "missing id"));
  DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& doc = *state->document;
  const Hyperlink* link = find(doc, *id);
  if (!link) return std::unexpected(bad(kGoToSource, no_hyperlink(*id)));
  Selection next;
  if (const auto* item = std::get_if<ItemPlace>(&link->source.value)) {
    // A link keeps its item's id when the item is deleted; the selection names only items there are.
    if (!doc.item(item->id)) {
      return std::unexpected(bad(kGoToSource, "the item of hyperlink " + std::to_string(*id) + " is gone"));
    }
    next.items.push_back(item->id);
  } else {
    const StoryTextPlace& text = std::get<StoryTextPlace>(link->source.value);
    TextSel sel{text.story, text.start, text.end, std::nullopt, std::nullopt};
    if (const Story* story = doc.story(text.story)) {
      // Edits move a link's offsets with its text, but a file may hold offsets past the text or
      // inside a character: the selection keeps to the text, as every text command expects.
      sel.anchor = story::snap(
          story->text, static_cast<std::size_t>(std::min<std::uint64_t>(text.start, story->text.size())));
      sel.focus = story::snap(
          story->text, static_cast<std::size_t>(std::min<std::uint64_t>(text.end, story->text.size())));
      if (!story->frames.empty()) sel.frame = story->frames.front();
    }
    next.text = sel;
  }
  state->set_selection(std::move(next));
  // A format waiting at the caret belongs to the caret it was made at.
  session.typing_format.reset();
  return json::Value();
}

EngineResult<json::Value> rename_bookmark(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(kRename, "missing index"));
  const std::optional<std::string> given = str_param(params, "name");
  const std::string_view name = given ? utf8::trim_white_space(*given) : std::string_view{};
  if (name.empty()) return std::unexpected(bad(kRename, "missing name"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (*index >= doc.bookmarks.size())
      return std::unexpected(bad(kRename, "no bookmark " + std::to_string(*index)));
    doc.bookmarks[static_cast<std::size_t>(*index)].name = std::string(name);
    return json::Value();
  });
}

EngineResult<json::Value> add_bookmark(Session& session, const json::Value& params) {
  // Without a page the bookmark goes to the first; a page given in another form is refused, since
  // taking it for no page would put the bookmark on the first page and report success.
  const auto index = page_index(params);
  if (!index) return std::unexpected(bad(kAddBookmark, index.error()));
  const std::uint64_t page = index->value_or(0);
  const std::optional<std::string> given = str_param(params, "name");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (page >= qv::page_count(doc))
      return std::unexpected(bad(kAddBookmark, "no page " + std::to_string(page + 1)));
    const std::size_t at = doc.bookmarks.size();
    doc.bookmarks.emplace_back(given.value_or("Bookmark " + std::to_string(at + 1)), page);
    json::Object o;
    o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(at)));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> delete_bookmark(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(kDeleteBookmark, "missing index"));
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  // Past the end there is nothing to delete, so no edit: no undo step, no new revision.
  if (*index >= state->document->bookmarks.size()) return json::Value();
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc.bookmarks.erase(doc.bookmarks.begin() + static_cast<std::ptrdiff_t>(*index));
    return json::Value();
  });
}

EngineResult<json::Value> list_bookmarks(Session& session, const json::Value&) {
  return listed(session, &Document::bookmarks);
}

}  // namespace qv::cmd::interactive
