// "file.exportHtml" and "file.exportText": the HTML page of the whole document, and one story as
// plain text, RTF or tagged text. Both give text, so without a path the output itself comes back.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "base/ascii.hpp"
#include "compose/cache.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "epub/export.hpp"
#include "epub/story_html.hpp"
#include "textimport/export.hpp"
#include "textimport/tagged.hpp"

namespace qv::cmd::exports {
namespace {

constexpr std::string_view kExportText = "file.exportText";

// Whether the last four bytes are ".rtf", ASCII letters in any case.
bool rtf_path(std::string_view path) {
  return path.size() >= 4 && ascii::equals_ignore_case(path.substr(path.size() - 4), ".rtf");
}

// What the text file could not hold, one warning a kind: text formats keep a story's own text, and RTF
// its footnotes and endnotes too. A variable whose text only composition knows, a hyperlink's
// destination and the text colours the format cannot hold (`colours`, counted by the writer) are named
// as the other exports name what they leave out, in the interface's translated forms.
std::vector<std::string> left_out(const Document& doc, StoryId id, const Story& story, TextFormat format,
                                  std::size_t colours) {
  const bool footnotes_written = format == TextFormat::rtf;
  const textimport::exports::Objects objects = textimport::exports::objects_in(doc, story);
  std::vector<std::string> warnings;
  const auto add = [&](std::size_t count, const char* what) {
    if (count > 0) warnings.push_back(std::to_string(count) + what);
  };
  if (!footnotes_written) {
    add(objects.footnotes, " footnote(s) left out of the exported text");
    add(objects.endnotes, " endnote(s) left out of the exported text");
  }
  add(objects.anchored, " anchored object(s) left out of the exported text");
  // Plain and tagged text write a table's rows as lines of tab-separated cells: its grid, merges,
  // borders and fills are gone, which a person would not guess from the text alone. RTF keeps the
  // story's tables as tables and writes only a table inside a cell so.
  add(format == TextFormat::rtf ? objects.cell_tables : objects.tables, " table(s) written as tab-separated text");
  if (objects.variables == 1) warnings.emplace_back("1 text variable was not written");
  else add(objects.variables, " text variables were not written");
  // A hyperlink on the story's text keeps its text; where it leads is in neither plain text nor RTF,
  // and tagged text holds web and e-mail addresses but no page.
  std::size_t links = 0;
  for (const Hyperlink& h : doc.hyperlinks) {
    const auto* text = std::get_if<TextOrItem::Text>(&h.source.value);
    const bool written = format == TextFormat::tagged && h.dest.kind() != HyperlinkDest::Kind::page &&
                         text && text->start < story.text.size();
    if (text && text->story == id && text->end > text->start && !written) ++links;
  }
  if (links == 1) warnings.emplace_back("1 hyperlink was not written");
  else add(links, " hyperlinks were not written");
  // Plain text holds no look at all, so a colour is no loss of its own there.
  if (colours == 1) warnings.emplace_back("1 text colour was not written");
  else add(colours, " text colours were not written");
  return warnings;
}

// The list labels and cross-reference texts of the story as print shows them: the labels counted as
// the EPUB export counts them, the references' pages from the composition cache's index, asked for
// only when a reference shows a page (building it composes every story holding anchors).
// A footnote's own are taken the same way, note by note (RTF writes the notes' text); a note's text
// holds no notes of its own to write.
textimport::exports::Shown shown_in(Session& session, const Document& doc, const Story& story) {
  textimport::exports::Shown out;
  out.labels = epub::list_labels(doc, story);
  if (!story.xrefs.empty()) {
    std::shared_ptr<const compose::xref::XrefIndex> index;
    if (compose::xref::shows_pages(doc, story)) index = session.cache->xref_index(doc);
    out.xrefs = compose::xref::xref_texts(doc, story, index.get());
  }
  return out;
}

textimport::exports::Shown shown_of(Session& session, const Document& doc, const Story& story) {
  textimport::exports::Shown out = shown_in(session, doc, story);
  out.notes.reserve(story.notes.size());
  for (const auto& note : story.notes) out.notes.push_back(note ? shown_in(session, doc, note->text) : textimport::exports::Shown{});
  out.endnotes.reserve(story.endnotes.size());
  for (const auto& note : story.endnotes)
    out.endnotes.push_back(note ? shown_in(session, doc, note->text) : textimport::exports::Shown{});
  return out;
}

}  // namespace

epub::HtmlOptions html_options(const json::Value& params) {
  return {str_param(params, "title"), str_param(params, "language")};
}

EngineResult<json::Value> export_html(Session& session, const json::Value& params) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  std::vector<std::string> warnings;
  epub::HtmlOptions options = html_options(params);
  // The pages cross-references show, as the document is laid out: the index the composition cache
  // keeps for the document's state (built here when nothing has asked for it since the last edit),
  // which composes the stories holding text anchors. It is asked for only when a reference shows a
  // page; a document without anchors has nothing to look up either.
  const Document& doc = *state->document;
  auto& pages = options.anchor_pages.emplace();
  const bool anchors = std::any_of(doc.stories.begin(), doc.stories.end(),
                                   [](const auto& entry) { return entry.second && !entry.second->anchors.empty(); });
  if (const auto index = anchors && epub::shows_anchor_pages(doc) ? session.cache->xref_index(doc) : nullptr)
    for (const auto& [anchor, target] : index->pages) pages.emplace(anchor, target.name);
  const std::string page = epub::export_html(*state->document, options, &warnings);
  if (const auto boxes = missing_glyph_warning(missing_glyphs(*state->document, *session.cache, false)))
    warnings.push_back(*boxes);
  return deliver_text(output_path(params), page, "HTML", false, with_warnings(std::move(warnings)));
}

