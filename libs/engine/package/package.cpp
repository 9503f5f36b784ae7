// "file.package" and "links.copyTo": the placed files written out and relinked, the font files that
// draw the text copied as their licences allow, and the package report.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "engine/command.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/export/commands.hpp"
#include "engine/file/bytes.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/package/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "fonts/fontdb.hpp"
#include "pdf/export.hpp"

namespace qv::cmd::package {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPackage = "file.package";
constexpr std::string_view kCopyLinks = "links.copyTo";
// drawn_faces starts at 0 and turns back above this value, so the story itself and 16 levels
// nested in it are read.
constexpr int kMaxStoryDepth = 16;

// A path may hold bytes that are not UTF-8 while JSON text may not, so the result is for links and
// reports; files are opened through the path itself.
std::string text_of(const fs::path& path) { return utf8::lossy(path.string()); }

// The string member `key`, empty when missing or not a string.
std::string string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  const std::optional<std::string_view> s = m ? m->as_string() : std::nullopt;
  return s ? std::string(*s) : std::string();
}

bool true_member(const json::Value& v, std::string_view key) {
  // A missing member, a value of another kind and false all give false.
  const json::Value* m = v.find(key);
  return m && m->as_bool() == true;
}

// The `dir` argument, or "missing `dir`" under `command`.
EngineResult<std::string> dir_param(const json::Value& params, std::string_view command) {
  // The object test comes before the lookup, so callers that got a directory back know that
  // `params` is an object.
  const json::Value* dir = params.if_object() ? params.find("dir") : nullptr;
  const std::optional<std::string_view> text = dir ? dir->as_string() : std::nullopt;
  if (!text) return std::unexpected(bad(command, "missing `dir`"));
  return std::string(*text);
}

// Empty text counts as white space too.
bool only_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!detail::is_white_space(utf8::next_code_point(text, at))) return false;
  }
  return true;
}

void add_line(std::string& report, std::string_view family, std::string_view style, std::string_view note) {
  // The note brings its own separator, so an empty one leaves just the family and style.
  report += "  " + std::string(family) + " " + std::string(style) + std::string(note) + "\n";
}

}  // namespace

// ---- Link copying ----

EngineResult<WrittenLinks> write_links(const Document& document, const OutputRoot& root, const fs::path& folder,
                                       const std::optional<std::vector<AssetId>>& filter) {
  // Also makes the folder when it is missing, even if no asset is written into it afterwards.
  if (auto valid = root.validate_directory(folder); !valid) return std::unexpected(valid.error());
  // Starts as a copy of the document in which only the written assets are exchanged; the document
  // passed in is not changed.
  WrittenLinks out{document, {}};
  std::vector<std::string> used;
  for (const AssetId id : document.used_assets()) {
    // No filter lets every used asset through, while an empty one lets none through.
    if (filter && std::ranges::find(*filter, id) == filter->end()) continue;
    const Shared<Asset>* stored = document.assets.get(id);
    // Either the id is unknown or its entry holds no asset.
    if (!stored || !*stored) continue;
    const Asset& asset = **stored;
    // An asset whose bytes the document does not hold would be written as an empty file that the
    // copy then points at: it keeps its link instead.
    if (!asset.has_bytes()) continue;
    // Named after the last part of the link, else after the asset, else "asset-7" for id 7. Links
    // to "a/Logo.png" and "b/logo.png" give "Logo.png" and "logo 2.png", so neither overwrites the
    // other.
    const std::string name =
        unique_name(safe_component(asset.link ? *asset.link : asset.name, "asset-" + std::to_string(id.value)), used);
    const fs::path path = folder / name;
    if (auto written = root.write(path, *asset.bytes); !written) return std::unexpected(written.error());
    // The stored asset is shared, so a changed copy takes its place in the new map and other
    // holders keep the old link.
    Asset relinked = asset;
    // Built on the folder as the caller gave it: a relative directory gives a relative link.
    relinked.link = text_of(path);
    out.doc.assets.insert_or_assign(id, share(std::move(relinked)));
    out.paths.push_back(path);
  }
  return out;
}

