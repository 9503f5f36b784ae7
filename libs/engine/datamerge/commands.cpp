// The data-merge commands and their table.
#include "engine/datamerge/commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/datamerge/fill.hpp"
#include "engine/datamerge/parse.hpp"
#include "engine/detail/counts.hpp"
#include "engine/file/commands.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/thread/commands.hpp"
#include "textimport/xlsx.hpp"

namespace qv::cmd::datamerge {
namespace fs = std::filesystem;

namespace {

// These ids are passed to bad() so that an error carries its command. The table in specs() spells
// the same ids out again, so a renamed command has to change in both places.
constexpr std::string_view kSelect = "data.source.select";
constexpr std::string_view kUpdate = "data.source.update";
constexpr std::string_view kFields = "data.fields";
constexpr std::string_view kAdd = "data.placeholder.add";
constexpr std::string_view kRemove = "data.placeholder.remove";
constexpr std::string_view kOptions = "data.options";
constexpr std::string_view kPreview = "data.preview";
constexpr std::string_view kMerge = "data.merge";

// Helpers report failure as plain text because they don't know which command called them. The
// handlers wrap that text with bad() and their own id, which lets select, update, fields and merge
// share the same readers.
template <typename T>
using Msg = std::expected<T, std::string>;

// The text case leaves the switch and meets the final return, so a value outside the enum also
// yields "text" instead of running off the end.
std::string_view kind_name(DataFieldKind k) {
  switch (k) {
    case DataFieldKind::image: return "image";
    case DataFieldKind::qr: return "qr";
    case DataFieldKind::text: break;
  }
  return "text";
}

// A field "Name" gives "<<Name>>". The same spelling is inserted into stories, set as a frame's
// label and compared again on removal, so changing it here would stop placeholder_remove from
// recognising markers already in a document.
std::string marker_of(std::string_view field) { return "<<" + std::string(field) + ">>"; }

// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. In "é" (C3
// A9) offset 0 is a boundary and offset 1 is not. The end of the text, and anything past it,
// counts as a boundary, which keeps the index in range.
bool boundary(std::string_view text, std::uint64_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Offsets arrive from callers as raw byte positions and may fall inside a character. In "aé",
// three bytes long, offset 2 moves back to 1 and offset 99 is first cut to 3. The walk stops at 0
// even if the text begins with a continuation byte.
std::uint64_t back_to_boundary(std::string_view text, std::uint64_t at) {
  at = std::min<std::uint64_t>(at, text.size());
  while (at > 0 && !boundary(text, at)) --at;
  return at;
}

// ---- Options ----

Msg<std::uint32_t> u32_option(const json::Value& v, std::string_view too_large, std::string_view wrong) {
  // 4294967295 is accepted and 4294967296 gets the too_large text. The range test comes before the
  // cast, which would otherwise wrap the number silently.
  if (const auto u = v.as_u64()) {
    if (*u > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(std::string(too_large));
    return static_cast<std::uint32_t>(*u);
  }
  return std::unexpected(std::string(wrong));
}

// A missing key or a value of another type leaves the field as it was, without an error. The text
// is copied unchecked here; validate() judges the words that have a fixed set of choices.
void take_string(const json::Object& o, std::string_view key, std::string& field) {
  if (const json::Value* v = o.find(key); v && v->as_string()) field = std::string(*v->as_string());
}

// As with take_string, an absent or non-boolean value keeps the current setting, so an explicit
// false can be told from a key that was not sent.
void take_bool(const json::Object& o, std::string_view key, bool& field) {
  if (const json::Value* v = o.find(key); v && v->as_bool()) field = *v->as_bool();
}

// ---- Reading sources ----

Msg<std::optional<Delimiter>> delim_param(const json::Value& params) {
  // There are three outcomes: an error for an unknown word, a success holding a delimiter, and a
  // success holding nullopt when none was given as a string. Callers must test the outer result
  // first, then pass the inner optional on to the parser.
  const json::Value* v = params.find("delimiter");
  if (!v || !v->as_string()) return std::optional<Delimiter>{};
  const std::string_view s = *v->as_string();
  if (s == "comma") return std::optional<Delimiter>{Delimiter::comma};
  if (s == "tab") return std::optional<Delimiter>{Delimiter::tab};
  if (s == "semicolon") return std::optional<Delimiter>{Delimiter::semicolon};
  return std::unexpected("unknown delimiter " + utf8::quote(s));
}

// The bytes of a data file, refused past 256 MiB before anything is read. Only a regular file is
// read, opened without blocking, so a path naming a FIFO or a device cannot hang the command.
Msg<std::vector<std::uint8_t>> read_path(const fs::path& path) {
  // The path may hold bytes that are not valid UTF-8, so the messages use a converted copy while
  // the file calls keep the original.
  const std::string shown = utf8::lossy(path.string());
  const std::string missing = shown + ": the data file is missing";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a path that does not exist is reported as missing here. Other stat failures, such as a
    // denied directory, fall through so that read_file can give its own message.
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(missing);
  } else if (static_cast<std::uint64_t>(st.st_size) > kLargestDataFile) {
    return std::unexpected(shown + ": the data file is larger than 256 MiB");
  }
  auto bytes = cmd::file::read_file(path);
  if (!bytes) {
    // The file can vanish between the first stat and the read. A second stat separates that case,
    // which gets the same missing text, from a real read error. errno is looked at only when this
    // stat has failed, since a successful call leaves it without meaning.
    struct stat again {};
    if (::stat(path.c_str(), &again) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::unexpected(missing);
    return std::unexpected(bytes.error().message());
  }
  // The size from stat is a snapshot and the file may have grown before it was read, so the limit
  // is applied again to the bytes actually held.
  if (bytes->size() > kLargestDataFile) return std::unexpected(shown + ": the data file is larger than 256 MiB");
  return std::move(*bytes);
}

// The name drives the choice of parser and is kept on the source. The path is set only for a file
// read from disk, and without it there is no fingerprint and nothing for data.source.update to
// read again.
struct TakenFile {
  std::vector<std::uint8_t> bytes;
  std::string name;
  std::optional<fs::path> path;
};

Msg<TakenFile> take_file(const json::Value& params) {
  // A non-empty path wins over any bytes sent with it. An empty path counts as absent, so a caller
  // may send it together with bytes.
  if (const auto path = str_param(params, "path"); path && !path->empty()) {
    auto bytes = read_path(*path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return TakenFile{std::move(*bytes), cmd::file::source_name(*path), fs::path(*path)};
  }
  // Both keys carry base64 text, and `bytes` is tried first. A name is required on this route
  // because no path supplies one and parse_file selects the reader by the name's extension.
  std::optional<std::string> text = str_param(params, "bytes");
  if (!text) text = str_param(params, "base64");
  if (!text) return std::unexpected(std::string("pass path or bytes"));
  const std::optional<std::string> name = str_param(params, "name");
  if (!name || name->empty()) return std::unexpected(std::string("missing `name`"));
  return TakenFile{cmd::file::base64_decode(*text), *name, std::nullopt};
}

// A workbook's sheet (the first without `sheet`) through the text importer's reader, its first row
// of cells the header; otherwise delimited text.
Msg<parse::Table> parse_file(std::span<const std::uint8_t> bytes, std::string_view name,
                             std::optional<Delimiter> delimiter, const std::optional<std::string>& sheet) {
  const std::string ext = parse::extension(name);
  if (ext == "xlsx") {
    auto rows = textimport::xlsx::records(bytes, sheet ? std::optional<std::string_view>(*sheet) : std::nullopt);
    if (!rows) return std::unexpected(rows.error().display());
    // A grid of cells has no separator, so comma is passed just to give the table a value. For an
    // xlsx name the delimiter argument is not consulted.
    return parse::table_from_grid(std::move(*rows), Delimiter::comma);
  }
  // These names are turned away before the last line, which would otherwise take the workbook's
  // binary content for delimited text.
  if (ext == "xls" || ext == "xlsm") return std::unexpected(ext + " workbooks are not supported");
  return parse::table_from_bytes(bytes, name, delimiter);
}

// This is the short form used right after a read. It leaves out the use counts that fields_json
// adds, since a freshly read table has no placeholders of its own.
json::Value field_pairs(const std::vector<DataField>& fields) {
  json::Array out;
  for (const DataField& f : fields) {
    json::Object o;
    o.insert_or_assign("name", json::Value(f.name));
    o.insert_or_assign("kind", json::Value(kind_name(f.kind)));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

// Uses are counted by exact field name, so a field "Name" with two placeholders reports 2. A null
// list, passed for inline data that is not attached to a document, gives 0 for each field.
json::Value fields_json(const std::vector<DataField>& fields, const std::vector<Placeholder>* placeholders) {
  json::Array out;
  for (const DataField& f : fields) {
    std::size_t uses = 0;
    if (placeholders) {
      uses = static_cast<std::size_t>(std::count_if(placeholders->begin(), placeholders->end(),
                                                    [&](const Placeholder& p) { return p.field == f.name; }));
    }
    json::Object o;
    o.insert_or_assign("name", json::Value(f.name));
    o.insert_or_assign("kind", json::Value(kind_name(f.kind)));
    o.insert_or_assign("uses", json::Value(uses));
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

// Callers build this before their edit, because the edit moves the fields, rows and warnings out
// of the table and the counts taken afterwards would be wrong.
json::Value read_result(const parse::Table& table) {
  json::Object o;
  o.insert_or_assign("fields", field_pairs(table.fields));
  o.insert_or_assign("records", json::Value(table.rows.size()));
  json::Array warnings;
  for (const std::string& w : table.warnings) warnings.push_back(json::Value(w));
  o.insert_or_assign("warnings", json::Value(std::move(warnings)));
  return json::Value(std::move(o));
}

// A document that has no path yet has no folder, and neither has one whose path is a bare file
// name.
std::optional<fs::path> doc_folder(const DocState& d) {
  return d.path ? parent_dir(*d.path) : std::nullopt;
}

// ---- Handlers ----

EngineResult<json::Value> source_select(Session& session, const json::Value& params) {
  // Parameters, file and parsing are all dealt with before session.edit, so a bad file or an
  // unknown delimiter returns without having touched the current source.
  const std::optional<std::string> sheet = str_param(params, "sheet");
  const auto delimiter = delim_param(params);
  if (!delimiter) return std::unexpected(bad(kSelect, delimiter.error()));
  auto file = take_file(params);
  if (!file) return std::unexpected(bad(kSelect, file.error()));
  auto table = parse_file(file->bytes, file->name, *delimiter, sheet);
  if (!table) return std::unexpected(bad(kSelect, table.error()));
  std::optional<Fingerprint> fingerprint;
  if (file->path) fingerprint = parse::fingerprint_of(*file->path);
  json::Value result = read_result(*table);
  auto done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    DataSource source;
    // Placeholders record the id of their source. Replacing the data therefore reuses the id of
    // the existing source, which keeps those records matching, and a new id is taken only when
    // there was none.
    source.id = doc.data_merge.sources.empty() ? ids::take(doc.next_id) : doc.data_merge.sources.front().id;
    if (file->path) source.path = utf8::lossy(file->path->string());
    source.name = file->name;
    // The delimiter stored is the one the table reports, not the parameter, which may have been
    // left out. source_update hands it back to the parser, together with the sheet, so that a
    // second read follows the same choices.
    source.delimiter = table->delimiter;
    source.sheet = sheet;
    source.fields = std::move(table->fields);
    source.rows = std::move(table->rows);
    source.warnings = std::move(table->warnings);
    source.fingerprint = fingerprint;
    source.status = SourceStatus::ok;
    // The list is cut to exactly one entry whatever it held before. The other handlers rely on
    // this by reading front() alone.
    doc.data_merge.sources.assign(1, std::move(source));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return result;
}

EngineResult<json::Value> source_update(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // These references point into the active document. They are used only for the reading and
  // parsing below, and the edit looks the source up again in the document it is given.
  const auto& sources = d->document->data_merge.sources;
  if (sources.empty()) return std::unexpected(bad(kUpdate, "select a data source"));
  const DataSource& source = sources.front();
  // A source made from bytes has no path, so its cached rows are all there is and the update stops
  // here.
  if (!source.path) return std::unexpected(bad(kUpdate, "this source has no file to update"));
  const fs::path path(*source.path);
  auto bytes = read_path(path);
  if (!bytes) return std::unexpected(bad(kUpdate, bytes.error()));
  // The stored name, delimiter and sheet steer this read, so a workbook stays on its sheet. If
  // reading or parsing fails the function returns before the edit, leaving the cached rows usable.
  auto table = parse_file(*bytes, source.name, source.delimiter, source.sheet);
  if (!table) return std::unexpected(bad(kUpdate, table.error()));
  json::Value result = read_result(*table);
  const std::optional<Fingerprint> fingerprint = parse::fingerprint_of(path);
  auto done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    if (doc.data_merge.sources.empty()) return std::unexpected(bad(kUpdate, "select a data source"));
    DataSource& s = doc.data_merge.sources.front();
    // Only what comes from the file is replaced. The id, path, name and sheet stay, so
    // placeholders still refer to this source even where the new header no longer has their field.
    s.fields = std::move(table->fields);
    s.rows = std::move(table->rows);
    s.warnings = std::move(table->warnings);
    s.delimiter = table->delimiter;
    s.fingerprint = fingerprint;
    s.status = SourceStatus::ok;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return result;
}

EngineResult<json::Value> source_remove(Session& session, const json::Value&) {
  auto done = session.edit([](Document& doc, Selection&) -> EngineResult<void> {
    // Only the list of sources is emptied. The placeholders stay in the document, and adding or
    // merging from the linked source is refused until another source is selected.
    doc.data_merge.sources.clear();
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

// Presence alone counts here, whatever the value's type; load_inline checks the types later.
// `path` is left out because each caller tests it in its own way.
bool has_inline_keys(const json::Value& params) {
  return params.find("rows") || params.find("csv") || params.find("bytes") || params.find("base64");
}

EngineResult<json::Value> fields_cmd(Session& session, const json::Value& params) {
  // Inline data is parsed, its fields are reported and the table is dropped, so the document's
  // source stays as it is. This branch returns before the active document is looked up.
  if (has_inline_keys(params) || str_param(params, "path")) {
    auto loaded = load_inline(params);
    if (!loaded) return std::unexpected(bad(kFields, loaded.error()));
    return fields_json(loaded->table.fields, nullptr);
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const DataMerge& dm = d->document->data_merge;
  // Having no source is a normal state for a query, so the answer is an empty list instead of the
  // error that update, preview and merge give.
  if (dm.sources.empty()) return json::Value(json::Array());
  return fields_json(dm.sources.front().fields, &dm.placeholders);
}

EngineResult<json::Value> options_cmd(Session& session, const json::Value& params) {
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The parameters are applied to a copy and checked there, so a rejected value never reaches
    // the document. A call without parameters changes nothing and returns the current options,
    // which makes the command usable as a read.
    MergeOptions options = doc.data_merge.options;
    if (auto applied = apply_options(options, params); !applied) return std::unexpected(bad(kOptions, applied.error()));
    if (auto valid = validate(options); !valid) return std::unexpected(bad(kOptions, valid.error()));
    // An assignment is made only when something differs, so repeating the same values leaves the
    // document's options unwritten.
    if (!(options == doc.data_merge.options)) doc.data_merge.options = options;
    return options_json(options);
  });
}

// ---- Placeholders ----

Msg<std::uint64_t> add_placeholder(Document& doc, const Selection& selection, const json::Value& params,
                                   const std::string& field) {
  // The work has three stages: resolve the field and role, choose between a text and a frame
  // anchor, then change the document. Each error return comes before the first change, so a
  // refused call leaves no marker, label or placeholder behind.
  const auto& sources = doc.data_merge.sources;
  if (sources.empty()) return std::unexpected(std::string("select a data source"));
  const auto& fields = sources.front().fields;
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const DataField& f) { return f.name == field; });
  if (found == fields.end()) return std::unexpected("unknown field " + utf8::quote(field));
  const DataFieldKind kind = found->kind;

  const std::optional<std::string> role_text = str_param(params, "role");
  // An empty role means the caller did not choose one. It is then derived from the target and the
  // field's kind, whereas an unknown word is an error and does not fall back to a default.
  std::optional<PlaceholderRole> role;
  if (role_text) {
    if (*role_text == "text") role = PlaceholderRole::text;
    else if (*role_text == "image") role = PlaceholderRole::image;
    else if (*role_text == "qr") role = PlaceholderRole::qr;
    else if (*role_text == "hyperlink") role = PlaceholderRole::hyperlink;
    else return std::unexpected("unknown role " + utf8::quote(*role_text));
  }
  const json::Value* item_v = params.find("item");
  const std::optional<std::uint64_t> item = item_v ? item_v->as_u64() : std::nullopt;
  const bool has_story = params.find("story") != nullptr;
  // An image or qr field implies its role on a frame. A text field does not, since text
  // placeholders belong in stories, so the caller has to name a role such as hyperlink.
  const auto role_of_kind = [&]() -> Msg<PlaceholderRole> {
    if (kind == DataFieldKind::image) return PlaceholderRole::image;
    if (kind == DataFieldKind::qr) return PlaceholderRole::qr;
    return std::unexpected(std::string("say which role to use on this frame"));
  };
  // Comparing an empty optional with a role gives false, so this holds only when image or qr was
  // asked for explicitly.
  const bool frame_role = role == PlaceholderRole::image || role == PlaceholderRole::qr;

  bool in_text = false;
  PlaceholderRole chosen = PlaceholderRole::text;
  // Targets are tried in a fixed order: an explicit item, an explicit story, the requested role,
  // the text selection, then the selected frames. Explicit parameters thus override whatever the
  // user has selected.
  if (item) {
    if (role == PlaceholderRole::text) return std::unexpected(std::string("text placeholders go in a story"));
    if (!role) {
      auto r = role_of_kind();
      if (!r) return std::unexpected(r.error());
      chosen = *r;
    } else {
      chosen = *role;
    }
  } else if (has_story) {
    if (frame_role) return std::unexpected(std::string("image and qr placeholders bind to a frame"));
    // Role can only be text, hyperlink or unset at this point, because image and qr were refused
    // on the line above.
    in_text = true;
    chosen = role.value_or(PlaceholderRole::text);
  } else if (frame_role) {
    chosen = *role;
  } else if (role == PlaceholderRole::text) {
    // An explicit text role ignores selected frames. Without a text selection the anchor step
    // below reports the missing target.
    in_text = true;
  } else if (selection.text) {
    in_text = true;
    chosen = role.value_or(PlaceholderRole::text);
  } else if (!selection.items.empty()) {
    // With the earlier branches ruled out, a role that is set here must be hyperlink, which a
    // frame can carry. Otherwise the field's kind decides.
    if (role) {
      chosen = *role;
    } else {
      auto r = role_of_kind();
      if (!r) return std::unexpected(r.error());
      chosen = *r;
    }
  } else {
    return std::unexpected(std::string("select text or a frame"));
  }

  PlaceholderAnchor anchor;
  if (in_text) {
    StoryId story;
    std::uint64_t start = 0, end = 0;
    const json::Value* story_v = params.find("story");
    // A `story` value that is not an unsigned integer is passed over and the text selection is
    // used in its place.
    if (const auto sid = story_v ? story_v->as_u64() : std::nullopt) {
      story = StoryId{*sid};
      const json::Value* at = params.find("at");
      start = at && at->as_u64() ? *at->as_u64() : 0;
      const json::Value* end_v = params.find("end");
      // The end never falls before the start: at 10 with end 4 becomes the empty range 10 to 10.
      // Without `end` the range is empty too.
      end = end_v && end_v->as_u64() ? std::max(start, *end_v->as_u64()) : start;
    } else if (selection.text) {
      story = selection.text->story;
      // A selection made backwards has its focus before its anchor, so the two are put in order
      // first.
      start = std::min(selection.text->anchor, selection.text->focus);
      end = std::max(selection.text->anchor, selection.text->focus);
    } else {
      return std::unexpected(std::string("select text or a frame"));
    }
    const Story* s = doc.story(story);
    if (!s) return std::unexpected(std::string("no story"));
    const std::string_view text = std::string_view(s->text);
    if (chosen == PlaceholderRole::text) {
      // The text role inserts at the start and ignores the end, so selected text is kept, not
      // replaced. The offset must be settled before replace() below, because `text` is a view into
      // the story's old content.
      start = back_to_boundary(text, start);
      const std::string marker = marker_of(field);
      doc.story_mut(story)->replace(start, start, marker);
      // Existing places at or after the insertion point move before the new placeholder joins the
      // list; in the other order it would be shifted too. Inserting "<<Name>>" (8 bytes) at 5
      // moves a place from 5 to 13, while the new one covers 5 to 13.
      shift_after(doc, story, start, static_cast<std::int64_t>(marker.size()));
      anchor = StoryTextPlace{story, start, start + marker.size()};
    } else {
      // A hyperlink covers text that is already there. Nothing is inserted, so no other place has
      // to move, and only the two ends are pulled back to character starts.
      start = back_to_boundary(text, start);
      end = std::max(back_to_boundary(text, end), start);
      anchor = StoryTextPlace{story, start, end};
    }
  } else {
    // An explicit item wins over the selection, and of several selected items only the first is
    // used.
    const std::optional<ItemId> id =
        item ? std::optional<ItemId>(ItemId{*item})
             : (selection.items.empty() ? std::nullopt : std::optional<ItemId>(selection.items.front()));
    if (!id) return std::unexpected(std::string("select text or a frame"));
    if (!doc.find(*id) || !doc.item(*id)) return std::unexpected("no object with id " + std::to_string(id->value));
    // Image and qr frames show which field they stand for through their label. A hyperlink leaves
    // the frame's label alone.
    if (chosen == PlaceholderRole::image || chosen == PlaceholderRole::qr) doc.item_mut(*id)->label = marker_of(field);
    anchor = ItemPlace{*id};
  }
  Placeholder p;
  p.id = ids::take(doc.next_id);
  p.source_id = sources.front().id;
  p.field = field;
  p.role = chosen;
  p.anchor = anchor;
  doc.data_merge.placeholders.push_back(std::move(p));
  return doc.next_id;
}

EngineResult<json::Value> placeholder_add(Session& session, const json::Value& params) {
  const std::optional<std::string> field = str_param(params, "field");
  // The field name and the object form are checked before the edit, so a malformed call never
  // starts one.
  if (!field || !params.if_object()) return std::unexpected(bad(kAdd, "missing `field`"));
  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    auto id = add_placeholder(doc, selection, params, *field);
    if (!id) return std::unexpected(bad(kAdd, id.error()));
    json::Object o;
    o.insert_or_assign("id", json::Value(*id));
    return json::Value(std::move(o));
  });
}

EngineResult<json::Value> placeholder_remove(Session& session, const json::Value& params) {
  const json::Value* id_v = params.find("id");
  const std::optional<std::uint64_t> id = id_v ? id_v->as_u64() : std::nullopt;
  if (!id) return std::unexpected(bad(kRemove, "missing `id`"));
  auto done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    auto& list = doc.data_merge.placeholders;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Placeholder& p) { return p.id == *id; });
    if (it == list.end()) return std::unexpected(bad(kRemove, "no placeholder"));
    if (const auto* t = std::get_if<StoryTextPlace>(&it->anchor.value)) {
      // The place is copied because shift_after walks the same placeholders and writes to their
      // anchors while these offsets are still needed.
      const StoryTextPlace place = *t;
      const std::string marker = marker_of(it->field);
      if (const Story* s = doc.story(place.story)) {
        const std::string_view text = std::string_view(s->text);
        // Text is deleted only if the recorded range still spells the marker exactly. Ranges that
        // were edited since, or that a hyperlink laid over ordinary text, are kept. The bounds
        // tests come first because substr throws when its start lies past the end.
        if (place.start <= place.end && place.end <= text.size() && boundary(text, place.start) &&
            boundary(text, place.end) && text.substr(place.start, place.end - place.start) == marker) {
          doc.story_mut(place.story)->replace(place.start, place.end, "");
          // Places that start at or after the removed range move left by its length. Removing 5 to
          // 13 takes a place at 20 to 12, and one that starts before 13 stays.
          shift_after(doc, place.story, place.end, -static_cast<std::int64_t>(place.end - place.start));
        }
      }
    }
    // The placeholder goes even when its story is gone or its marker no longer matches, so a stale
    // entry can still be removed.
    std::erase_if(doc.data_merge.placeholders, [&](const Placeholder& p) { return p.id == *id; });
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return json::Value();
}

// ---- Preview and merge ----

parse::Table table_of(const DataSource& s) { return parse::Table{s.fields, s.rows, s.warnings, s.delimiter}; }

EngineResult<json::Value> preview_cmd(Session& session, const json::Value& params) {
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const auto& sources = d->document->data_merge.sources;
  if (sources.empty()) return std::unexpected(bad(kPreview, "select a data source"));
  // The source is copied because the reference above points into d->document, which is replaced
  // further down.
  const DataSource source = sources.front();
  if (source.rows.empty()) return std::unexpected(bad(kPreview, "no records"));
  std::size_t record = 1;
  if (const json::Value* r = params.find("record"); r && r->as_u64() && *r->as_u64() > 0) {
    // Records count from 1. With three rows, record 9 becomes 3, while 0 or a value that is not an
    // unsigned number keeps the default of 1. This keeps the index record - 1 within the rows.
    record = static_cast<std::size_t>(std::min<std::uint64_t>(*r->as_u64(), source.rows.size()));
  }
  // During a preview d->document is already filled, so its markers may be gone. Stepping to
  // another record must start from the kept template; otherwise the second fill would work on the
  // first one's output.
  DocPtr tpl = d->merge_preview && d->merge_kept ? d->merge_kept : d->document;
  Document copy = *tpl;
  const MergeOptions options = copy.data_merge.options;
  const fill::Maps maps = fill::identity_map(copy);
  const std::optional<fs::path> source_folder = source.path ? parent_dir(*source.path) : std::nullopt;
  (void)fill::fill_row(copy, source.fields, source.rows[record - 1], static_cast<std::uint32_t>(record), options, maps,
                       source_folder, doc_folder(*d));
  // The unfilled template is put aside before d->document is overwritten. These fields are set
  // directly on the session's state, not through session.edit, which makes the preview a session
  // matter and not a document edit.
  d->merge_kept = std::move(tpl);
  d->merge_preview = true;
  d->preview_record = static_cast<std::uint32_t>(std::min<std::size_t>(record, UINT32_MAX));
  d->document = share(std::move(copy));
  // The content has changed, so the revision moves on. The increment saturates, so at the largest
  // value it stays there and does not wrap to zero.
  d->revision = detail::saturating_inc(d->revision);
  json::Object o;
  o.insert_or_assign("record", json::Value(record));
  return json::Value(std::move(o));
}

EngineResult<json::Value> merge_cmd(Session& session, const json::Value& params) {
  // The old parameter is refused outright, so a caller that still sends it learns of the change
  // and does not get a different layout unawares.
  if (params.find("spread")) return std::unexpected(bad(kMerge, "the spread parameter has been removed"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // This pointer keeps the template alive and fixed for the whole merge, and the references placed
  // in the MergeRun below depend on that.
  const DocPtr tpl = d->document;
  parse::Table table;
  std::optional<fs::path> source_folder;
  // This stays empty for inline data, so such a merge leaves the recorded status of the linked
  // source alone.
  std::optional<SourceStatus> status;
  std::vector<std::string> warnings;
  if (has_inline_keys(params) || params.find("path")) {
    auto loaded = load_inline(params);
    if (!loaded) return std::unexpected(bad(kMerge, loaded.error()));
    table = std::move(loaded->table);
    source_folder = std::move(loaded->folder);
  } else {
    if (tpl->data_merge.sources.empty()) return std::unexpected(bad(kMerge, "select a data source or pass csv or rows"));
    const DataSource& source = tpl->data_merge.sources.front();
    if (source.path) {
      // The file is compared with its fingerprint only to report its state. The rows come from the
      // cache in each case, so a missing or changed file adds a warning and does not stop the
      // merge.
      status = parse::status_of(*source.path, source.fingerprint);
      if (*status == SourceStatus::missing) {
        warnings.emplace_back("The data file is missing. This merge used the cached rows.");
      } else if (*status == SourceStatus::modified) {
        warnings.emplace_back("The data file changed since it was read. This merge used the cached rows.");
      }
      source_folder = parent_dir(*source.path);
    } else {
      status = source.status;
    }
    table = table_of(source);
  }
  // Parameters override the stored options for this merge alone, because they are applied to a
  // copy. The whole set is then validated, including stored values that the call did not mention.
  MergeOptions options = tpl->data_merge.options;
  if (auto applied = apply_options(options, params); !applied) return std::unexpected(bad(kMerge, applied.error()));
  if (auto valid = validate(options); !valid) return std::unexpected(bad(kMerge, valid.error()));
  // The selection is worked out from the row count before any layout, so a bad range or record
  // number fails before the template is copied.
  auto records = parse::select_records(table.rows.size(), options.records, options.one, options.range, options.limit);
  if (!records) return std::unexpected(bad(kMerge, records.error()));
  const bool multiple = options.per_page == "multiple";
  if (multiple) {
    // Tiling repeats the content of a single page, so a template with several pages or with facing
    // pages is refused before any work is done.
    if (tpl->settings.facing_pages || page_count(*tpl) != 1) {
      return std::unexpected(bad(kMerge, "multiple records on a page need one page with facing pages off"));
    }
  }
  const std::optional<fs::path> document_folder = doc_folder(*d);
  // Warnings from parsing follow those about the file's state, and both go into the same list that
  // the result returns.
  for (const std::string& w : table.warnings) warnings.push_back(w);
  Document merged = *tpl;
  std::vector<fill::MissingImage> missing;
  // The layout step receives everything through this one bundle. `missing` starts empty and is
  // read after the layout has run, to report images that were not found.
  const MergeRun run{*tpl, table, *records, options, source_folder, document_folder, warnings, missing};
  if (auto laid = multiple ? tile_records(merged, run) : copy_records(merged, run); !laid) {
    return std::unexpected(std::move(laid.error()));
  }
  if (status) {
    // The status is stored only after the layout succeeded, once for the session's source and once
    // for the copy that the merged document carries.
    remember_source_status(session, *status);
    if (!merged.data_merge.sources.empty()) merged.data_merge.sources.front().status = *status;
  }
  // The new document holds filled content, so the template's placeholders no longer describe it.
  // Its data source is left in place.
  merged.data_merge.placeholders.clear();
  merged.title = tpl->title + " merged";
  // Pages and overset stories must be counted now, because add_document below takes `merged` by
  // move.
  const std::size_t pages = page_count(merged);
  const std::size_t overset = overset_count(merged);
  json::Array missing_json;
  for (const fill::MissingImage& m : missing) {
    json::Object o;
    o.insert_or_assign("record", json::Value(m.record));
    o.insert_or_assign("field", json::Value(m.field));
    o.insert_or_assign("path", json::Value(m.path));
    missing_json.push_back(json::Value(std::move(o)));
  }
  json::Array warnings_json;
  for (const std::string& w : warnings) warnings_json.push_back(json::Value(w));
  const std::size_t merged_records = records->size();
  session.add_document(DocState(std::move(merged), std::nullopt));
  json::Object out;
  out.insert_or_assign("records", json::Value(merged_records));
  out.insert_or_assign("pages", json::Value(pages));
  out.insert_or_assign("missingImages", json::Value(std::move(missing_json)));
  out.insert_or_assign("oversetStories", json::Value(overset));
  out.insert_or_assign("warnings", json::Value(std::move(warnings_json)));
  return json::Value(std::move(out));
}

}  // namespace

std::expected<void, std::string> apply_options(MergeOptions& options, const json::Value& params) {
  const json::Object* o = params.if_object();
  // Parameters that are absent, empty or not an object mean no change and are not an error.
  if (!o || o->empty()) return {};
  // Changes are collected in a copy and handed over on the last step, so an error halfway, such as
  // a bad `limit` after a good `range`, leaves the caller's options untouched.
  MergeOptions next = options;
  take_string(*o, "records", next.records);
  if (const json::Value* v = o->find("one")) {
    auto one = u32_option(*v, "one is too large", "one must be a record number");
    if (!one) return std::unexpected(one.error());
    next.one = *one;
  }
  take_string(*o, "range", next.range);
  take_string(*o, "perPage", next.per_page);
  take_string(*o, "arrange", next.arrange);
  if (const json::Value* v = o->find("insets")) {
    const json::Array* a = v->if_array();
    // Insets are replaced as a whole: exactly four finite numbers, or an error. A shorter list is
    // not filled up from the old values.
    if (!a || a->size() != 4) return std::unexpected(std::string("insets need four numbers"));
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<double> n = (*a)[i].as_f64();
      if (!n || !std::isfinite(*n)) return std::unexpected(std::string("insets need four numbers"));
      next.insets[i] = *n;
    }
  }
  // Both spacings follow the same rule, so one loop runs over key and target pairs. The pointers
  // lead into `next`, not into the caller's options.
  for (const auto& [key, field] : {std::pair<std::string_view, double*>{"columnSpacing", &next.column_spacing},
                                   std::pair<std::string_view, double*>{"rowSpacing", &next.row_spacing}}) {
    if (const json::Value* v = o->find(key)) {
      const std::optional<double> n = v->as_f64();
      if (!n || !std::isfinite(*n)) return std::unexpected(std::string(key) + " must be a number");
      *field = *n;
    }
  }
  take_string(*o, "fitting", next.fitting);
  take_bool(*o, "center", next.center);
  take_bool(*o, "linkImages", next.link_images);
  if (const json::Value* v = o->find("limit")) {
    // An explicit null removes the limit, while a missing key keeps it. Without this distinction a
    // limit once set could not be cleared.
    if (v->is_null()) {
      next.limit.reset();
    } else {
      auto limit = u32_option(*v, "limit is too large", "limit must be a number");
      if (!limit) return std::unexpected(limit.error());
      next.limit = *limit;
    }
  }
  options = std::move(next);
  return {};
}

std::expected<void, std::string> validate(const MergeOptions& o) {
  // The words are compared exactly, including case, so "All" is refused. The text of `range` is
  // not judged here, as its meaning depends on the number of rows; merge_cmd passes it to
  // select_records.
  if (o.records != "all" && o.records != "one" && o.records != "range") {
    return std::unexpected("unknown records value " + utf8::quote(o.records));
  }
  if (o.per_page != "single" && o.per_page != "multiple") {
    return std::unexpected("unknown perPage value " + utf8::quote(o.per_page));
  }
  if (o.arrange != "columns" && o.arrange != "rows") return std::unexpected("unknown arrange value " + utf8::quote(o.arrange));
  if (o.fitting != "none" && o.fitting != "fillProportionally" && o.fitting != "fitProportionally" &&
      o.fitting != "fitContentToFrame") {
    return std::unexpected("unknown fitting " + utf8::quote(o.fitting));
  }
  // apply_options checks only the numbers it is sent. This test also covers values already stored
  // in the document, so an infinite or NaN spacing does not reach the layout.
  const bool finite = std::all_of(o.insets.begin(), o.insets.end(), [](double v) { return std::isfinite(v); }) &&
                      std::isfinite(o.column_spacing) && std::isfinite(o.row_spacing);
  if (!finite) return std::unexpected(std::string("spacing and insets must be finite numbers"));
  return {};
}

// The keys match those apply_options reads, so the result can be sent back unchanged. A missing
// limit is written as null, which apply_options reads as no limit.
json::Value options_json(const MergeOptions& o) {
  json::Object out;
  out.insert_or_assign("records", json::Value(o.records));
  out.insert_or_assign("one", json::Value(o.one));
  out.insert_or_assign("range", json::Value(o.range));
  out.insert_or_assign("perPage", json::Value(o.per_page));
  out.insert_or_assign("arrange", json::Value(o.arrange));
  out.insert_or_assign("insets", json::Value(json::Array{json::Value(o.insets[0]), json::Value(o.insets[1]),
                                                         json::Value(o.insets[2]), json::Value(o.insets[3])}));
  out.insert_or_assign("columnSpacing", json::Value(o.column_spacing));
  out.insert_or_assign("rowSpacing", json::Value(o.row_spacing));
  out.insert_or_assign("fitting", json::Value(o.fitting));
  out.insert_or_assign("center", json::Value(o.center));
  out.insert_or_assign("linkImages", json::Value(o.link_images));
  out.insert_or_assign("limit", o.limit ? json::Value(*o.limit) : json::Value());
  return json::Value(std::move(out));
}

std::expected<Inline, std::string> load_inline(const json::Value& params) {
  // Sources are tried in the order rows, csv, then file, and the first key present decides. A
  // `rows` value that is not an array is an error even if a valid csv was sent too.
  if (const json::Value* rows = params.find("rows")) {
    const json::Array* a = rows->if_array();
    if (!a) return std::unexpected(std::string("rows must be an array"));
    auto table = parse::table_from_objects(std::span<const json::Value>(a->data(), a->size()));
    if (!table) return std::unexpected(std::move(table.error()));
    return Inline{std::move(*table), std::nullopt};
  }
  if (const json::Value* csv = params.find("csv")) {
    const auto text = csv->as_string();
    if (!text) return std::unexpected(std::string("csv must be a string"));
    // The parser takes a file name as well as the text, so a default is supplied for text that was
    // sent without one.
    const std::string name = str_param(params, "name").value_or("data.csv");
    const auto delimiter = delim_param(params);
    if (!delimiter) return std::unexpected(delimiter.error());
    // The span points into the string held by params and copies nothing, so it may be used only
    // while params is alive, as it is during this call.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    auto table = parse::table_from_bytes(bytes, name, *delimiter);
    if (!table) return std::unexpected(std::move(table.error()));
    return Inline{std::move(*table), std::nullopt};
  }
  const std::optional<std::string> sheet = str_param(params, "sheet");
  const auto delimiter = delim_param(params);
  if (!delimiter) return std::unexpected(delimiter.error());
  auto file = take_file(params);
  if (!file) return std::unexpected(std::move(file.error()));
  auto table = parse_file(file->bytes, file->name, *delimiter, sheet);
  if (!table) return std::unexpected(std::move(table.error()));
  // A folder is known only when the data came from a path. Merge then uses it as the source folder
  // in place of the linked source's.
  return Inline{std::move(*table), file->path ? parent_dir(*file->path) : std::nullopt};
}

std::optional<fs::path> parent_dir(const fs::path& path) {
  fs::path parent = path.parent_path();
  // "data.csv" has an empty parent and gives nullopt, while "/a/data.csv" gives "/a". Callers
  // therefore never receive an empty path as a folder.
  if (parent.empty()) return std::nullopt;
  return parent;
}

void shift_after(Document& doc, StoryId story, std::uint64_t at, std::int64_t delta) {
  // Call this after the story's text has changed, with the offset where unmoved text ends: the
  // insertion point for a positive delta, the end of the deleted range for a negative one.
  if (delta == 0) return;
  const auto shift = [&](TextOrItem& place) {
    auto* t = std::get_if<StoryTextPlace>(&place.value);
    // Frame anchors and places in other stories are skipped. A place that starts before `at` keeps
    // both its ends, even if its range reaches past that offset.
    if (!t || t->story != story || t->start < at) return;
    t->start = shifted(t->start, delta);
    t->end = shifted(t->end, delta);
  };
  for (Placeholder& p : doc.data_merge.placeholders) shift(p.anchor);
  // Hyperlink sources can be anchored in story text just like placeholders, so they have to move
  // too or they would cover the wrong words after a marker is inserted or removed.
  for (Hyperlink& h : doc.hyperlinks) shift(h.source);
}

std::size_t overset_count(const Document& doc) {
  std::size_t n = 0;
  for (const auto& [id, story] : doc.stories) {
    // The map may hold an empty story pointer, so that is tested before the overset check runs.
    if (story && cmd::thread::overset(doc, id)) ++n;
  }
  return n;
}

std::vector<CommandSpec> specs() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  const auto stop = [](Session&, const json::Value&) -> EngineResult<json::Value> { return json::Value(); };
  std::vector<CommandRow> rows = {
      {"data.source.select", "Select Data Source…", none, {}, has_doc, true, true,
       "{path | bytes|base64, name, delimiter?: comma|tab|semicolon, sheet?} → {fields, records, warnings}",
       source_select},
      {"data.source.update", "Update Data Source", none, {}, has_doc, true, true, "{} → re-read the linked file",
       source_update},
      {"data.source.remove", "Remove Data Source", none, {}, has_doc, true, true,
       "{} → drop the source; placeholders stay", source_remove},
      {"data.fields", "Data Fields", none, {}, has_doc, false, false,
       "{csv? | rows? | path? | bytes?, name?} → [{name, kind, uses}]; no params reads the linked source and does "
       "not attach one",
       fields_cmd},
      {"data.placeholder.add", "Insert Field", none, {}, has_doc, true, true,
       "{field, role?: text|image|qr|hyperlink, story?, at?, end?, item?} → {id}", placeholder_add},
      {"data.placeholder.remove", "Remove Field", none, {}, has_doc, true, true, "{id}", placeholder_remove},
      {"data.options", "Data Merge Options", none, {}, has_doc, true, true,
       "{records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, rowSpacing?, fitting?, center?, "
       "linkImages?, limit?}",
       options_cmd},
      {"data.preview", "Preview Record", none, {}, has_doc, false, false,
       "{record?: n} → fill the template with that record (session only)", preview_cmd},
      {"data.preview.stop", "Stop Preview", none, {}, has_doc, true, false, "{} → restore the unfilled template", stop},
      {"data.merge", "Create Merged Document…", none, {}, has_doc, true, true,
       "{csv? | rows? | path? | bytes?, name?, records?, one?, range?, perPage?, arrange?, insets?, columnSpacing?, "
       "rowSpacing?, fitting?, center?, linkImages?, limit?} → {records, pages, missingImages, oversetStories, "
       "warnings}",
       merge_cmd},
  };
  std::vector<CommandSpec> out;
  // Each row is moved into its spec and left empty, which is harmless because `rows` is local and
  // built anew on each call.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::datamerge
