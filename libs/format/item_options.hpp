#pragma once
// JSON forms of a page item's export options, liquid-layout pins, form field, media options and live
// caption. The item writes "exportOptions" only when it is not the default record and each of the
// others only when the item has it (null and an absent key read as none); the button action is in
// button_action.hpp.
//
// - Export options: {"artifact", "rasterize", "align", "pageBreakBefore"}, all written; every key may
//   be left out (false, "", false). "align" is kept as read: only exact "left", "center" and "right"
//   align anything on export. Wrong type: "struct ExportOptions".
// - Liquid-layout pins: {"resizeWidth", "resizeHeight", "pinTop", "pinBottom", "pinLeft", "pinRight"},
//   all written, all false when absent. {} is a record that pins nothing, which is not the same as no
//   record (the item then scales with the page). Wrong type: "struct ObjectLiquid".
// - Form field: {"kind", "name", "value", "options", "multiline", "required", "fontSize"}: "kind"
//   (enums.hpp) and "name" required, in that order; "value" and "options" written when not empty,
//   "multiline" and "required" when true, "fontSize" (points, 0 for automatic) always. Wrong type:
//   "struct FormField"; a short array "invalid length 1, expected struct FormField with 7 elements".
// - Media options: {"playOnPageLoad", "loop", "controls", "poster"}: the flags always written and
//   false when absent, "poster" (an asset id) written when set. Wrong type: "struct MediaOptions".
// - Live caption: {"source", "template"}, both required, in that order: the captioned item's id and
//   the template text. Wrong type: "struct LiveCaption".
//
// Every record also reads from the array of its values in key order. Ids ("poster", "source") are not
// checked against the document: a caption whose source is gone or a poster whose asset is gone reads
// and writes as it is, and whoever follows them must expect nothing there.
#include "base/json_read.hpp"
#include "doc/items/item.hpp"

namespace qv::json {

template <>
struct Codec<ExportOptions> {
  static Result<ExportOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const ExportOptions& o);
};

template <>
struct Codec<ObjectLiquid> {
  static Result<ObjectLiquid> read(const Value& v, Setting s);
  static void write(Writer& w, const ObjectLiquid& l);
};

template <>
struct Codec<FormField> {
  static Result<FormField> read(const Value& v, Setting s);
  static void write(Writer& w, const FormField& f);
};

template <>
struct Codec<MediaOptions> {
  static Result<MediaOptions> read(const Value& v, Setting s);
  static void write(Writer& w, const MediaOptions& m);
};

template <>
struct Codec<LiveCaption> {
  static Result<LiveCaption> read(const Value& v, Setting s);
  static void write(Writer& w, const LiveCaption& c);
};

}  // namespace qv::json
