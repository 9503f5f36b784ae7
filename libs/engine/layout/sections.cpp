// "layout.section": starting, changing and removing the numbering section at a page.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"

namespace qv::cmd::layout {

// Edits the numbering section that starts at one page and returns the names of all pages
// afterwards. The page argument counts from 1 and is checked against the active document before
// the edit begins. Inside the edit a working section is filled from the given parameters, swapped
// in for whatever started at that page, and the list is sorted again by start. On the first page,
// parameters left out keep their current values; on any other page they fall back to the defaults
// of a new section.
EngineResult<json::Value> section(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.section";
  const std::optional<std::uint64_t> number = id_param(params, "page");
  if (!number) return std::unexpected(bad(kName, "missing page"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (*number == 0 || *number > qv::page_count(*d->document)) {
    return std::unexpected(bad(kName, "no page " + std::to_string(*number)));
  }
  // Page 5 becomes start 4; the zero check above keeps this subtraction from wrapping.
  const std::size_t at = static_cast<std::size_t>(*number - 1);
  const bool remove = bool_param(params, "remove").value_or(false);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto starts_here = [&](const Section& s) { return s.start == at; };
    // The first page's section is edited in place and never removed; any other is rebuilt.
    if (at != 0) {
      std::erase_if(doc.sections, starts_here);
      // Removal returns null rather than page names, and removing where no section starts is no
      // error. On the first page `remove` has no effect and the other parameters still apply.
      if (remove) return json::Value();
    }
    Section next;
    // Finds something only for the first page, since the erase above has already dropped any other
    // match.
    if (const auto base = std::find_if(doc.sections.begin(), doc.sections.end(), starts_here);
        base != doc.sections.end()) {
      next = *base;
    }
    next.start = at;
    if (const json::Value* v = params.find("startNumber")) {
      // The low 32 bits of a larger number; numbering starts at 1 at the least.
      if (const std::optional<std::uint64_t> n = v->as_u64()) {
        // 4294967301 becomes 5, and 4294967296 becomes 0, which is then raised to 1.
        const auto low = static_cast<std::uint32_t>(*n);
        next.start_number = low == 0 ? 1 : low;
      } else {
        // A value that is present but no unsigned integer, such as null, clears the number; a
        // missing key leaves it alone.
        next.start_number.reset();
      }
    }
    if (const json::Value* v = params.find("style")) {
      json::Result<attrs::NumberStyle> style = json::read<attrs::NumberStyle>(*v);
      if (!style) return std::unexpected(bad(kName, style.error().message));
      next.style = *style;
    }
    if (std::optional<std::string> prefix = str_param(params, "prefix")) next.prefix = std::move(*prefix);
    if (const std::optional<bool> include = bool_param(params, "includePrefix")) next.include_prefix = *include;
    if (std::optional<std::string> marker = str_param(params, "marker")) next.marker = std::move(*marker);
    // The first page's old section is still listed here and must go, or two would share one start.
    std::erase_if(doc.sections, starts_here);
    doc.sections.push_back(std::move(next));
    std::stable_sort(doc.sections.begin(), doc.sections.end(),
                     [](const Section& a, const Section& b) { return a.start < b.start; });
    json::Array names;
    const std::size_t count = qv::page_count(doc);
    names.reserve(count);
    // Read after the list is updated, so the names reflect the new section.
    for (std::size_t i = 0; i < count; ++i) names.push_back(json::Value(doc.page_name(i)));
    json::Object r;
    r.insert_or_assign("names", json::Value(std::move(names)));
    return json::Value(std::move(r));
  });
}

}  // namespace qv::cmd::layout
