// The file commands that bring documents into the session and take them out: new, sample, presets,
// open, open from bytes, close, activate, serialize, and the recovery commands. A document joins the
// session only once it has been read whole; whatever fails before leaves the session as it was.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "compose/cache.hpp"
#include "doc/new_document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/file/bytes.hpp"
#include "engine/file/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "idml/package.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/neighbours.hpp"
#include "engine/params.hpp"
#include "engine/recovery/reopen.hpp"
#include "engine/recovery/store.hpp"
#include "engine/sample/sample.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "geom/units.hpp"

namespace qv::cmd::file {
namespace fs = std::filesystem;

namespace {

// An upper bound that is itself allowed: a side of exactly 15552 passes the check in file_new, and
// anything above it is refused.
constexpr double kMaxPageSize = 15552;  // 216 inches
// Too many pages are cut to this number rather than refused, unlike a page size out of range.
constexpr std::size_t kMaxPages = 9999;
constexpr std::uint64_t kMaxColumns = 216;

// The answer shape shared by the commands that add one document. file_open_bytes also adds its
// warnings to this object, so it has to stay an object.
json::Value index_result(std::size_t index) {
  json::Object out;
  out.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(index)));
  return json::Value(std::move(out));
}

// A number argument, only when finite: a length that is not a number would reach the pages.
std::optional<double> finite_number(const json::Object& args, std::string_view key) {
  const json::Value* v = args.find(key);
  if (!v) return std::nullopt;
  const auto n = v->as_f64();
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// A missing member and one that is not a boolean both read as none, so callers can't tell them
// apart.
std::optional<bool> bool_arg(const json::Object& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v ? v->as_bool() : std::nullopt;
}

// {top, bottom, inside, outside}, all four finite numbers, or none.
std::optional<Margins> margins_object(const json::Object& m) {
  const auto top = finite_number(m, "top");
  const auto bottom = finite_number(m, "bottom");
  const auto inside = finite_number(m, "inside");
  const auto outside = finite_number(m, "outside");
  if (!top || !bottom || !inside || !outside) return std::nullopt;
  return Margins{*top, *bottom, *inside, *outside};
}

Margins all_edges(double v) { return Margins{v, v, v, v}; }

// Fills `s` from the members of "file.new" that have the right type; others are ignored.
void apply_new_arguments(NewDocument& s, const json::Object& args) {
  // Each member replaces the setting only when it reads well, so a preset's value stays wherever
  // the caller gave nothing usable.
  if (auto v = finite_number(args, "width")) s.width = *v;
  if (auto v = finite_number(args, "height")) s.height = *v;
  // The cap is applied in 64 bits, before the cast, so a huge count can't wrap to a small one.
  // Zero passes here and is raised to 1 in file_new.
  if (const json::Value* v = args.find("pages"); v && v->as_u64())
    s.pages = static_cast<std::size_t>(std::min<std::uint64_t>(*v->as_u64(), kMaxPages));
  if (auto v = bool_arg(args, "facingPages")) s.facing_pages = *v;
  // Clamped at both ends before the cast to 32 bits: 0 becomes 1 and 500 becomes 216.
  if (const json::Value* v = args.find("columns"); v && v->as_u64())
    s.columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*v->as_u64(), 1, kMaxColumns));
  if (auto v = finite_number(args, "gutter")) s.gutter = *v;
  // The one member whose absence counts: it is set to false when not given, even over a value the
  // preset brought.
  s.primary_text_frame = bool_arg(args, "primaryTextFrame").value_or(false);
  // Either one number for all four edges or an object with all four. An object lacking an edge
  // changes nothing, so margins are never half from the caller and half from the preset.
  if (const json::Value* m = args.find("margins")) {
    if (auto n = m->as_f64(); n && std::isfinite(*n)) {
      s.margins = all_edges(*n);
    } else if (const json::Object* o = m->if_object()) {
      if (auto read = margins_object(*o)) s.margins = *read;
    }
  }
  if (auto v = finite_number(args, "bleed")) s.bleed = all_edges(*v);
}

json::Value warnings_value(const std::vector<std::string>& warnings) {
  json::Array texts;
  texts.reserve(warnings.size());
  for (const std::string& w : warnings) texts.emplace_back(w);
  return json::Value(std::move(texts));
}

json::Value open_result(std::size_t index, std::size_t faces, const std::vector<std::string>& warnings) {
  json::Value texts = warnings_value(warnings);
  json::Object out;
  out.insert_or_assign("documentFonts", json::Value(static_cast<std::uint64_t>(faces)));
  out.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(index)));
  out.insert_or_assign("warnings", std::move(texts));
  return json::Value(std::move(out));
}

