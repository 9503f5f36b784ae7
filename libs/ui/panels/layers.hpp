#pragma once
// The Layers panel: the active document's layers, the backmost at the top, each row with its eye and
// lock, a disclosure triangle, its colour, its name, the pen on the active layer and a selection
// square; under an expanded layer, one row per top-level item of the current spread that lies on it,
// frontmost first, with its own eye, lock, label and square. A footer names the current page, counts
// the layers and offers Create New Layer and Delete Layer; a secondary click on a layer row opens the
// menu of layer commands. Everything it changes goes through named commands ("layer.set",
// "layer.activate", "layer.new", "layer.delete", "layer.merge", "layer.others", "layer.deleteUnused",
// "object.setFlags", "object.setLayer", "selection.set").
//
// Between frames it keeps, in the toolkit's temporary memory, one expansion flag per layer (unset: a
// layer is open while it is the active one), the layer whose menu is open, and a memo of the current
// spread's rows and of the layers holding selected items, made again only when the document, the
// current page or the selection changes: a frame costs the layers and the rows in view, not the
// document's items or the text of its stories. Interface thread only.
#include <string>
#include "ui/command_context.hpp"

namespace qv {
struct Document;
struct Item;
}  // namespace qv

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::layers {

// The label of an item's row: its name when it has one, else "<image>", "<group>", its shape kind
// ("<rectangle>", "<ellipse>", ...) or, for a text frame, an excerpt of its story's text in angle
// brackets: the whole words of the text with its markers, control characters and runs of white space
// each taken as one space, as many as fit in 24 characters (a longer first word cut to 24), and "…"
// when the text goes on. "<text frame>" when the story is missing or holds no word. Reads the story
// only as far as the excerpt needs.
std::string item_label(const Document& doc, const Item& item);

void show(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::layers
