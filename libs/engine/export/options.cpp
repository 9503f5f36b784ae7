// The PDF writer's options read from the arguments of "file.exportPdf" (and of printing, which makes
// its PDF the same way). Every error names "file.exportPdf".
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/export/commands.hpp"
#include "pdf/page_range.hpp"

namespace qv::cmd::exports {
namespace {

EngineError options_error(std::string message) { return cmd::bad(kExportPdf, std::move(message)); }

// The value as JSON text for a message.
std::string json_text(const json::Value& v) {
  auto text = json::to_compact(v);
  return text ? std::move(*text) : std::string("?");
}

bool is_true(const json::Object& o, std::string_view key) {
  const json::Value* v = o.find(key);
  return v && v->as_bool() == true;
}

std::optional<double> number(const json::Object& o, std::string_view key) {
  const json::Value* v = o.find(key);
  return v && v->is_number() ? v->as_f64() : std::nullopt;
}

// A 1-based page given as a JSON number: an unsigned integer from 1 to the page count (2.0 is a
// float, not an integer, and fails like 1.5).
std::optional<std::uint64_t> page_number(const json::Value& v, std::uint64_t page_count) {
  const std::optional<std::uint64_t> n =
      v.kind() == json::Kind::unsigned_integer ? v.as_u64() : std::optional<std::uint64_t>{};
  if (!n || *n < 1 || *n > page_count) return std::nullopt;
  return *n - 1;
}

EngineError too_many(std::size_t n) {
  return options_error("too many pages selected (" + std::to_string(n) + "; at most " +
                       std::to_string(kMaxSelectedPages) + ")");
}

EngineResult<std::optional<std::vector<std::uint64_t>>> read_pages(const json::Value* v, std::uint64_t page_count) {
  using Pages = std::optional<std::vector<std::uint64_t>>;
  if (!v || v->is_null()) return Pages{};
  if (v->is_number()) {
    const auto n = page_number(*v, page_count);
    if (!n) return std::unexpected(options_error("bad page " + json_text(*v)));
    return Pages{std::vector<std::uint64_t>{*n}};
  }
  if (const auto text = v->as_string()) {
    auto range = pdf::parse_page_range(*text, page_count);
    if (!range) return std::unexpected(options_error(range.error().message()));
    // A range names each page once, so only a document of more pages than the cap gets here.
    if (range->size() > kMaxSelectedPages) return std::unexpected(too_many(range->size()));
    return Pages{std::move(*range)};
  }
  if (const json::Array* list = v->if_array()) {
    // Counted before anything is built: each entry is a sheet.
    if (list->size() > kMaxSelectedPages) return std::unexpected(too_many(list->size()));
    std::vector<std::uint64_t> pages;
    pages.reserve(list->size());
    for (const json::Value& e : *list) {
      const auto n = page_number(e, page_count);
      if (!n) return std::unexpected(options_error("bad page " + json_text(e)));
      pages.push_back(*n);
    }
    return Pages{std::move(pages)};
  }
  return std::unexpected(options_error("bad `pages`: " + json_text(*v)));
}

pdf::Marks read_marks(const json::Value* v) {
  pdf::Marks marks;
  if (!v) return marks;
  if (v->as_bool() == true) {
    marks.crop = marks.bleed = marks.page_info = true;
    return marks;
  }
  if (const json::Object* o = v->if_object()) {
    marks.crop = is_true(*o, "crop");
    marks.bleed = is_true(*o, "bleed");
    marks.page_info = is_true(*o, "pageInfo");
    if (const auto w = number(*o, "weight")) marks.weight = *w;
    if (const auto off = number(*o, "offset")) marks.offset = *off;
  }
  return marks;
}

}  // namespace


EngineResult<pdf::PdfOptions> options(const json::Value& params, std::uint64_t page_count) {
  pdf::PdfOptions out;
  out.compress_streams = true;
  const json::Object* o = params.if_object();
  if (!o || o->empty()) return out;

  auto pages = read_pages(o->find("pages"), page_count);
  if (!pages) return std::unexpected(pages.error());
  out.pages = std::move(*pages);
  out.spreads = is_true(*o, "spreads");
  out.bleed = is_true(*o, "bleed");
  out.marks = read_marks(o->find("marks"));
  if (const json::Value* v = o->find("standard"); v && v->as_string()) {
    const auto standard = pdf::Standard::parse(*v->as_string());
    if (!standard) {
      return std::unexpected(options_error("unknown standard `" + std::string(*v->as_string()) + "` (none, x4, a2b)"));
    }
    out.standard = *standard;
  }
  out.compress_images = is_true(*o, "compressImages");
  if (const json::Value* v = o->find("title"); v && v->as_string()) out.title = std::string(*v->as_string());
  if (const json::Value* v = o->find("author"); v && v->as_string()) out.author = std::string(*v->as_string());
  out.tagged = is_true(*o, "tagged");
  out.media = is_true(*o, "media");
  return out;
}

}  // namespace qv::cmd::exports
