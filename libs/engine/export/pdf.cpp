// "file.exportPdf": the options read, the document copy prepared, the writer run once, its file edited
// by incremental updates (blend space, viewer settings, page timings, transitions), then written or
// handed back.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/export/commands.hpp"
#include "engine/session.hpp"
#include "pdf/transitions.hpp"

namespace qv::cmd::exports {
namespace {

EngineError export_error(std::string message) { return cmd::bad(kExportPdf, std::move(message)); }

// Whether the spread holds a top-level item that involves transparency.
bool spread_transparent(const Spread& spread) {
  // An empty spread gives false. Nested items are not walked here, so they count only as far as
  // their top-level item reports them.
  return std::any_of(spread.items.begin(), spread.items.end(),
                     [](const auto& item) { return item->involves_transparency(); });
}

// The colour space page groups blend in. A standard decides it, whatever the document says: an X-4
// file is checked before this edit and must not get an RGB group, and a PDF/A file with its sRGB
// intent must not get a DeviceCMYK one.
bool blend_cmyk(const Document& doc, pdf::Standard standard) {
  if (standard == pdf::Standard::PdfX4) return true;
  if (standard == pdf::Standard::PdfA2b) return false;
  // Reached only when neither standard above applies, so the document's own setting counts just
  // for the remaining cases.
  return doc.settings.blend_space == BlendSpace::cmyk;
}

// Replaces `pdf` by an update's result, or keeps it and adds `warning`.
void apply(std::vector<std::uint8_t>& pdf, std::optional<std::vector<std::uint8_t>> updated,
           std::vector<std::string>& warnings, std::string_view warning) {
  // An update that yields nothing isn't fatal: the bytes from the step before stay in place and
  // the next update builds on them.
  if (updated) {
    pdf = std::move(*updated);
  } else {
    warnings.emplace_back(warning);
  }
}

}  // namespace

std::optional<std::string> imaged_warning(ImagedBy step, std::size_t count) {
  // No objects means no warning, so a caller can pass its count without testing it first.
  if (count == 0) return std::nullopt;
  const std::string n = std::to_string(count);
  switch (step) {
    case ImagedBy::soft_effects:
      return n + " object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images";
    case ImagedBy::hidden_layers:
      return n + " placed PDF(s) with hidden layers exported as images";
    case ImagedBy::flattening:
      return "transparency flattened: " + n + " region(s) rasterised";
  }
  return std::nullopt;
}

// The result has three states: an error for a bad value, an empty optional for no flattening
// (absent, null or false), or the resolution in ppi. `true` means the same as "high", 300.
EngineResult<std::optional<double>> flatten_ppi(const json::Value& params) {
  const json::Value* v = params.find("flatten");
  if (!v || v->is_null() || v->as_bool() == false) return std::optional<double>{};
  if (v->as_bool() == true) return std::optional<double>{300.0};
  if (const auto name = v->as_string()) {
    if (*name == "high") return std::optional<double>{300.0};
    if (*name == "medium") return std::optional<double>{150.0};
    if (*name == "low") return std::optional<double>{72.0};
  } else if (v->is_number()) {
    // A number that can't be read as a double becomes 0 and so falls out of range. Both ends are
    // allowed: 36 and 1200 pass, 35 doesn't. An unknown name also falls through to the error
    // below.
    const double ppi = v->as_f64().value_or(0);
    if (ppi >= 36 && ppi <= 1200) return std::optional<double>{ppi};
  }
  return std::unexpected(export_error("`flatten`: high|medium|low or 36–1200 ppi"));
}

// Builds fragments of PDF syntax that export_pdf_with later puts into the catalog. Only an unknown
// layout or view name is an error; values of another type count as absent.
EngineResult<ViewerEntries> viewer_entries(const json::Value& params) {
  ViewerEntries out;
  const json::Object* o = params.if_object();
  if (!o || o->empty()) return out;
  const auto flag = [&](std::string_view key) {
    const json::Value* v = o->find(key);
    return v && v->as_bool() == true;
  };
  // The catalog can hold one /PageMode, so full screen wins when both flags are set.
  if (flag("fullScreen")) {
    out.page_mode_and_layout = "/PageMode/FullScreen";
  } else if (flag("bookmarksPanel")) {
    out.page_mode_and_layout = "/PageMode/UseOutlines";
  }
  if (const json::Value* v = o->find("pageLayout"); v && v->as_string()) {
    static constexpr std::pair<std::string_view, std::string_view> kLayouts[] = {
        {"single", "/PageLayout/SinglePage"},     {"continuous", "/PageLayout/OneColumn"},
        {"twoUp", "/PageLayout/TwoPageLeft"},      {"twoUpCover", "/PageLayout/TwoPageRight"},
        {"twoUpContinuous", "/PageLayout/TwoColumnRight"},
    };
    const std::string_view name = *v->as_string();
    const auto it = std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const auto& l) { return l.first == name; });
    if (it == std::end(kLayouts)) return std::unexpected(export_error("unknown pageLayout `" + std::string(name) + "`"));
    // Appended without a space, since the slash starts a new PDF name:
    // "/PageMode/FullScreen/PageLayout/OneColumn".
    out.page_mode_and_layout += it->second;
  }
  if (const json::Value* v = o->find("view"); v && v->as_string()) {
    const std::string_view name = *v->as_string();
    if (name == "fitPage") {
      // Just the tail of a destination: the page it applies to is known only once the file is
      // written, and export_pdf_with puts that in front.
      out.open_destination = "/Fit";
    } else if (name == "fitWidth") {
      out.open_destination = "/FitH null";
    } else if (name == "actual") {
      // The nulls leave the left and top position as they are, and 1 is a zoom of 100%.
      out.open_destination = "/XYZ null null 1";
    } else {
      return std::unexpected(export_error("unknown view `" + std::string(name) + "` (fitPage, fitWidth, actual)"));
    }
  }
  return out;
}

