#pragma once
// JSON forms of the document-wide records: the settings with their grids, type metrics and numbered
// lists, and the layers.
//
// Settings: every key may be left out and reads as the setting of a new document, except that a
// settings object without "glyphFallback" reads with fallback on (files from before the setting had
// it always on) while a new document's record holds it off. The writer leaves out "rightToLeftBinding"
// when false, "lists" when empty and "primaryStory" when unset, and writes every other key, nested
// records in full. "bleed" and "slug" are arrays of four numbers (top, bottom, inside, outside: "an
// array of length 4"), "pasteboard" two ("a tuple of size 2"), colours three integers from 0 to 255
// ("an array of length 3", "u8"); "chapterNumber" and "subdivisions" are "u32", "primaryStory" an id.
// The array forms take the values in declaration order, trailing ones left at their defaults. Wrong
// type: "struct DocSettings", "struct BaselineGrid", "struct DocumentGrid", "struct AdvancedType",
// "struct NumberedList" (whose "name" and "continueAcrossStories" default to "" and false).
//
// Layers: "id", "name" and "color" are required, the five flags default to a visible, unlocked,
// printable layer showing its guides and not suppressing wrap; all eight keys are always written.
// Wrong type: "struct Layer"; a short array: "invalid length 2, expected struct Layer with 8 elements".
#include "base/json_read.hpp"
#include "doc/doc_settings.hpp"

namespace qv::json {

template <>
struct Codec<BaselineGrid> {
  static Result<BaselineGrid> read(const Value& v, Setting s);
  static void write(Writer& w, const BaselineGrid& g);
};

template <>
struct Codec<DocumentGrid> {
  static Result<DocumentGrid> read(const Value& v, Setting s);
  static void write(Writer& w, const DocumentGrid& g);
};

template <>
struct Codec<AdvancedType> {
  static Result<AdvancedType> read(const Value& v, Setting s);
  static void write(Writer& w, const AdvancedType& t);
};

template <>
struct Codec<NumberedList> {
  static Result<NumberedList> read(const Value& v, Setting s);
  static void write(Writer& w, const NumberedList& l);
};

template <>
struct Codec<DocSettings> {
  static Result<DocSettings> read(const Value& v, Setting s);
  static void write(Writer& w, const DocSettings& d);
};

template <>
struct Codec<Layer> {
  static Result<Layer> read(const Value& v, Setting s);
  static void write(Writer& w, const Layer& l);
};

}  // namespace qv::json