// The title an IDML package given as bytes takes from `name`: every trailing ".idml" removed.
std::optional<std::string> idml_name_title(const json::Value& params) {
  const json::Value* n = params.find("name");
  if (!n || !n->as_string()) return std::nullopt;
  // A view into the caller's parameters, trimmed without copying; the string returned at the end
  // is the only copy. The match is on exact case: "a.idml.idml" gives "a", while "A.IDML" stays
  // whole.
  std::string_view t = *n->as_string();
  while (t.ends_with(".idml")) t.remove_suffix(5);
  return std::string(t);
}

}  // namespace

EngineResult<json::Value> file_new(Session& session, const json::Value& params) {
  constexpr std::string_view name = "file.new";
  NewDocument settings;
  const json::Object* args = params.if_object();
  if (args) {
    if (const json::Value* p = args->find("preset"); p && p->as_string()) {
      // The preset is the base and the other arguments go over it, so it must be applied first. An
      // unknown name returns here, before an untitled number is used up.
      auto preset = NewDocument::from_preset(*p->as_string());
      if (!preset) return std::unexpected(cmd::bad(name, "unknown preset `" + std::string(*p->as_string()) + "`"));
      settings = std::move(*preset);
    }
    // An empty object is treated like no arguments at all: the defaults stay untouched, including
    // the primary text frame that apply_new_arguments would switch off.
    if (!args->empty()) apply_new_arguments(settings, *args);
  }
  // Done after preset and arguments alike, so whichever gave the count, it ends between 1 and
  // 9999.
  settings.pages = std::clamp<std::size_t>(settings.pages, 1, kMaxPages);
  // The number is used up even when the size check below refuses the document.
  if (session.new_documents < UINT32_MAX) ++session.new_documents;
  // A title that is not a string is ignored and the numbered name is used. The counter has moved
  // on even when a title is given, so the numbers of untitled documents can have gaps.
  const json::Value* title = args ? args->find("title") : nullptr;
  settings.title = title && title->as_string() ? std::string(*title->as_string())
                                               : "Untitled-" + std::to_string(session.new_documents);
  // Written so that NaN fails as well, since a comparison with NaN is false.
  const auto in_range = [](double size) { return size > 0 && size <= kMaxPageSize; };
  if (!in_range(settings.width) || !in_range(settings.height))
    return std::unexpected(cmd::bad(name, "page size out of range (0 < size ≤ 216 in)"));
  return index_result(session.add_document(DocState(Document::new_(settings), std::nullopt)));
}

EngineResult<json::Value> file_sample(Session& session, const json::Value&) {
  Document doc = sample::magazine();
  // Its stories set into the shared composition cache as it is built: the window that shows it next
  // finds them there, also when the build runs on the interface's worker.
  if (session.cache) {
    // Only the effect on the cache is wanted, so the result is dropped. This must come before the
    // document is moved into its DocState below.
    for (const auto& [id, story] : doc.stories) (void)session.cache->get(doc, id);
  }
  return index_result(session.add_document(DocState(std::move(doc), std::nullopt)));
}

