#pragma once
// The Book panel: New Book… and Open… on top; then, while the session holds a book, one row per
// chapter in book order (the style-source diamond, the chapter's name, which opens it, its page
// range and Remove at the right end) and the book's actions: Add Document…, Update Numbering,
// Synchronize and Export PDF…. Everything it changes goes through the book commands (and
// "file.open" for a chapter); "Book: " and the error text replace the status message when making,
// opening, adding to or exporting the book fails.
//
// "book.list" reads every chapter file to count its pages, so it is not asked every frame: its
// answer is kept in the toolkit's temporary memory and asked again only when the panel comes into
// view, when the session's book record changes (made, opened, closed, edited), when an open document
// was saved (it may be a chapter) and after the panel's own commands. Interface thread only.
//
// The Book panel lists the open book's documents with their page ranges and the style source (◆), opens a
// document by its name, and makes or opens a book, adds and removes documents, updates the numbering,
// synchronises styles and exports the book as one PDF.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// What a row shows of an entry of "book.list": the chapter's path (empty when not a text), its first
// page (1 when not a non-negative integer) and its page count (0 likewise).
struct BookRow {
  std::string path;
  std::uint64_t first_page = 1;
  std::uint64_t pages = 0;
};
BookRow book_row(const json::Value& entry);

// The name a chapter is shown by: the last component of its path without its last extension (a
// dot that starts the name does not count, and ".." stays whole); empty when the path ends in "/".
std::string chapter_name(std::string_view path);

// The page range of a row: "first–last", or "first–first" for a chapter without pages.
std::string page_range(const BookRow& row);

void book(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::interactive
