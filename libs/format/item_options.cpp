/*
 * Pairs each JSON key of an item's five side records with the member it fills, and runs both
 * reading and writing through that one table. The order of a table's entries is part of the file
 * format, since the array form goes by position and missing required keys are looked for in that
 * order. The codec functions only forward to their table and keep no state.
 */
#include "format/item_options.hpp"

#include "format/enums.hpp"
#include "format/ids.hpp"

namespace qv::json {

namespace {

using E = ExportOptions;
constexpr auto export_options_record =
    record<E>("ExportOptions", field<&E::artifact>("artifact"), field<&E::rasterize>("rasterize"),
              field<&E::align>("align"), field<&E::page_break_before>("pageBreakBefore"));

using L = ObjectLiquid;
// With no skip test on these flags, a record that pins nothing still shows its six false values
// when written.
constexpr auto liquid_record =
    record<L>("ObjectLiquid", field<&L::resize_width>("resizeWidth"), field<&L::resize_height>("resizeHeight"),
              field<&L::pin_top>("pinTop"), field<&L::pin_bottom>("pinBottom"), field<&L::pin_left>("pinLeft"),
              field<&L::pin_right>("pinRight"));

using F = FormField;
// The function given with a field answers whether to leave the key out, so it must hold exactly
// for the value an absent key reads as. A false multiline is skipped and comes back false; were
// the member's default true, the skipped false would be lost.
constexpr auto form_field_record = record<F>(
    "FormField", required_field<&F::kind>("kind"), required_field<&F::name>("name"),
    field<&F::value>("value", &when_empty<&F::value>), field<&F::options>("options", &when_empty<&F::options>),
    field<&F::multiline>("multiline", [](const F& f) { return !f.multiline; }),
    field<&F::required>("required", [](const F& f) { return !f.required; }), field<&F::font_size>("fontSize"));

using M = MediaOptions;
constexpr auto media_record =
    record<M>("MediaOptions", field<&M::play_on_page_load>("playOnPageLoad"), field<&M::loop>("loop"),
              field<&M::controls>("controls"), optional_field<&M::poster>("poster"));

// The member ends in an underscore because template is a C++ keyword; the key in the file has
// none.
constexpr auto live_caption_record =
    record<LiveCaption>("LiveCaption", required_field<&LiveCaption::source>("source"),
                        required_field<&LiveCaption::template_>("template"));

}  // namespace

Result<ExportOptions> Codec<ExportOptions>::read(const Value& v, Setting s) { return export_options_record.read(v, s); }
void Codec<ExportOptions>::write(Writer& w, const ExportOptions& o) { export_options_record.write(w, o); }

Result<ObjectLiquid> Codec<ObjectLiquid>::read(const Value& v, Setting s) { return liquid_record.read(v, s); }
void Codec<ObjectLiquid>::write(Writer& w, const ObjectLiquid& l) { liquid_record.write(w, l); }

Result<FormField> Codec<FormField>::read(const Value& v, Setting s) { return form_field_record.read(v, s); }
void Codec<FormField>::write(Writer& w, const FormField& f) { form_field_record.write(w, f); }

Result<MediaOptions> Codec<MediaOptions>::read(const Value& v, Setting s) { return media_record.read(v, s); }
void Codec<MediaOptions>::write(Writer& w, const MediaOptions& m) { media_record.write(w, m); }

Result<LiveCaption> Codec<LiveCaption>::read(const Value& v, Setting s) { return live_caption_record.read(v, s); }
void Codec<LiveCaption>::write(Writer& w, const LiveCaption& c) { live_caption_record.write(w, c); }

}  // namespace qv::json
