#pragma once
// The Data Merge panel: the active document's first data source (its name, Select Data Source…,
// Update and Remove), one row per field of "data.fields" (its kind's glyph, name, number of uses and
// a button that places it), the record preview with its navigation row, and the merge options above
// Create Merged Document…. It keeps nothing between frames: the source, the options and the preview
// record are read from the document state every frame, and everything it changes goes out as a
// data-merge command through DesignApp::run, whose failures become the status message. Interface
// thread only.
//
// The Data Merge panel shows the document's data source (Select Data Source…, Update, Remove), one row per
// field with its kind's glyph, its number of uses and Insert field (a text placeholder at the caret) or
// Bind to frame (image and QR fields), the record preview with First, Previous, the record number, Next
// and Last, and the merge options, each change sent as one "data.options" step, above Create Merged
// Document…; a stored record number or limit outside its field's range is shown within it and sent only
// when the field is changed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::datamerge {

// One entry of a drop-down: the value stored in the document and its English label.
struct Choice {
  std::string_view value;
  std::string_view label;
};

// The panel's drop-down under the toolkit id `id`, as wide as the panel allows but at most 200: it
// shows the translated label of the entry whose value is `current`, or `current` itself when none is.
// The value picked in this frame when it differs from `current`.
std::optional<std::string> choice(Context& ui, std::string_view id, std::string_view current,
                                  std::span<const Choice> options, std::string_view language);

// What a field row shows of an element of "data.fields": "name" when it is a string (else empty),
// "kind" when it is a string (else "text"), "uses" when it is a non-negative integer (else 0).
struct FieldRow {
  std::string name;
  std::string kind = "text";
  std::uint64_t uses = 0;
  friend bool operator==(const FieldRow&, const FieldRow&) = default;
};
FieldRow field_row(const json::Value& element);

void show(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::datamerge