EngineResult<json::Value> copy_links(Session& session, const json::Value& params) {
  const EngineResult<std::string> dir = dir_param(params, kCopyLinks);
  if (!dir) return std::unexpected(dir.error());
  std::optional<std::vector<AssetId>> filter;
  // Without an `assets` array every used asset is copied. With one, only the ids in it are, and
  // elements that are no unsigned integer are skipped: [3, "x"] copies asset 3 and ["x"] copies
  // none.
  if (const json::Value* assets = params.find("assets"); assets && assets->if_array()) {
    filter.emplace();
    for (const json::Value& v : *assets->if_array()) {
      if (const std::optional<std::uint64_t> n = v.as_u64()) filter->push_back(AssetId{*n});
    }
  }
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  // Holds on to this state of the document while its files are written.
  const DocPtr doc = state->document;
  const EngineResult<OutputRoot> root = OutputRoot::make(*dir);
  if (!root) return std::unexpected(root.error());
  // The files are written before the document is edited, so a failure here leaves the links in the
  // session as they were.
  EngineResult<WrittenLinks> written = write_links(*doc, *root, *dir, filter);
  if (!written) return std::unexpected(written.error());
  AssetMap relinked = std::move(written->doc.assets);
  EngineResult<void> done = session.edit([&](Document& d, Selection&) -> EngineResult<void> {
    // Only the asset map is taken over, not the whole copied document.
    d.assets = relinked;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  json::Object o;
  // Counts files written, which can be fewer than the assets asked for, as those without bytes are
  // passed over.
  o.insert_or_assign("copied", json::Value(static_cast<std::uint64_t>(written->paths.size())));
  return json::Value(std::move(o));
}

// ---- Fonts ----

void drawn_faces(const compose::ComposedStory& composed, int depth, std::vector<fonts::FaceRef>& faces) {
  // Adds each face once, by id, in the order first met: a frame's own lines, then its table cells
  // and notes, which hold composed stories of their own. The depth limit ends the recursion on
  // very deep nesting.
  if (depth > kMaxStoryDepth) return;
  for (const compose::FrameText& frame : composed.frames) {
    for (const compose::Line& line : frame.lines) {
      for (const compose::PlacedGlyph& g : line.glyphs) {
        // A glyph that is not drawn needs no font in the package.
        if (!g.visible || !g.face) continue;
        const std::uint32_t id = g.face->id();
        if (std::ranges::none_of(faces, [&](const fonts::FaceRef& f) { return f->id() == id; })) {
          // A face that yields no reference is left out, so the callers need not test the list for
          // null.
          if (fonts::FaceRef shared = g.face.shared()) faces.push_back(std::move(shared));
        }
      }
    }
    for (const auto& table : frame.tables) {
      for (const auto& cell : table.cells) {
        if (cell.text) drawn_faces(*cell.text, depth + 1, faces);
      }
    }
    for (const compose::PlacedNote& note : frame.notes) {
      if (note.composed) drawn_faces(*note.composed, depth + 1, faces);
    }
  }
}

// Returns the note for the font's report line, empty when its file is in the package. Failures
// become notes as well, so one font that cannot be copied does not end the package.
std::string copy_font(const OutputRoot& root, const fonts::FontFace& face, const fs::path& folder, FontCopies& copies,
                      std::vector<fs::path>& written) {
  const fonts::FontSource& source = face.source();
  if (source.kind == fonts::SourceKind::Bundled) return " — included with Vantrel Design";
  if ((source.kind != fonts::SourceKind::Installed && source.kind != fonts::SourceKind::Document) || source.path.empty()) {
    return " — not copied: no font file";
  }
  // Asked before anything is copied, for the fallback fonts as much as for the listed ones.
  if (face.restricted_licence()) return " — not copied: its licence doesn't allow it";
  const fs::path file(source.path);
  // Several faces can come from one file, as in a font collection. It is copied once, and the
  // later faces get the empty note because their file is there already.
  if (std::ranges::find(copies.sources, file) != copies.sources.end()) return "";
  const fs::path last = file.filename();
  // A path that ends in no real file name gives an empty base, for which safe_component puts
  // "font".
  const std::string base = last.empty() || last == "." || last == ".." ? std::string() : text_of(last);
  // Fonts from different folders can have the same file name; the shared list keeps the second
  // from replacing the first.
  const std::string name = unique_name(safe_component(base, "font"), copies.used_names);
  const fs::path destination = folder / name;
  if (auto valid = root.validate_directory(folder); !valid) return " — not copied: " + valid.error().message();
  if (auto copied = root.copy(file, destination); !copied) return " — not copied: " + copied.error().message();
  // Recorded only after the copy succeeded, so that a failed file is not taken for a copied one
  // when its next face comes up.
  copies.sources.push_back(file);
  written.push_back(destination);
  return "";
}

// ---- The package ----

EngineResult<json::Value> package(Session& session, const json::Value& params) {
  // Writes the links, the document, the fonts, the IDML, the PDF and the report in that order,
  // adding each path to `files`. A stop request is answered between steps and clears up; an error
  // returns at once and leaves what has been written.
  const EngineResult<std::string> dir_text = dir_param(params, kPackage);
  if (!dir_text) return std::unexpected(dir_text.error());
  const fs::path dir(*dir_text);
  if (!session.active_doc()) return std::unexpected(EngineError::no_document());
  // The folders the package may make, and whether each was there before it.
  std::error_code probe;
  // Must be read before OutputRoot::make, which creates `dir`. The subfolders stand before `dir`
  // because stopped() removes empty folders in this order, and `dir` is empty only once they are
  // gone. symlink_status counts a dangling link as present.
  const std::array<std::pair<fs::path, bool>, 3> folders = {
      std::pair{dir / "Document Fonts", fs::exists(fs::symlink_status(dir / "Document Fonts", probe))},
      std::pair{dir / "Links", fs::exists(fs::symlink_status(dir / "Links", probe))},
      std::pair{dir, fs::exists(fs::symlink_status(dir, probe))}};
  const EngineResult<OutputRoot> root = OutputRoot::make(dir);
  if (!root) return std::unexpected(root.error());
  std::vector<fs::path> files;
  // Asked to stop between its steps (a detached package cancelled): the files written so far go again,
  // and the folders it made, so no half package is left where the person looks for one.
  const auto stopped = [&]() -> EngineResult<json::Value> {
    std::error_code ec;
    // The error code is ignored, so a file that is already gone does not keep the rest from being
    // removed.
    for (const fs::path& f : files) fs::remove(f, ec);
    for (const auto& [folder, was_there] : folders) {
      if (!was_there) fs::remove(folder, ec);  // only when empty: nothing of anyone else's goes
    }
    return std::unexpected(bad(kPackage, "stopped"));
  };
  const DocPtr doc = session.active_doc()->document;
  // One stem serves all the document's files. safe_component keeps what follows the last slash, so
  // the title "Q1/Q2 plan" gives "Q2 plan".
  const std::string stem = safe_component(doc->title, "Untitled");
  const json::Value* idml_arg = params.find("idml");
  // IDML is written unless the argument is exactly false, the PDF only if its argument is exactly
  // true.
  const bool idml = !(idml_arg && idml_arg->as_bool() == false);
  const bool pdf = true_member(params, "pdf");
  const interchange::IdmlBackend* idml_backend = nullptr;
  if (idml) {
    // Asked before anything is written: without the IDML writer the package would be incomplete.
    EngineResult<const interchange::IdmlBackend*> found = interchange::backend(session, kPackage);
    if (!found) return std::unexpected(found.error());
    idml_backend = *found;
  }

  const auto query = [&](std::string_view name) { return session.execute(name, json::Value(json::Object())); };
  EngineResult<json::Value> font_list = query("font.list");
  if (!font_list) return std::unexpected(font_list.error());
  EngineResult<json::Value> link_list = query("links.list");
  if (!link_list) return std::unexpected(link_list.error());
  // Unlike the two queries above, a failed preflight does not end the package; an empty value
  // takes the place of its result.
  EngineResult<json::Value> preflight_run = query("preflight.run");
  const json::Value preflight = preflight_run ? std::move(*preflight_run) : json::Value();

  // The queries change nothing, but the package is of the document as they leave it.
  const DocPtr current = session.active_doc() ? session.active_doc()->document : doc;
  EngineResult<fs::path> links_folder = OutputRoot::child(dir, "Links");
  if (!links_folder) return std::unexpected(links_folder.error());
  EngineResult<WrittenLinks> links = write_links(*current, *root, *links_folder, std::nullopt);
  if (!links) return std::unexpected(links.error());
  // From here stopped() knows the link files, so they have to be handed over before the first stop
  // test.
  files = std::move(links->paths);
  // The native file, the IDML and the PDF are all made from this copy, whose links point into the
  // package. The session's own document keeps its links, unlike in copy_links.
  const Document& relinked = links->doc;
  if (session.stopped()) return stopped();

  EngineResult<fs::path> document_path = package_output_path(dir, stem, "quorvel");
  if (!document_path) return std::unexpected(document_path.error());
  // A document the native writer refuses ends the package rather than leaving an empty file in
  // place of an earlier one.
  EngineResult<std::vector<std::uint8_t>> native = file::to_bytes(relinked);
  if (!native) return std::unexpected(native.error());
  if (auto written = root->write(*document_path, *native); !written) return std::unexpected(written.error());
  // Put ahead of the links so that the document heads the returned list.
  files.insert(files.begin(), *document_path);
  if (session.stopped()) return stopped();

  const fonts::ScopedFonts scoped = session.fonts().scoped(relinked.font_scope);
  EngineResult<fs::path> fonts_folder = OutputRoot::child(dir, "Document Fonts");
  if (!fonts_folder) return std::unexpected(fonts_folder.error());
  // Ids of the faces in the font list, taken out of the drawn faces later so that no font is
  // reported twice.
  std::vector<std::uint32_t> listed;
  // Shared by the listed and the fallback fonts, so a file both need is copied once and their
  // names cannot clash.
  FontCopies copies;

  std::string report = "Package report: " + doc->title + "\n\n";
  if (const std::optional<std::string> instructions = str_param(params, "instructions");
      instructions && !only_white_space(*instructions)) {
    report += "Instructions\n" + *instructions + "\n\n";
  }
  report += "Fonts\n";
  if (const json::Array* rows = font_list->if_array()) {
    for (const json::Value& row : *rows) {
      const std::string family = string_member(row, "family"), style = string_member(row, "style");
      const bool missing = true_member(row, "missing") || true_member(row, "styleMissing");
      const fonts::FaceRef face = scoped.face(family, style);
      // Noted even if the row is marked missing, so the face found in its place is not reported
      // again as a fallback.
      if (face) listed.push_back(face->id());
      const std::string note =
          missing || !face ? std::string(" — MISSING") : copy_font(*root, *face, *fonts_folder, copies, files);
      add_line(report, family, style, note);
    }
  }

  std::vector<fonts::FaceRef> drawn;
  // Only compositions the cache can give are searched; without a cache the fallback section is
  // simply absent.
  if (session.cache) {
    for (const auto& [id, story] : relinked.stories) {
      if (const compose::ComposedRef composed = session.cache->get(relinked, id)) drawn_faces(*composed, 0, drawn);
    }
  }
  std::erase_if(drawn, [&](const fonts::FaceRef& f) { return std::ranges::find(listed, f->id()) != listed.end(); });
  // Sorted by family and then style, so the order in the report does not depend on which story
  // drew a face first.
  std::ranges::stable_sort(drawn, [](const fonts::FaceRef& a, const fonts::FaceRef& b) {
    return std::pair<const std::string&, const std::string&>(a->family(), a->style()) <
           std::pair<const std::string&, const std::string&>(b->family(), b->style());
  });
  if (!drawn.empty()) report += "\nFallback fonts (for characters the fonts above lack)\n";
  for (const fonts::FaceRef& face : drawn) {
    add_line(report, face->family(), face->style(), copy_font(*root, *face, *fonts_folder, copies, files));
  }

  if (session.stopped()) return stopped();
  // Set only when IDML was asked for, so no second look at the argument is needed.
  if (idml_backend) {
    EngineResult<fs::path> path = package_output_path(dir, stem, "idml");
    if (!path) return std::unexpected(path.error());
    auto bytes = idml_backend->export_with(relinked, true);
    if (!bytes) return std::unexpected(EngineError::doc(bytes.error()));
    if (auto written = root->write(*path, *bytes); !written) return std::unexpected(written.error());
    files.push_back(*path);
  }
  if (session.stopped()) return stopped();
  std::vector<std::string> pdf_warnings;  // what the package's PDF could not hold as the document does
  if (pdf) {
    EngineResult<fs::path> path = package_output_path(dir, stem, "pdf");
    if (!path) return std::unexpected(path.error());
    // The PDF cannot be drawn without the cache, so its absence is an error here, while the
    // fallback search above does without it.
    if (!session.cache) return std::unexpected(EngineError::doc("PDF writer error: no composition cache"));
    // Drawn as the document's own PDF export draws it (what the writer cannot draw made images on a
    // copy), and what it left out said in the report, which is what the person handed the package reads.
    cmd::exports::RenderingPreparation preparation(*session.cache, session.stop.get());
    const cmd::exports::WriterCopy prepared = cmd::exports::prepare_for_writer(relinked, preparation);
    if (session.stopped()) return stopped();
    pdf::PdfOptions options;
    options.stop = session.stop.get();
    auto written_pdf = pdf::export_pdf_with_report(prepared.of(relinked), *session.cache, options);
    // A stop noticed inside the writer comes back as an error of its own kind and must be told
    // apart first, or the files written so far would stay.
    if (!written_pdf && written_pdf.error().kind == pdf::PdfError::Kind::Stopped) return stopped();
    if (!written_pdf) return std::unexpected(EngineError::doc(written_pdf.error().message()));
    if (auto written = root->write(*path, written_pdf->bytes); !written) return std::unexpected(written.error());
    files.push_back(*path);
    pdf_warnings = std::move(written_pdf->warnings);
    for (std::string& w : cmd::exports::preparation_warnings(relinked, *session.cache, prepared)) {
      pdf_warnings.push_back(std::move(w));
    }
  }

  // The last point at which a stop is answered; after it the report is written and the package is
  // finished.
  if (session.stopped()) return stopped();
  report += "\nLinks\n";
  if (const json::Array* rows = link_list->if_array()) {
    // These rows were queried before the links were copied, so the report shows each link's state
    // in the session's document and not in the package.
    for (const json::Value& row : *rows) report += "  " + string_member(row, "name") + " (" + string_member(row, "status") + ")\n";
  }
  if (const json::Value* issues = preflight.find("issues"); issues && issues->if_array()) {
    // An empty list still gets its line, "Preflight: 0 issue(s)", which tells a clean result from
    // a preflight that did not run.
    report += "\nPreflight: " + std::to_string(issues->if_array()->size()) + " issue(s)\n";
    for (const json::Value& issue : *issues->if_array()) report += "  " + string_member(issue, "message") + "\n";
  }
  if (!pdf_warnings.empty()) {
    report += "\nPDF\n";
    for (const std::string& w : pdf_warnings) report += "  " + w + "\n";
  }

  const fs::path report_path = dir / "Instructions.txt";
  // A view into the text, not a copy: `report` must not change until it is written, and it is
  // moved into the result only after that.
  const std::span<const std::uint8_t> report_bytes(reinterpret_cast<const std::uint8_t*>(report.data()), report.size());
  // Written last because it also tells how the fonts and the PDF turned out.
  if (auto written = root->write(report_path, report_bytes); !written) return std::unexpected(written.error());
  files.push_back(report_path);

  json::Array file_list;
  for (const fs::path& f : files) file_list.emplace_back(text_of(f));
  json::Object out;
  out.insert_or_assign("dir", json::Value(utf8::lossy(*dir_text)));
  out.insert_or_assign("files", json::Value(std::move(file_list)));
  out.insert_or_assign("report", json::Value(std::move(report)));
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::package
