// The book file, the availability of the book commands and reading one chapter.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/atomic.hpp"
#include "engine/book/commands.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/commands.hpp"
#include "engine/session.hpp"

namespace qv::cmd::book {
namespace {

namespace fs = std::filesystem;

// A JSON string of the text, escaped as the JSON writer escapes strings.
std::string json_string(std::string_view text) {
  auto out = json::to_compact(json::Value(text));
  return out ? std::move(*out) : std::string("\"\"");
}

// Reads the list all or nothing: one entry that is not a string refuses the whole value, so a bad
// entry never shifts the positions that the style source counts by. An empty array is a valid list
// of no chapters.
std::expected<std::vector<std::string>, std::string> read_documents(const json::Value& value) {
  const json::Array* list = value.if_array();
  if (!list) return std::unexpected(std::string("`documents` must be an array of strings"));
  std::vector<std::string> out;
  out.reserve(list->size());
  for (const json::Value& entry : *list) {
    const auto text = entry.as_string();
    if (!text) return std::unexpected(std::string("`documents` must be an array of strings"));
    out.emplace_back(*text);
  }
  return out;
}

// Only the type is checked here, because the chapter list is out of reach: 7 beside two chapters
// is accepted as read.
std::expected<std::uint64_t, std::string> read_style_source(const json::Value& value) {
  if (const auto n = value.as_u64()) return *n;
  return std::unexpected(std::string("`styleSource` must be a non-negative integer"));
}

}  // namespace

std::string file_text(const Book& book) {
  std::string out = "{\n  \"documents\": ";
  if (book.documents.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < book.documents.size(); ++i) {
      out += "    " + json_string(book.documents[i]);
      // JSON allows no comma after the last element: with two chapters, i = 0 ends in a comma and
      // i = 1 in a bare newline.
      out += i + 1 < book.documents.size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += ",\n  \"styleSource\": " + std::to_string(book.style_source) + "\n}";
  return out;
}

// Whatever the text leaves out keeps the default of a new Book, so an object without either key
// gives no chapters and style source 0. The first value of the wrong type ends the reading with
// its error, and no half-filled book is returned.
std::expected<Book, std::string> parse_file(std::string_view text) {
  json::ParseOptions options;
  options.duplicate_keys = json::DuplicateKeys::refuse;
  // The book's own data nests two levels, the outer value and the chapter list; the rest is room
  // for values under ignored keys.
  options.max_depth = 8;
  auto value = json::parse(text, options);
  if (!value) return std::unexpected(value.error().text());
  Book book;
  if (const json::Object* o = value->if_object()) {
    if (const json::Value* v = o->find("documents")) {
      auto documents = read_documents(*v);
      if (!documents) return std::unexpected(std::move(documents.error()));
      book.documents = std::move(*documents);
    }
    if (const json::Value* v = o->find("styleSource")) {
      auto source = read_style_source(*v);
      if (!source) return std::unexpected(std::move(source.error()));
      book.style_source = *source;
    }
    return book;
  }
  // The same two values by position: [["a", "b"], 1] gives two chapters with "b" as the style
  // source, [["a"]] leaves the source at 0, and [] is an empty book.
  if (const json::Array* a = value->if_array()) {
    if (a->size() > 2) return std::unexpected(std::string("a book array holds at most 2 elements"));
    if (a->size() > 0) {
      auto documents = read_documents((*a)[0]);
      if (!documents) return std::unexpected(std::move(documents.error()));
      book.documents = std::move(*documents);
    }
    if (a->size() > 1) {
      auto source = read_style_source((*a)[1]);
      if (!source) return std::unexpected(std::move(source.error()));
      book.style_source = *source;
    }
    return book;
  }
  return std::unexpected(std::string("expected an object {documents, styleSource}"));
}

EngineResult<void> save(const Book& book) {
  if (auto written = atomic::write_file(fs::path(book.path), file_text(book)); !written) {
    return std::unexpected(EngineError::doc(std::move(written.error())));
  }
  return {};
}

CheckResult has_book(const Session& session) {
  if (!session.book) return std::unexpected(std::string("no book open"));
  return {};
}

EngineResult<Document> load(const Session& session, const std::string& path) {
  auto bytes = file::read_file(fs::path(path));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto read = file::read_document(session, fs::path(path), *bytes, "file.openIdml");
  // The reader's message gets the path in front here, while a failure to read the bytes is passed
  // on above as it came.
  if (!read) return std::unexpected(EngineError::doc(path + ": " + read.error().message()));
  // Moved because a member of a local is not moved implicitly on return; without it the whole
  // document would be copied.
  return std::move(read->doc);
}


}  // namespace qv::cmd::book
