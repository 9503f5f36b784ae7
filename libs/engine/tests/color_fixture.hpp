#pragma once
// The session of the colour command tests: the text fixture document (text_document.hpp) with the
// swatches of a new document, under a registry of the text and style modules; and a table runner
// that checks every row's result, that a refusal changes nothing and that the document check passes.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "text_document.hpp"
#include "text_fixture.hpp"

namespace qv::test {

inline std::span<const CommandSpec> colour_registry() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out = cmd::text::specs();
    for (CommandSpec& s : cmd::style::specs()) out.push_back(std::move(s));
    return out;
  }();
  return specs;
}

inline std::unique_ptr<Session> colour_session(std::span<const CommandSpec> registry = colour_registry()) {
  Document doc = text_document();
  doc.swatches = swatch::default_swatches();
  auto s = std::make_unique<Session>(registry);
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// The compact JSON of the result, or the error's message.
inline std::string colour_run(Session& s, std::string_view name, const json::Value& params) {
  const EngineResult<json::Value> r = s.execute(name, params);
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

inline const Swatch* colour_swatch(const Session& s, std::string_view name) {
  return s.active_doc()->document->swatch(name);
}

struct ColourRow {
  std::string_view name;
  std::string_view params;
  std::string_view expect;
};

// Runs the rows in order on the active document.
inline void colour_rows(Session& s, std::span<const ColourRow> rows) {
  DocState& d = *s.active_doc();
  for (const ColourRow& row : rows) {
    const DocPtr before = d.document;
    const std::string got = colour_run(s, row.name, js(row.params));
    EXPECT_EQ(got, row.expect) << row.name << " " << row.params;
    if (got.starts_with("invalid") || got.starts_with("no active")) {
      EXPECT_EQ(d.document, before) << row.params;
    }
    EXPECT_TRUE(d.document->check()) << row.name << " " << row.params;
  }
}

}  // namespace qv::test