EngineResult<TextFormat> text_format(const json::Value& params) {
  if (const std::optional<std::string> format = str_param(params, "format")) {
    if (*format == "txt" || *format == "text") return TextFormat::plain;
    if (*format == "rtf") return TextFormat::rtf;
    if (*format == "tagged") return TextFormat::tagged;
    return std::unexpected(bad(kExportText, "unknown format `" + *format + "` (txt, rtf, tagged)"));
  }
  // Tagged text is never guessed from a name: its extensions are also those of plain text files.
  if (const std::optional<std::string> path = output_path(params); path && rtf_path(*path)) return TextFormat::rtf;
  return TextFormat::plain;
}

EngineResult<json::Value> export_text(Session& session, const json::Value& params) {
  const std::optional<StoryId> id = text::story_of(session, params);
  if (!id) return std::unexpected(bad(kExportText, "edit text or select a text frame"));
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& doc = *state->document;
  const Story* story = doc.story(*id);
  if (!story) return std::unexpected(bad(kExportText, "no story " + std::to_string(id->value)));
  const EngineResult<TextFormat> format = text_format(params);
  if (!format) return std::unexpected(format.error());
  const textimport::exports::Shown shown = shown_of(session, doc, *story);
  std::size_t colours = 0;
  switch (*format) {
    case TextFormat::plain:
      // An empty story is an empty text file.
      return deliver_text(output_path(params), textimport::exports::plain_text(doc, *story, shown), "text", true,
                          with_warnings(left_out(doc, *id, *story, *format, 0)));
    case TextFormat::rtf: {
      const std::string text = textimport::exports::rtf(doc, *story, shown, &colours);
      return deliver_text(output_path(params), text, "RTF", false,
                          with_warnings(left_out(doc, *id, *story, *format, colours)));
    }
    case TextFormat::tagged: {
      const std::string text = textimport::tagged::tagged_text(doc, *story, shown, &colours);
      return deliver_text(output_path(params), text, "tagged text", false,
                          with_warnings(left_out(doc, *id, *story, *format, colours)));
    }
  }
  return std::unexpected(bad(kExportText, "unknown format"));
}

}  // namespace qv::cmd::exports