std::optional<std::string> duration_entry(double seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative values.
  if (!(seconds > 0)) return std::nullopt;
  char buf[32];
  // A long time is cut to the cap, then written with two decimals: 2.5 gives "/Dur 2.50". to_chars
  // ignores the locale, so the decimal sign is a point, as PDF needs.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::min(seconds, kMaxAdvanceSeconds), std::chars_format::fixed, 2);
  return "/Dur " + std::string(buf, r.ptr);
}

EngineResult<json::Value> export_pdf(Session& session, const json::Value& params) {
  RenderingPreparation preparation(*session.cache, session.stop.get());
  return export_pdf_with(session, params, preparation);
}

// Bad options, a stop or a writer error end the export. Once the writer has succeeded, an update
// that fails only adds a warning.
EngineResult<json::Value> export_pdf_with(Session& session, const json::Value& params, Preparation& preparation) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const DocPtr open = state->document;

  auto opts = options(params, page_count(*open));
  if (!opts) return std::unexpected(opts.error());
  auto ppi = flatten_ppi(params);
  if (!ppi) return std::unexpected(ppi.error());
  // Read before the writer runs: a bad text then costs no export.
  auto viewer = viewer_entries(params);
  if (!viewer) return std::unexpected(viewer.error());

  // `doc` is a reference obtained through `prepared`, so `prepared` has to live as long as `doc`
  // is used. The writer and the steps after it must read `doc`, not `*open`, to describe the same
  // content.
  const WriterCopy prepared = prepare_for_writer(*open, preparation, *ppi);
  const Document& doc = prepared.of(*open);

  // A detached export whose caller no longer wants it (Cancel on the export line) ends between sheets,
  // and before them between the flattener's renders, which leave a copy only partly flattened.
  if (session.stopped()) return std::unexpected(stopped_error());
  opts->stop = session.stop.get();
  auto report = pdf::export_pdf_with_report(doc, *session.cache, *opts);
  if (!report) return std::unexpected(EngineError::doc(report.error().message()));
  std::vector<std::uint8_t> pdf = std::move(report->bytes);
  std::vector<std::string> warnings = std::move(report->warnings);
  // One spread index per sheet, in the file's order. The lists passed to the updates below run
  // parallel to it: with sheets {2, 0}, blend[0] describes doc.spreads[2].
  const std::vector<std::size_t> sheets = pdf::sheet_spreads(doc, *opts);

  std::vector<bool> blend(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) blend[i] = spread_transparent(*doc.spreads[sheets[i]]);
  // A file with no transparent spread is left without this update.
  if (std::find(blend.begin(), blend.end(), true) != blend.end()) {
    // Each update reads the current `pdf` and replaces it, so the later ones add to what the
    // earlier ones wrote.
    apply(pdf, pdf::transitions::add_blend_space(pdf, blend, blend_cmyk(doc, opts->standard)), warnings,
          "the transparency blend space couldn't be set");
  }

  std::string catalog = viewer->page_mode_and_layout;
  if (viewer->open_destination) {
    // The reference is looked up in the finished bytes. For object 5 and "fitWidth" the entry is
    // "/OpenAction[5 0 R/FitH null]". When no first page is found, the opening view is left out
    // and the other entries still go in.
    if (const auto first = pdf::transitions::first_page_ref(pdf)) {
      catalog += "/OpenAction[" + std::to_string(*first) + " 0 R" + *viewer->open_destination + "]";
    }
  }
  if (!catalog.empty()) {
    apply(pdf, pdf::transitions::add_catalog_entries(pdf, catalog), warnings, "the PDF view options couldn't be set");
  }

  if (const json::Value* v = params.find("advanceSeconds"); v && v->is_number()) {
    // Zero, a negative number or an unreadable one gives no entry, and the pages then get no
    // timing.
    if (const auto entry = duration_entry(v->as_f64().value_or(0))) {
      // The same duration goes to every sheet.
      const std::vector<std::optional<std::string>> entries(sheets.size(), *entry);
      apply(pdf, pdf::transitions::add_page_entries(pdf, entries), warnings, "page timings couldn't be set");
    }
  }

  std::vector<std::optional<PageTransition>> transitions(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Spread& spread = *doc.spreads[sheets[i]];
    // A sheet takes the transition of its spread's first page. A spread without pages keeps an
    // empty slot, so that the later ones stay aligned with their sheets.
    if (!spread.pages.empty()) transitions[i] = spread.pages.front().transition;
  }
  if (std::any_of(transitions.begin(), transitions.end(), [](const auto& t) { return t.has_value(); })) {
    apply(pdf, pdf::transitions::add_transitions(pdf, transitions), warnings,
          "page transitions couldn't be added to this PDF");
  }

  // These come last, after the warnings of the writer and of the updates.
  for (std::string& w : preparation_warnings(*open, *session.cache, prepared)) warnings.push_back(std::move(w));

  json::Array warning_list;
  for (std::string& w : warnings) warning_list.emplace_back(std::move(w));
  json::Object extra;
  extra.insert_or_assign("pages", json::Value(report->pages));
  extra.insert_or_assign("warnings", json::Value(std::move(warning_list)));
  // The user's path is first touched here, so a failure further up leaves an existing file there
  // as it was.
  return deliver(output_path(params), pdf, std::move(extra));
}

}  // namespace qv::cmd::exports
