#pragma once
// The Properties panel's sections drawn inside properties::show, one file each.
#include "ui/context.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui {
class DesignApp;
}

namespace qv::ui::properties {

// What the panel shows with nothing selected: the page size, orientation, page count and facing
// pages, the margins of the page in view (linked or not, the "margins_linked" flag), the page list
// with insert and delete, the view switches and the Import File and Insert Page actions. The page
// count, names and places are read once per document version. Nothing without an active document.
void document_sections(DesignApp& app, Context& ui);

// Position and size at the reference point, rotation, scale and shear, the rotate and flip buttons.
void transform_section(DesignApp& app, Context& ui, const panels::SelInfo& info);

// The body of the Text Wrap section: the five wrap modes and Invert (greyed while the mode is none),
// on one row that wraps when the panel is narrow.
void wrap_section(DesignApp& app, Context& ui, const panels::SelInfo& info);

}  // namespace qv::ui::properties
