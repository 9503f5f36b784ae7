// The book commands' table and the handlers that make, open, edit, list and renumber a book.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "engine/book/commands.hpp"
#include "engine/checks.hpp"
#include "engine/file/commands.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::book {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPaginate = "book.paginate";

// The open book, for the handlers whose availability check already asked for one.
EngineResult<const Book*> open_book(const Session& session) {
  if (!session.book) return std::unexpected(bad("book", "no book open"));
  return &*session.book;
}

// Saves the changed copy and only then makes it the open book.
EngineResult<json::Value> install(Session& session, Book changed) {
  if (auto saved = save(changed); !saved) return std::unexpected(std::move(saved.error()));
  session.book = std::move(changed);
  return json::Value();
}

// The page-numbering section that governs the document's first page, made when there is none: the
// last section starting at page 0 (the one page names read), else a new arabic one in front.
Section& first_section(Document& doc) {
  for (auto it = doc.sections.rbegin(); it != doc.sections.rend(); ++it) {
    if (it->start == 0) return *it;
  }
  doc.sections.insert(doc.sections.begin(), Section{});
  return doc.sections.front();
}

}  // namespace

EngineResult<json::Value> book_new(Session& session, const json::Value& params) {
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad("book.new", "`path` required"));
  Book book;
  book.path = *path;
  return install(session, std::move(book));
}

EngineResult<json::Value> book_open(Session& session, const json::Value& params) {
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad("book.open", "`path` required"));
  auto bytes = file::read_file(fs::path(*path));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!utf8::valid(text)) return std::unexpected(bad("book.open", "not a book: the file is not UTF-8 text"));
  auto book = parse_file(text);
  if (!book) return std::unexpected(bad("book.open", "not a book: " + book.error()));
  book->path = *path;
  const std::size_t count = book->documents.size();
  session.book = std::move(*book);
  json::Object out;
  out.insert_or_assign("documents", json::Value(static_cast<std::uint64_t>(count)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> book_close(Session& session, const json::Value&) {
  session.book.reset();
  return json::Value();
}

EngineResult<json::Value> book_add(Session& session, const json::Value& params) {
  auto book = open_book(session);
  if (!book) return std::unexpected(std::move(book.error()));
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad("book.add", "`path` required"));
  // Read only to prove that it opens.
  if (auto read = load(session, *path); !read) return std::unexpected(std::move(read.error()));
  Book changed = **book;
  std::size_t at = changed.documents.size();
  if (const auto wanted = id_param(params, "at")) at = static_cast<std::size_t>(std::min<std::uint64_t>(*wanted, at));
  // The style source stays the chapter it was: a chapter put in front of it moves it back one. An
  // index the file left out of range names no chapter, and none is moved.
  if (at <= changed.style_source && changed.style_source < changed.documents.size()) ++changed.style_source;
  changed.documents.insert(changed.documents.begin() + static_cast<std::ptrdiff_t>(at), *path);
  return install(session, std::move(changed));
}

EngineResult<json::Value> book_remove(Session& session, const json::Value& params) {
  auto book = open_book(session);
  if (!book) return std::unexpected(std::move(book.error()));
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad("book.remove", "`index` required"));
  if (*index >= (*book)->documents.size()) {
    return std::unexpected(bad("book.remove", "no document " + std::to_string(*index)));
  }
  Book changed = **book;
  changed.documents.erase(changed.documents.begin() + static_cast<std::ptrdiff_t>(*index));
  // The style source stays the chapter it was; when that chapter itself goes (or the index named
  // none), the first chapter takes its place.
  if (*index < changed.style_source) {
    --changed.style_source;
  } else if (*index == changed.style_source) {
    changed.style_source = 0;
  }
  if (changed.style_source >= changed.documents.size()) changed.style_source = 0;
  return install(session, std::move(changed));
}

EngineResult<json::Value> book_style_source(Session& session, const json::Value& params) {
  auto book = open_book(session);
  if (!book) return std::unexpected(std::move(book.error()));
  const std::uint64_t index = id_param(params, "index").value_or(0);
  if (index >= (*book)->documents.size()) {
    return std::unexpected(bad("book.styleSource", "no document " + std::to_string(index)));
  }
  Book changed = **book;
  changed.style_source = index;
  return install(session, std::move(changed));
}

