/*
 * Converts a data-merge setup to and from JSON by way of six constant field tables, one for each
 * record; the codec members at the end only hand their arguments to the matching table.
 * DataMerge's table sits on top: its lists and options go through the codecs of DataSource,
 * Placeholder and MergeOptions, and a source goes on to those of DataField and Fingerprint. The
 * order of fields in a table is part of the format, since it sets the positions in the array form.
 */
#include "format/data_merge.hpp"

#include "format/enums.hpp"
#include "format/text_or_item.hpp"

namespace qv::json {

namespace {

constexpr auto data_field_record = record<DataField>("DataField", required_field<&DataField::name>("name"),
                                                     required_field<&DataField::kind>("kind"));

// {"size": 120} alone fails, so half a fingerprint cannot pass for one with a modification time of
// 0.
constexpr auto fingerprint_record = record<Fingerprint>("Fingerprint", required_field<&Fingerprint::size>("size"),
                                                        required_field<&Fingerprint::mtime>("mtime"));

// A source without paths, sheet, fingerprint or warnings still writes six keys. In the array form
// "sheet" is the sixth value, so a field added before it would shift what older arrays mean.
constexpr auto data_source_record = record<DataSource>(
    "DataSource", required_field<&DataSource::id>("id"), optional_field<&DataSource::path>("path"),
    optional_field<&DataSource::relative_path>("relativePath"), required_field<&DataSource::name>("name"),
    field<&DataSource::delimiter>("delimiter"), optional_field<&DataSource::sheet>("sheet"),
    required_field<&DataSource::fields>("fields"), required_field<&DataSource::rows>("rows"),
    optional_field<&DataSource::fingerprint>("fingerprint"), field<&DataSource::status>("status"),
    field<&DataSource::warnings>("warnings", &when_empty<&DataSource::warnings>));

// The anchor names its codec explicitly instead of going through the Codec of its type.
constexpr auto placeholder_record = record<Placeholder>(
    "Placeholder", required_field<&Placeholder::id>("id"), required_field<&Placeholder::source_id>("sourceId"),
    required_field<&Placeholder::field>("field"), required_field<&Placeholder::role>("role"),
    required_field<&Placeholder::anchor, PlaceholderAnchorCodec>("anchor"));

// Single options have no default test: changing `one` to 5 alone writes eleven keys, with "limit"
// left out while unset.
constexpr auto merge_options_record = record<MergeOptions>(
    "MergeOptions", field<&MergeOptions::records>("records"), field<&MergeOptions::one>("one"),
    field<&MergeOptions::range>("range"), field<&MergeOptions::per_page>("perPage"),
    field<&MergeOptions::arrange>("arrange"), field<&MergeOptions::insets>("insets"),
    field<&MergeOptions::column_spacing>("columnSpacing"), field<&MergeOptions::row_spacing>("rowSpacing"),
    field<&MergeOptions::fitting>("fitting"), field<&MergeOptions::center>("center"),
    field<&MergeOptions::link_images>("linkImages"), optional_field<&MergeOptions::limit>("limit"));

// True leaves "options" out. An absent key reads as new options, so this may hold only for options
// equal to those.
bool options_at_default(const DataMerge& m) { return m.options.is_default(); }

// Each key is tested by itself: one source with default options and no placeholders writes
// "sources" alone.
constexpr auto data_merge_record =
    record<DataMerge>("DataMerge", field<&DataMerge::sources>("sources", &when_empty<&DataMerge::sources>),
                      field<&DataMerge::placeholders>("placeholders", &when_empty<&DataMerge::placeholders>),
                      field<&DataMerge::options>("options", &options_at_default));

}  // namespace

Result<DataField> Codec<DataField>::read(const Value& v, Setting s) { return data_field_record.read(v, s); }
void Codec<DataField>::write(Writer& w, const DataField& f) { data_field_record.write(w, f); }

Result<Fingerprint> Codec<Fingerprint>::read(const Value& v, Setting s) { return fingerprint_record.read(v, s); }
void Codec<Fingerprint>::write(Writer& w, const Fingerprint& f) { fingerprint_record.write(w, f); }

Result<DataSource> Codec<DataSource>::read(const Value& v, Setting s) { return data_source_record.read(v, s); }
void Codec<DataSource>::write(Writer& w, const DataSource& source) { data_source_record.write(w, source); }

Result<Placeholder> Codec<Placeholder>::read(const Value& v, Setting s) { return placeholder_record.read(v, s); }
void Codec<Placeholder>::write(Writer& w, const Placeholder& p) { placeholder_record.write(w, p); }

Result<MergeOptions> Codec<MergeOptions>::read(const Value& v, Setting s) { return merge_options_record.read(v, s); }
void Codec<MergeOptions>::write(Writer& w, const MergeOptions& o) { merge_options_record.write(w, o); }

Result<DataMerge> Codec<DataMerge>::read(const Value& v, Setting s) { return data_merge_record.read(v, s); }
void Codec<DataMerge>::write(Writer& w, const DataMerge& m) { data_merge_record.write(w, m); }

}  // namespace qv::json
