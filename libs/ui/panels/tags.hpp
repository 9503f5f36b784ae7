#pragma once
// The Tags panel: the active document's XML tags (a new tag by name; each tag's colour swatch, its
// name, which tags the selected text or else the selected frames, and Delete), Untag Selection, the
// tag-marker switch, the tagged elements in reading order (a click selects an element's object), the
// DTD (load, validate against it, delete) with the last validation's problems, and XML export and
// import. Everything it changes goes through named commands ("xml.newTag", "xml.tag", "xml.tagText",
// "xml.deleteTag", "selection.set", "xml.loadDtd", "xml.deleteDtd", "file.importXml" and the interface
// commands "view.tagMarkers" and "app.exportXml").
//
// "xml.tags" and "xml.structure" run again only when the document changed: every change replaces the
// document whole, so one answer serves all the frames of one version. Only the tag, element and
// problem rows in view are drawn, so a frame's work does not grow with the document. Between frames
// it keeps those answers, the new tag's name as typed ("new_tag_name") and the last validation's
// problems ("dtd_problems"), in the toolkit's temporary memory. Interface thread only.
//
// The Tags panel lists the document's XML tags, each with its colour swatch, a button that tags the
// selected text range (or else the selected frames) and Delete; New makes a tag of the name typed (without
// white space at its ends), Untag Selection takes the tag off the selection, Show Tag Markers switches the
// canvas's tag markers, and under Structure the tagged elements are listed in reading order, a click on
// one selecting its object; Load DTD… keeps a DTD with the document, Validate lists the structure's
// problems against it ("The structure is valid." when there are none) until another DTD is loaded or it is
// deleted, Delete DTD drops it, and Export XML… and Import XML… write and read the tagged content.
//
// The tag list and the structure are asked of the engine once per document version, and only the rows in
// view are drawn.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "kit/types.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::interactive {

// The swatch colour of a tag's "color": one byte per element, a non-negative integer giving its low
// eight bits and anything else 0; a colour only when there are exactly three (red, green, blue).
std::optional<Color32> tag_color(const json::Value& color);

// The caption of a structure element: two blanks, the tag in angle brackets, a blank and the first 40
// characters of its text.
std::string element_caption(std::string_view tag, std::string_view text);

void tags(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::interactive
