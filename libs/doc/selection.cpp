/*
 * Turns a selection into JSON, each writer opening and closing one object on the Writer it is
 * handed. The writer for Selection is the outermost and passes its text and cell block on to the
 * nested ones, so control returns to it with the Writer back inside its own object. Key and value
 * calls must stay paired in this order.
 */
#include "doc/selection.hpp"

namespace qv::json {

void Codec<CellAddr>::write(Writer& w, const CellAddr& c) {
  w.begin_object();
  w.key("table");
  w.integer(c.table);
  w.key("row");
  w.integer(c.row);
  w.key("col");
  w.integer(c.col);
  if (c.note) {
    w.key("note");
    w.integer(*c.note);
  }
  w.end_object();
}

void Codec<CellRange>::write(Writer& w, const CellRange& r) {
  w.begin_object();
  w.key("r0");
  w.integer(r.r0);
  w.key("c0");
  w.integer(r.c0);
  w.key("r1");
  w.integer(r.r1);
  w.key("c1");
  w.integer(r.c1);
  w.end_object();
}

void Codec<TextSel>::write(Writer& w, const TextSel& t) {
  w.begin_object();
  w.key("story");
  w.integer(t.story.value);
  w.key("anchor");
  w.integer(t.anchor);
  w.key("focus");
  w.integer(t.focus);
  if (t.frame) {
    w.key("frame");
    w.integer(t.frame->value);
  }
  if (t.cell) {
    w.key("cell");
    // The qualified name is needed: inside this member a plain `write` would find only the Codec's
    // own function, which takes a TextSel.
    json::write(w, *t.cell);
  }
  w.end_object();
}

void Codec<TableSel>::write(Writer& w, const TableSel& t) {
  w.begin_object();
  w.key("story");
  w.integer(t.story.value);
  w.key("table");
  w.integer(t.table);
  w.key("range");
  json::write(w, t.range);
  w.end_object();
}

void Codec<Selection>::write(Writer& w, const Selection& s) {
  w.begin_object();
  w.key("items");
  w.begin_array();
  for (const ItemId id : s.items) w.integer(id.value);
  w.end_array();
  w.key("content");
  w.boolean(s.content);
  if (!s.anchors.empty()) {
    w.key("anchors");
    w.begin_array();
    for (const SelectedAnchor& a : s.anchors) {
      w.begin_array();
      w.integer(a.item.value);
      w.integer(a.subpath);
      w.integer(a.anchor);
      w.end_array();
    }
    w.end_array();
  }
  if (s.text) {
    w.key("text");
    json::write(w, *s.text);
  }
  if (s.cells) {
    w.key("cells");
    json::write(w, *s.cells);
  }
  if (s.key) {
    w.key("key");
    w.integer(s.key->value);
  }
  // Tests that a page is set, not its value, so page index 0 is written too.
  if (s.page) {
    w.key("page");
    w.integer(*s.page);
  }
  w.end_object();
}

}  // namespace qv::json
