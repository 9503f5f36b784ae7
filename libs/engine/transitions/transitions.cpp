// The page transition commands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/transitions/commands.hpp"
#include "format/enums.hpp"

namespace qv::cmd::transitions {
namespace {

constexpr std::string_view kSet = "page.transition";

// The spread positions `pages` (one-based page numbers in document order) lands on; page 0 and pages
// past the end are dropped, and so is a position equal to the one before it. None when the array
// holds no page number at all.
std::optional<std::vector<std::size_t>> spreads_of_pages(const Document& doc, const json::Value& pages) {
  const json::Array* list = pages.if_array();
  if (!list) return std::nullopt;
  // The first page number of each spread, and one past the last page.
  std::vector<std::uint64_t> starts;
  std::uint64_t next = 1;
  for (const Shared<Spread>& spread : doc.spreads) {
    starts.push_back(next);
    next += spread ? spread->pages.size() : 0;
  }
  bool any = false;
  std::vector<std::size_t> out;
  for (const json::Value& v : *list) {
    json::Object holder;
    holder.insert_or_assign("n", v);
    const std::optional<std::uint64_t> page = id_param(json::Value(std::move(holder)), "n");
    if (!page) continue;
    any = true;
    if (*page == 0 || *page >= next) continue;
    // The last spread starting at or before the page; spreads without pages share a start with the
    // next one, which holds the page.
    const auto after = std::upper_bound(starts.begin(), starts.end(), *page);
    const std::size_t position = static_cast<std::size_t>(after - starts.begin()) - 1;
    if (out.empty() || out.back() != position) out.push_back(position);
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace

EngineResult<json::Value> set(Session& session, const json::Value& params) {
  std::optional<PageTransition> value;
  const std::optional<std::string> kind = str_param(params, "kind");
  if (kind && *kind != "none") {
    const json::Result<TransitionKind> read = json::read<TransitionKind>(json::Value(*kind));
    if (!read) return std::unexpected(bad(kSet, "unknown kind `" + *kind + "`"));
    PageTransition t;
    t.kind = *read;
    // Any number, held to the range a viewer plays; a NaN counts as absent.
    const std::optional<double> duration = number_param(params, "duration");
    t.duration = duration && !std::isnan(*duration) ? std::clamp(*duration, 0.0, 60.0) : 1.0;
    t.horizontal = bool_param(params, "horizontal").value_or(false);
    value = t;
  }
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& current = *state->document;

  std::vector<std::size_t> positions;
  const std::optional<std::uint64_t> spread = id_param(params, "spread");
  const json::Value* pages = params.find("pages");
  std::optional<std::vector<std::size_t>> from_pages;
  if (bool_param(params, "all") == true) {
    for (std::size_t k = 0; k < current.spreads.size(); ++k) positions.push_back(k);
  } else if (spread) {
    positions.push_back(static_cast<std::size_t>(std::min<std::uint64_t>(*spread, SIZE_MAX)));
  } else if (pages && (from_pages = spreads_of_pages(current, *pages))) {
    positions = std::move(*from_pages);
  } else {
    return std::unexpected(bad(kSet, "give `pages` (1-based), `spread` or `all`"));
  }

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const std::size_t position : positions) {
      if (position >= doc.spreads.size()) return std::unexpected(bad(kSet, "no spread " + std::to_string(position)));
      if (!doc.spreads[position] || doc.spreads[position]->pages.empty()) continue;
      doc.spread_mut(SpreadRef::doc(position))->pages.front().transition = value;
    }
    json::Object out;
    out.insert_or_assign("spreads", json::Value(static_cast<std::uint64_t>(positions.size())));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  json::Array out;
  const Document& doc = *state->document;
  for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
    const Shared<Spread>& spread = doc.spreads[k];
    if (!spread || spread->pages.empty() || !spread->pages.front().transition) continue;
    const PageTransition& t = *spread->pages.front().transition;
    json::Object o;
    o.insert_or_assign("spread", json::Value(static_cast<std::uint64_t>(k)));
    o.insert_or_assign("kind", json::to_value(t.kind));
    o.insert_or_assign("duration", std::isfinite(t.duration) ? json::Value(t.duration) : json::Value());
    o.insert_or_assign("horizontal", json::Value(t.horizontal));
    out.emplace_back(std::move(o));
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::transitions