EngineResult<json::Value> file_presets(Session&, const json::Value&) {
  json::Array out;
  for (const Preset& p : presets()) {
    json::Object o;
    o.insert_or_assign("name", json::Value(p.name));
    o.insert_or_assign("intent", json::to_value(p.intent));
    o.insert_or_assign("width", json::Value(p.width));
    o.insert_or_assign("height", json::Value(p.height));
    o.insert_or_assign("units", json::Value(units::name(p.units)));
    out.emplace_back(std::move(o));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> file_open(Session& session, const json::Value& params) {
  const auto text = cmd::str_param(params, "path");
  if (!text) return std::unexpected(cmd::bad("file.open", "missing `path`"));
  const fs::path path(*text);
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The document, its warnings and whether it was a package come back together; the session gets
  // nothing until this has succeeded.
  auto read = read_document(session, path, *bytes, "file.openIdml");
  if (!read) return std::unexpected(std::move(read.error()));
  // A package goes its own way and takes its warnings along, so none of the link, data source and
  // font steps below run here for it.
  if (read->package) {
    return interchange::add_package(session, {std::move(read->doc), std::move(read->warnings)},
                                    interchange::package_title(path), path);
  }
  std::vector<std::string> warnings = std::move(read->warnings);
  // A reference into `read`, not a copy. The steps up to the DocState work on it in place, and it
  // is moved from there, so nothing may use it afterwards.
  Document& doc = read->doc;
  interchange::resolve_packaged_links(doc, parent_folder(path));
  datamerge::resolve_sources_on_open(doc, path);
  // Needs the document still in place, so it runs before the move. Its parts are used separately:
  // the scope goes to the state, the face count and warnings to the answer.
  DocumentFontsLoad fonts = load_document_fonts(doc, path);
  DocState state(std::move(doc), path);
  state.font_scope = std::move(fonts.scope);
  const std::size_t index = session.add_document(std::move(state));
  // Font warnings follow the reader's own, in one list.
  warnings.insert(warnings.end(), fonts.warnings.begin(), fonts.warnings.end());
  return open_result(index, fonts.faces, warnings);
}

EngineResult<json::Value> file_open_bytes(Session& session, const json::Value& params) {
  const auto text = cmd::str_param(params, "base64");
  // A missing `base64` is not refused here: the decoder gets an empty view, and what it returns
  // goes on to the readers like any other input.
  std::vector<std::uint8_t> bytes = base64_decode(text ? std::string_view(*text) : std::string_view());
  if (idml::is_package(bytes))
    return interchange::open_package(session, "file.openIdml", bytes, idml_name_title(params), std::nullopt);
  std::vector<std::string> warnings;
  auto doc = from_bytes(bytes, &warnings);
  // Swapping with an empty vector releases the buffer at once, where clear() would keep its
  // capacity. The bytes are no longer needed, and the document is about to take memory of its own.
  std::vector<std::uint8_t>().swap(bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  datamerge::resolve_sources_on_open(*doc, std::nullopt);
  // A given name replaces the title read from the bytes, as it stands, with no ending removed.
  if (auto title = cmd::str_param(params, "name")) doc->title = std::move(*title);
  json::Value out = index_result(session.add_document(DocState(std::move(*doc), std::nullopt)));
  // Present only when there is something to say, unlike the answer of file_open, which has the
  // list even when empty.
  if (!warnings.empty()) out.if_object()->insert_or_assign("warnings", warnings_value(warnings));
  return out;
}

EngineResult<json::Value> file_close(Session& session, const json::Value& params) {
  // The given index, else the active document, else 0.
  const std::size_t index = static_cast<std::size_t>(cmd::id_param(params, "index").value_or(session.active.value_or(0)));
  session.close_document(index);
  return json::Value();
}

EngineResult<json::Value> file_activate(Session& session, const json::Value& params) {
  const auto index = cmd::id_param(params, "index").value_or(0);
  // An index past the end is ignored and still answers null. The comparison comes before the cast,
  // so a large value can't be narrowed into a valid index.
  if (index < session.docs.size()) session.set_active(static_cast<std::size_t>(index));
  return json::Value();
}

EngineResult<json::Value> file_serialize(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  auto bytes = to_bytes(d->unfilled());
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  json::Object out;
  out.insert_or_assign("base64", json::Value(base64_encode(*bytes)));
  // The size of the file, not of the text: 300 bytes are reported as 300 although their Base64 is
  // 400 characters long.
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes->size())));
  return json::Value(std::move(out));
}

EngineResult<json::Value> recovery_list(Session& session, const json::Value& params) {
  auto dir = recovery_dir(session, params);
  if (!dir) return std::unexpected(std::move(dir.error()));
  json::Array out;
  for (recovery::Entry& entry : recovery::list(*dir)) {
    // Set from the entry itself, so it replaces a "uid" the stored metadata may already have. The
    // entry is taken by reference so that its metadata can be moved out next.
    entry.metadata.insert_or_assign("uid", json::Value(entry.uid));
    out.emplace_back(std::move(entry.metadata));
  }
  return json::Value(std::move(out));
}

EngineResult<json::Value> recovery_save(Session& session, const json::Value& params) {
  auto dir = recovery_dir(session, params);
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto saved = recovery::save_tracked(session, *dir);
  if (!saved) return std::unexpected(std::move(saved.error()));
  json::Object out;
  out.insert_or_assign("saved", json::Value(static_cast<std::uint64_t>(*saved)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> recovery_open(Session& session, const json::Value& params) {
  auto dir = recovery_dir(session, params);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::vector<std::string> warnings;
  auto opened = recovery::open(session, *dir, &warnings);
  if (!opened) return std::unexpected(std::move(opened.error()));
  json::Array indexes;
  // The session indexes of the documents reopened, in the order recovery::open gave them.
  for (const std::size_t i : *opened) indexes.emplace_back(static_cast<std::uint64_t>(i));
  json::Object out;
  out.insert_or_assign("opened", json::Value(std::move(indexes)));
  if (!warnings.empty()) out.insert_or_assign("warnings", warnings_value(warnings));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::file