EngineResult<json::Value> book_list(Session& session, const json::Value&) {
  auto book = open_book(session);
  if (!book) return std::unexpected(std::move(book.error()));
  json::Array documents;
  std::uint64_t first = 1;
  for (const std::string& path : (*book)->documents) {
    // An unreadable chapter shows no pages; the listing itself never fails.
    const auto doc = load(session, path);
    const std::uint64_t pages = doc ? page_count(*doc) : 0;
    json::Object entry;
    entry.insert_or_assign("path", json::Value(path));
    entry.insert_or_assign("pages", json::Value(pages));
    entry.insert_or_assign("firstPage", json::Value(first));
    documents.emplace_back(std::move(entry));
    first += pages;
  }
  json::Object out;
  out.insert_or_assign("path", json::Value((*book)->path));
  out.insert_or_assign("styleSource", json::Value((*book)->style_source));
  out.insert_or_assign("documents", json::Value(std::move(documents)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> book_paginate(Session& session, const json::Value&) {
  auto book = open_book(session);
  if (!book) return std::unexpected(std::move(book.error()));
  const std::vector<std::string> chapters = (*book)->documents;
  json::Object out;
  if (chapters.empty()) {
    out.insert_or_assign("pages", json::Value(std::uint64_t{0}));
    return json::Value(std::move(out));
  }
  auto batch = ChapterBatch::create(chapters.size(), kPaginate);
  if (!batch) return std::unexpected(std::move(batch.error()));
  std::uint32_t next = 1;
  for (const std::string& path : chapters) {
    if (auto ok = writable_chapter(session.docs, path, kPaginate); !ok) return std::unexpected(std::move(ok.error()));
    auto doc = load(session, path);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::vector<Section> before = doc->sections;
    first_section(*doc).start_number = next;
    const std::uint64_t pages = page_count(*doc);
    if (pages > std::numeric_limits<std::uint32_t>::max() - std::uint64_t{next}) {
      return std::unexpected(bad(kPaginate, "too many pages for continuous numbering"));
    }
    next += static_cast<std::uint32_t>(pages);
    // A chapter already numbered from here is left as it is, its file untouched, unless an earlier
    // place of the same file in the book was staged: this later place's numbering must win.
    if (doc->sections == before && !batch->holds(path)) continue;
    if (auto staged = batch->stage(path, *doc); !staged) return std::unexpected(std::move(staged.error()));
  }
  if (auto committed = std::move(*batch).commit(); !committed) return std::unexpected(std::move(committed.error()));
  out.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(next - 1)));
  return json::Value(std::move(out));
}

std::vector<CommandSpec> specs() {
  const std::nullopt_t none = std::nullopt;
  const Check open = has_book;
  std::vector<CommandRow> rows = {
      {"book.new", "New Book", none, {"File", "New"}, checks::always, true, false,
       "{path} — an empty book file (.qvbook)", book_new},
      {"book.open", "Open Book", none, {}, checks::always, true, false, "{path} → {documents}", book_open},
      {"book.close", "Close Book", none, {}, open, true, false, "{}", book_close},
      {"book.add", "Add Document", none, {}, open, true, false, "{path, at?: index}", book_add},
      {"book.remove", "Remove Document", none, {}, open, true, false, "{index}", book_remove},
      {"book.styleSource", "Style Source", none, {}, open, true, false, "{index}", book_style_source},
      {"book.list", "Book", none, {}, open, false, false,
       "{} → {path, styleSource, documents: [{path, pages, firstPage}]}", book_list},
      {"book.paginate", "Update Numbering", none, {}, open, true, false,
       "{} — each document starts numbering where the previous one ended (files are saved)", book_paginate},
      {"book.syncStyles", "Synchronize Book", none, {}, open, true, false,
       "{} — paragraph and character styles and swatches of the style source go into every document (by name)",
       book_sync_styles},
      {"book.exportPdf", "Export Book to PDF…", none, {}, open, true, false,
       "{path?} — every document in order as one PDF → {path, bytes, pages} (no path: {base64, …})",
       book_export_pdf},
  };
  std::vector<CommandSpec> out;
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::book
