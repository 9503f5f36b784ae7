#pragma once
// Books: several document files (the chapters) numbered as one run of pages, with one chapter as the
// source of styles and swatches, exported as one PDF. The session holds at most one open book
// (Session::book); its file (".qvbook") is a small JSON object {"documents", "styleSource"}, written
// at every change, so closing or replacing the open book never loses anything.
//
// A book never opens its chapters in the session. A chapter is read from disk into a private
// Document, used and dropped; the commands that change chapters refuse one that is open in the
// session, and write chapters only through a ChapterBatch, which replaces the files when every
// changed chapter has been written beside its original, and not at all otherwise. A chapter the
// command leaves as it was is not staged, so its file (and its modification time) stays untouched.
//
// Chapters are native documents or IDML packages; an IDML chapter is read but never changed. The
// commands that change chapters refuse, before writing any, a chapter that is open, imported from
// IDML, not a regular file or not writable. Every changed chapter is written and flushed beside its
// original first, and all of them are put in place only once every one is, so a failure while
// preparing them changes none.
//
// "book.paginate" numbers the chapters' pages as one run, and "book.syncStyles" copies the style
// source's paragraph styles, character styles and swatches into the other chapters by name. The
// style source stays on its chapter when chapters are added or removed, and falls back to the first
// one when its own chapter goes.
//
// The book's PDF ("book.exportPdf") exports each chapter with the fonts of its own "Document Fonts"
// folder and joins the chapter files page by page.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/book/record.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct DocState;
struct Document;
}  // namespace qv

namespace qv::cmd::book {

// The ten book commands in registry order.
std::vector<CommandSpec> specs();

// ---- The book file ----

// The book's file text: exactly the keys "documents" and "styleSource", in that order, indented by
// two spaces, with no newline after the closing brace.
std::string file_text(const Book& book);
// The chapters and style source of a book file's text; the caller supplies the path. An object (keys
// other than the two ignored, a key given twice refused) or the array [documents, styleSource?];
// the error is the reader's text, which "book.open" wraps as "not a book: {}".
std::expected<Book, std::string> parse_file(std::string_view text);
// Writes the book to its path by atomic replacement; a failure is the document error
// "{path}: {system text}".
EngineResult<void> save(const Book& book);

// The availability of every book command but "book.new" and "book.open": "no book open".
CheckResult has_book(const Session& session);

// One chapter read into a private document by the reader "file.open" uses (file::read_document):
// a path ending in ".idml" (any letter case) is imported as an IDML package unless it holds a native
// document. The document is not registered in the session, and its "Document Fonts" are not loaded.
// Errors are document errors "{path}: {reason}".
EngineResult<Document> load(const Session& session, const std::string& path);


// ---- Rewriting chapters ----

// The file a chapter path names, as one name whatever path text leads to it: links followed and the
// path made absolute (from the working folder) and canonical as far as it exists. Two paths name one
// file when their keys are equal.
std::filesystem::path file_key(const std::filesystem::path& path);

// Whether the chapter may be rewritten by `command`: not an IDML file by its extension, not open in
// the session (compared by canonical path, links followed), a regular file this process can open for
// writing, in a folder where it can create a file. Refusals are invalid parameters of `command`;
// system failures document errors "{path}: {system text}".
EngineResult<void> writable_chapter(std::span<const DocState> open, const std::string& path, std::string_view command);

// The chapters one command rewrites, staged before any is replaced.
//
// Staging a chapter writes its new bytes, flushed to disk, to a temporary file beside the file the
// chapter path leads to (links followed), with that file's permission bits; nothing else is touched.
// Committing renames each temporary file over its chapter, in staging order. So a failure while
// checking, reading, changing or staging any chapter leaves every chapter as it was, and dropping an
// uncommitted batch removes every temporary file it made. Only a rename can still fail once the
// commit has begun; its message names the chapters already replaced.
//
// Temporary files are named ".quorvel-book-" + 6 random letters or digits + ".tmp": a name the
// atomic replacement's clean-up of its own leftovers never takes for one of its files, since a batch
// holds no open descriptor (and no lock) on its staged files while it waits to commit.
class ChapterBatch {
 public:
  // The most chapters one batch serves.
  static constexpr std::size_t kMaxChapters = 4096;

  // A batch for `chapters` chapters run by `command` (named in messages); more than kMaxChapters is
  // refused before anything is read.
  static EngineResult<ChapterBatch> create(std::size_t chapters, std::string_view command);

  ChapterBatch(ChapterBatch&&) noexcept;
  ChapterBatch& operator=(ChapterBatch&&) noexcept;
  ~ChapterBatch();

  // The changed document staged for the chapter at `path` (as the book lists it). A chapter staged
  // twice is replaced twice, in order: the later copy stays.
  EngineResult<void> stage(const std::string& path, const Document& doc);
  // Whether a chapter leading to the same file as `path` (links followed, compared canonically) was
  // staged already. A chapter left unchanged must still be staged when it was: a book may list one
  // file twice, or by two paths, and the later copy is the one that stays.
  bool holds(const std::string& path) const;
  // Every staged chapter replaced, in staging order, and the folders flushed.
  EngineResult<void> commit() &&;

  std::size_t staged() const;

 private:
  struct Staged;
  ChapterBatch(std::string command, std::size_t chapters);

  std::string command_;
  std::vector<Staged> staged_;
  std::set<std::filesystem::path> files_;  // the staged chapters' file keys
};

// The prefix of a batch's temporary files.
inline constexpr std::string_view kStagePrefix = ".quorvel-book-";

// ---- Handlers ----

EngineResult<json::Value> book_new(Session& session, const json::Value& params);
EngineResult<json::Value> book_open(Session& session, const json::Value& params);
EngineResult<json::Value> book_close(Session& session, const json::Value& params);
EngineResult<json::Value> book_add(Session& session, const json::Value& params);
EngineResult<json::Value> book_remove(Session& session, const json::Value& params);
EngineResult<json::Value> book_style_source(Session& session, const json::Value& params);
EngineResult<json::Value> book_list(Session& session, const json::Value& params);
EngineResult<json::Value> book_paginate(Session& session, const json::Value& params);
// "book.syncStyles": the style source's paragraph and character styles and swatches into every other
// chapter, by name (book/styles.cpp).
EngineResult<json::Value> book_sync_styles(Session& session, const json::Value& params);
// "book.exportPdf": every chapter in book order as one PDF (book/export.cpp).
EngineResult<json::Value> book_export_pdf(Session& session, const json::Value& params);

// The chapter's styles and swatches made those of the style source: each source paragraph and
// character style, in source order, takes the place of the chapter's styles of its name at the end
// of the list; each source swatch overwrites the chapter's first swatch of its name in place unless
// that one is locked, or is appended when there is none.
void sync_styles(Document& chapter, const Document& source);

}  // namespace qv::cmd::book
