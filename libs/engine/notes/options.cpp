// "footnote.options" and "endnote.options".
#include <string>
#include <utility>

#include "base/json_read.hpp"
#include "doc/document.hpp"
#include "engine/notes/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/notes.hpp"
#include "format/story.hpp"

namespace qv::cmd {
// Recursion goes on only while both sides are objects, so a patch of {rule: {weight: 2}} over
// {rule: {on: true, weight: 1}} leaves {rule: {on: true, weight: 2}}. Any other pairing replaces
// the target whole, so an array or null in the patch overwrites what was there.
void notes::merge(json::Value& target, const json::Value& patch) {
  json::Object* into = target.if_object();
  const json::Object* from = patch.if_object();
  if (!into || !from) {
    target = patch;
    return;
  }
  for (const json::Member& m : from->members()) {
    if (json::Value* now = into->find(m.key)) {
      merge(*now, m.value);
    } else {
      // A key the target lacks is added without complaint here; judging it is left to the typed
      // read that follows the merge.
      into->insert_or_assign(m.key, m.value);
    }
  }
}

EngineResult<json::Value> notes::options(Session& s, const json::Value& params) {
  constexpr std::string_view name = "footnote.options";
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const FootnoteOptions& current = d->document->footnote_options;
  // A call without members is a plain read and returns before any edit is opened.
  if (!has_members(params)) return json::to_value(current);
  json::Value merged = json::to_value(current);
  merge(merged, params);
  auto read = json::read<FootnoteOptions>(merged);
  if (!read) return std::unexpected(bad(name, read.error().text()));
  // Taken before the edit, whose lambda moves out of `*read`.
  json::Value result = json::to_value(*read);
  // Setting the options to what they already are opens no edit.
  if (*read == current) return result;
  auto edited = s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    doc.footnote_options = std::move(*read);
    return {};
  });
  if (!edited) return std::unexpected(std::move(edited.error()));
  return result;
}

EngineResult<json::Value> endnotes::options(Session& s, const json::Value& params) {
  constexpr std::string_view name = "endnote.options";
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const json::Value current = json::to_value(d->document->endnote_options);
  json::Value merged = current;
  if (const json::Object* given = params.if_object()) {
    // Relies on the options being written as a JSON object; the pointer is dereferenced unchecked.
    json::Object& into = *merged.if_object();
    for (const json::Member& m : given->members()) {
      json::Value* now = into.find(m.key);
      // The keys written from the current options are the accepted set, so a misspelt one is
      // refused before the document is touched.
      if (!now) return std::unexpected(bad(name, "unknown option " + m.key.str()));
      *now = m.value;  // whole: nothing is merged below the options' own keys
    }
  }
  auto read = json::read<EndnoteOptions>(merged);
  if (!read) return std::unexpected(bad(name, read.error().text()));
  if (merged == current) return merged;
  auto edited = s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    doc.endnote_options = std::move(*read);
    return {};
  });
  if (!edited) return std::unexpected(std::move(edited.error()));
  return merged;
}

}  // namespace qv::cmd
