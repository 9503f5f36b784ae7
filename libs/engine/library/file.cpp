// The library file: its records, reading and writing it, and the names of new entries.
#include <filesystem>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/selection.hpp"
#include "engine/atomic.hpp"
#include "engine/library/commands.hpp"
#include "engine/session.hpp"

namespace qv::cmd::library {
namespace {

// Turns a library into JSON text and back, and picks names for new entries. Both directions rest
// on the two record descriptions here, so a key renamed in them changes what is written and what
// is accepted together. save builds the complete text before it touches the disk, so a text the
// writer refuses never reaches the file. The naming functions at the end are separate from this
// and only read the document.
constexpr auto item_record = json::record<LibraryItem>(
    "LibraryItem", json::required_field<&LibraryItem::name>("name"),
    json::required_field<&LibraryItem::description>("description"),
    json::required_field<&LibraryItem::snippet>("snippet"));

constexpr auto library_record = json::record<Library>("Library", json::required_field<&Library::items>("items"));

}  // namespace
}  // namespace qv::cmd::library

namespace qv::json {
// Specializations must be declared before the first use that would instantiate Codec for these
// types, so they stand ahead of text_of.
template <>
struct Codec<cmd::library::LibraryItem> : RecordCodec<cmd::library::item_record> {};
template <>
struct Codec<cmd::library::Library> : RecordCodec<cmd::library::library_record> {};
}  // namespace qv::json

namespace qv::cmd::library {
namespace {

std::expected<std::string, std::string> text_of(const Library& library, json::Layout layout) {
  json::Writer w(layout);
  json::Codec<Library>::write(w, library);
  // A refusal met anywhere in the library is picked up once, here; finish consumes the writer, so
  // it can't be used again.
  auto text = std::move(w).finish();
  if (!text) return std::unexpected(text.error().text());
  return std::move(*text);
}

}  // namespace

std::expected<std::string, std::string> file_text(const Library& library) {
  return text_of(library, json::Layout::pretty);
}

std::expected<std::string, std::string> compact_text(const Library& library) {
  return text_of(library, json::Layout::compact);
}

std::expected<Library, std::string> parse_file(std::string_view text) {
  json::ParseOptions options;
  options.duplicate_keys = json::DuplicateKeys::refuse;
  // The entries sit three levels deep; the rest leaves room for keys of other versions, which are
  // skipped. The budget keeps a text of many tiny values from building a tree many times its size.
  options.max_depth = 32;
  options.max_values = std::size_t{1} << 24;
  options.keep_index = false;
  auto library = json::from_text<Library>(text, options);
  if (!library) return std::unexpected(library.error().text_with_path());
  return std::move(*library);
}

EngineResult<void> save(const Library& library) {
  if (!library.path) return {};
  auto text = file_text(library);
  // The writer's error doesn't name the file, so the path is put in front; the error of the atomic
  // write is passed on as it comes.
  if (!text) return std::unexpected(EngineError::doc(*library.path + ": " + text.error()));
  if (auto written = atomic::write_file(std::filesystem::path(*library.path), *text); !written) {
    return std::unexpected(EngineError::doc(std::move(written.error())));
  }
  return {};
}

CheckResult has_library(const Session& session) {
  if (!session.library) return std::unexpected(std::string("no library open"));
  return {};
}

std::string_view kind_word(const Item& item) {
  // Content is asked before shape, so an oval frame holding text is a "text frame" and not an
  // "ellipse". Only unassigned content goes on to the shape.
  switch (item.content.kind()) {
    case Content::Kind::text: return "text frame";
    case Content::Kind::graphic: return "image";
    case Content::Kind::group: return "group";
    case Content::Kind::unassigned: break;
  }
  switch (item.shape) {
    case Shape::rectangle: return "rectangle";
    case Shape::oval: return "ellipse";
    case Shape::polygon: return "polygon";
    case Shape::graphicLine: return "line";
    case Shape::path:
    case Shape::group: return "path";
  }
  return "path";
}

std::string default_name(const Document& doc, const Selection& selection) {
  // This counts selected ids without looking them up, so two ids give "2 objects" even if one
  // names nothing in the document.
  if (selection.items.size() >= 2) return std::to_string(selection.items.size()) + " objects";
  if (selection.items.empty()) return {};
  const Item* first = doc.item(selection.items.front());
  if (!first) return {};
  if (!first->label.empty()) return first->label;
  return std::string(kind_word(*first));
}

}  // namespace qv::cmd::library
