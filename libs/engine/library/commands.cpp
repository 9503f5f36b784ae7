// The library commands' table and their handlers.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/story/tracked.hpp"
#include "engine/checks.hpp"
#include "engine/file/commands.hpp"
#include "engine/file/place.hpp"
#include "engine/library/commands.hpp"
#include "engine/library/conveyor.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace qv::cmd::library {
namespace {

// The open library, for handlers whose availability check does not ask for one.
EngineResult<const Library*> open_library(const Session& session, std::string_view command) {
  // Needed by library.add and library.place, whose rows ask only for a selection or a document;
  // without it they would dereference an empty optional.
  if (!session.library) return std::unexpected(bad(command, "no library open"));
  // The pointer leads into the session itself, so it must not be used for the old contents once
  // install has replaced the library. Handlers that change something work on a copy.
  return &*session.library;
}

// The entry `index` names: "`index` required" unless it is a non-negative integer, "no item {}" past
// the last entry.
EngineResult<std::size_t> item_index(const Library& library, const json::Value& params, std::string_view command) {
  const std::optional<std::uint64_t> index = id_param(params, "index");
  if (!index) return std::unexpected(bad(command, "`index` required"));
  // With 3 items the valid indexes are 0 to 2, and 3 answers "no item 3".
  if (*index >= library.items.size()) return std::unexpected(bad(command, "no item " + std::to_string(*index)));
  return static_cast<std::size_t>(*index);
}

// Saves the changed copy and only then makes it the open library.
EngineResult<void> install(Session& session, Library changed) {
  // When saving fails the session still holds the previous library and its old revision, so memory
  // does not run ahead of what was saved.
  if (auto saved = save(changed); !saved) return std::unexpected(std::move(saved.error()));
  session.library = std::move(changed);
  // A new stamp marks the change, so a holder of the earlier revision can tell that the library is
  // different now.
  session.library_revision = qv::detail::next_stamp();
  return {};
}

// Starts an empty library and puts it through install, so it replaces the one that was open only
// after it has been saved without error.
EngineResult<json::Value> library_new(Session& session, const json::Value& params) {
  Library library;
  library.path = str_param(params, "path");
  if (auto made = install(session, std::move(library)); !made) return std::unexpected(std::move(made.error()));
  return json::Value();
}

// Takes the text from `json` or from a file, parses it, and replaces the open library only when
// all of that has worked; any failure leaves the previous one open.
EngineResult<json::Value> library_open(Session& session, const json::Value& params) {
  std::optional<std::string> path;
  std::string text;
  // `json` wins when both arguments are given. The path is then never read and stays empty, so the
  // library is not tied to a file.
  if (auto json_text = str_param(params, "json")) {
    text = std::move(*json_text);
  } else if ((path = str_param(params, "path"))) {
    auto bytes = file::read_file(std::filesystem::path(*path));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    text.assign(bytes->begin(), bytes->end());
    // Bytes from a file can be anything, so they are checked before the parser gets them as text.
    if (!utf8::valid(text)) return std::unexpected(bad("library.open", "not a library: the file is not UTF-8 text"));
  } else {
    return std::unexpected(bad("library.open", "`path` or `json` required"));
  }
  auto library = parse_file(text);
  if (!library) return std::unexpected(bad("library.open", "not a library: " + library.error()));
  library->path = std::move(path);
  // Counted before the library is moved into the session, since a moved-from object can no longer
  // be relied on for its size.
  const std::size_t count = library->items.size();
  // Set directly and not through install: the content was only just read, so there is nothing to
  // save. The revision has to be stamped here for that reason.
  session.library = std::move(*library);
  session.library_revision = qv::detail::next_stamp();
  json::Object out;
  out.insert_or_assign("items", json::Value(static_cast<std::uint64_t>(count)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> library_list(Session& session, const json::Value&) {
  auto library = open_library(session, "library.list");
  if (!library) return std::unexpected(std::move(library.error()));
  json::Array out;
  for (const LibraryItem& item : (*library)->items) {
    json::Object entry;
    // The size of the output so far equals the item's position, as each item adds one entry. This
    // is the index that library.place and library.remove expect.
    entry.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(out.size())));
    entry.insert_or_assign("name", json::Value(item.name));
    entry.insert_or_assign("description", json::Value(item.description));
    out.emplace_back(std::move(entry));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> library_json(Session& session, const json::Value&) {
  auto library = open_library(session, "library.json");
  if (!library) return std::unexpected(std::move(library.error()));
  // A failure to write the text is returned as an error of this command; the library itself is
  // only read.
  auto text = compact_text(**library);
  if (!text) return std::unexpected(bad("library.json", std::move(text.error())));
  json::Object out;
  out.insert_or_assign("json", json::Value(std::move(*text)));
  return json::Value(std::move(out));
}

// Stores the selection as a new last item. The snippet is made before the library is copied, so a
// failure there leaves the library as it was.
EngineResult<json::Value> library_add(Session& session, const json::Value& params) {
  auto library = open_library(session, "library.add");
  if (!library) return std::unexpected(std::move(library.error()));
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_document());
  auto bytes = file::snippet_bytes(session);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  LibraryItem item;
  const std::optional<std::string> name = str_param(params, "name");
  // A name is derived from the document and its selection only when none was given.
  item.name = name ? *name : default_name(*doc->document, doc->selection);
  item.description = str_param(params, "description").value_or(std::string());
  // The snippet's bytes are kept as base64 text, which a JSON library can hold; library_place
  // decodes them again.
  item.snippet = base64::encode(*bytes);
  // The item goes into a copy, because install must be able to fail without the open library
  // having changed.
  Library changed = **library;
  changed.items.push_back(std::move(item));
  // Taken before the copy is moved into install. Adding to a library of 3 items gives index 3.
  const std::size_t index = changed.items.size() - 1;
  if (auto saved = install(session, std::move(changed)); !saved) return std::unexpected(std::move(saved.error()));
  json::Object out;
  out.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(index)));
  return json::Value(std::move(out));
}

// Places a stored snippet into the document and leaves the library as it is, so the same item can
// be placed again.
EngineResult<json::Value> library_place(Session& session, const json::Value& params) {
  auto library = open_library(session, "library.place");
  if (!library) return std::unexpected(std::move(library.error()));
  auto index = item_index(**library, params, "library.place");
  if (!index) return std::unexpected(std::move(index.error()));
  // Decoded before the placement edits anything; the placement reads `spread`, `x` and `y` from the
  // arguments as they came.
  const std::vector<std::uint8_t> bytes = base64::decode_lenient((*library)->items[*index].snippet);
  return file::snippet_place_bytes(session, params, bytes);
}

// Later items move down by one: after removing index 1 of three, the former item 2 answers to
// index 1. Callers have to list again before using an index they kept.
EngineResult<json::Value> library_remove(Session& session, const json::Value& params) {
  auto library = open_library(session, "library.remove");
  if (!library) return std::unexpected(std::move(library.error()));
  auto index = item_index(**library, params, "library.remove");
  if (!index) return std::unexpected(std::move(index.error()));
  Library changed = **library;
  changed.items.erase(changed.items.begin() + static_cast<std::ptrdiff_t>(*index));
  if (auto saved = install(session, std::move(changed)); !saved) return std::unexpected(std::move(saved.error()));
  return json::Value();
}

// Nothing is saved on closing, since library.new, library.add and library.remove each save through
// install. The revision changes here too, so that closing is noticed like any other change.
EngineResult<json::Value> library_close(Session& session, const json::Value&) {
  session.library.reset();
  session.library_revision = qv::detail::next_stamp();
  return json::Value();
}

}  // namespace

