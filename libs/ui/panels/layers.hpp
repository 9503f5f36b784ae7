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
//
// The Layers panel lists the document's layers, the frontmost at the bottom, each with its eye, lock,
// colour, name and selection square, the active one marked by the pen; an open layer (the active one until
// its triangle is clicked) lists the current spread's objects on it, frontmost first, by name or by kind
// (a text frame by the first words of its story), each with its own eye, lock and square.
//
// A click on a layer makes it active, on an object selects it (Shift or Command adds it), on a layer's
// square selects its objects there; a secondary click on a layer offers Delete Layer, Move Selection Here,
// Merge into Active Layer, Hide Others, Lock Others, Show All Layers, Unlock All Layers and Delete Unused
// Layers, and the footer names the current page, counts the layers and creates a layer or deletes the
// active one.
#include <string>
#include <string_view>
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
// only as far as the excerpt needs. The generic names are given in `language`.
std::string item_label(const Document& doc, const Item& item, std::string_view language);

void show(DesignApp& app, Context& ui);

}  // namespace qv::ui::panels::layers
