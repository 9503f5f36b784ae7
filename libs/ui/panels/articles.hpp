#pragma once
// The Articles panel: New Article from Selection, then one row per article of the active document in
// list order, each with its export box (whether the reflowable exports take it), its name, the count
// of its items, and Add (the selected items) and Delete at its right end. Renaming, reordering and
// taking single items out are not offered here. Everything it changes goes through named commands
// ("article.new", "article.options", "article.add", "article.delete"), which address articles by
// name.
//
// "article.list" runs again only when the document changed: every change replaces the document whole,
// so the same document gives the same list and one listing serves all its frames. Only the rows in
// view are drawn, so a frame's work does not grow with the document. Between frames it keeps only that
// listing, in the toolkit's temporary memory. Interface thread only.
//
// The Articles panel lists the document's articles, each with a box for whether the exports take it, its
// name, its item count, Add (the selected items) and Delete, drawing only the rows in view; New Article
// from Selection makes an article of the selected items.
#include <cstdint>
#include <string>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// What a row shows of an entry of "article.list": its name (empty when not a text), its export flag
// (true when not a Boolean) and its item count (0 when "items" is no array). A malformed entry still
// gets a row.
struct ArticleRow {
  std::string name;
  bool exported = true;
  std::uint64_t items = 0;
};
ArticleRow article_row(const json::Value& entry);

void articles(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::interactive