std::vector<CommandSpec> specs() {
  const std::nullopt_t none = std::nullopt;
  // Used by the rows that make no sense without a library. library.add and library.place have
  // other checks and so test for it in their handlers, and the conveyor commands do not depend on
  // a library at all.
  const Check open = has_library;
  // The first flag is false for library.list, library.json and conveyor.list; the two library
  // handlers among them only read the session. The second is true only for library.place and
  // conveyor.place, the commands that put objects into a document.
  std::vector<CommandRow> rows = {
      {"library.new", "New Library", none, {"File", "New"}, checks::always, true, false,
       "{path?} — an empty Object Library (saved to `path` when given)", library_new},
      {"library.open", "Open Library", none, {}, checks::always, true, false, "{path | json} → {items}", library_open},
      {"library.list", "Library Items", none, {}, open, false, false, "{} → [{index, name, description}]", library_list},
      {"library.json", "Library Contents", none, {}, open, false, false,
       "{} → the library as JSON text (to save where there's no file system)", library_json},
      {"library.add", "Add Item", none, {}, checks::has_selection, true, false,
       "{name?, description?} — the selection → {index}", library_add},
      {"library.place", "Place Item", none, {}, checks::has_doc, true, true,
       "{index, spread?, x?, y?} — at its original position unless x/y (top-left) are given", library_place},
      {"library.remove", "Delete Item", none, {}, open, true, false, "{index}", library_remove},
      {"conveyor.collect", "Collect", none, {}, checks::has_selection, true, false,
       "{ids? (default: the selection)} — each object onto the Content Collector conveyor → {count}", conveyor_collect},
      {"conveyor.place", "Place", none, {}, checks::has_doc, true, true,
       "{index? (0), spread?, x?, y?, keep?: bool (stay on the conveyor)} — the Content Placer: the collected "
       "object at x/y (top-left)",
       conveyor_place},
      {"conveyor.list", "Conveyor", none, {}, checks::always, false, false, "{} → [name]", conveyor_list},
      {"conveyor.clear", "Clear Conveyor", none, {}, checks::always, true, false, "{}", conveyor_clear},
      {"library.close", "Close Library", none, {}, open, true, false, "{}", library_close},
  };
  std::vector<CommandSpec> out;
  // The rows are local and not used again, so each is moved; the specs keep the order of the
  // table.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::library
