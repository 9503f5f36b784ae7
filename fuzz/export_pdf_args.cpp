// The arguments of the exports as control clients send them: any JSON text, with a page count from
// the first two bytes, read as PDF options, flattening, viewer settings and page timing, and as the
// EPUB, HTML and text export arguments; and the same bytes searched for the first page's object
// number as a finished file would be. Selections stay below the count and the cap; every PDF error
// names "file.exportPdf" and every text format error "file.exportText"; the fixed-layout command's
// arguments always ask for a fixed layout.
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "fuzz/fuzz_target.hpp"
#include "pdf/transitions.hpp"

QV_FUZZ_TARGET(export_pdf_args) {
  using namespace qv;
  (void)pdf::transitions::first_page_ref(data);
  if (data.size() < 2) return;
  const std::uint64_t count = (std::uint64_t(data[0]) << 8 | data[1]) % 10000;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2);
  const auto params = json::parse(text);
  if (!params) return;
  const auto bad = [](const EngineError& e) {
    if (e.kind != EngineError::Kind::BadParams || e.command != cmd::exports::kExportPdf) std::abort();
  };
  if (const auto options = cmd::exports::options(*params, count)) {
    if (options->pages) {
      if (options->pages->size() > cmd::exports::kMaxSelectedPages) std::abort();
      for (const std::uint64_t p : *options->pages) {
        if (p >= count) std::abort();
      }
    }
  } else {
    bad(options.error());
  }
  if (const auto ppi = cmd::exports::flatten_ppi(*params)) {
    if (*ppi && !(**ppi >= 36 && **ppi <= 1200)) std::abort();
  } else {
    bad(ppi.error());
  }
  if (const auto viewer = cmd::exports::viewer_entries(*params); !viewer) bad(viewer.error());
  if (const json::Value* seconds = params->find("advanceSeconds"); seconds && seconds->is_number()) {
    const auto entry = cmd::exports::duration_entry(seconds->as_f64().value_or(0));
    if (entry && entry->size() > std::string_view("/Dur 1000000.00").size()) std::abort();
  }
  const cmd::exports::EpubArgs epub = cmd::exports::epub_args(*params);
  if (epub.language.empty() && !params->find("language")) std::abort();
  if (!cmd::exports::epub_args(cmd::with_param(*params, "fixedLayout", json::Value(true))).fixed_layout) std::abort();
  (void)cmd::exports::html_options(*params);
  if (const auto format = cmd::exports::text_format(*params); !format) {
    if (format.error().kind != EngineError::Kind::BadParams || format.error().command != "file.exportText") std::abort();
  }
}
