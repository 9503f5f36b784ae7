// The native file's records of references, data merge, links and structure: text anchors,
// cross-references and their formats, index options and entries, tables of contents, text variables,
// the data-merge setup with its sources, placeholders and options, hyperlinks, bookmarks, articles,
// conditions and the XML settings. Any JSON text is read as each; what reads writes a text that
// reads back to an equal record.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"
#include "format/data_merge.hpp"
#include "format/references.hpp"
#include "format/structure.hpp"
#include "format/text_variables.hpp"

namespace {

template <typename... T>
void format_refs_each(const qv::json::Value& v) {
  (qv::fuzz::json_round_trip<T>(v, qv::json::Setting::direct), ...);
}

}  // namespace

QV_FUZZ_TARGET(format_refs) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto v = qv::json::parse(text);
  if (!v) return;
  format_refs_each<qv::TextAnchor, qv::CrossRef, std::vector<qv::XrefFormat>, qv::IndexSpec, qv::IndexRef,
                   qv::IndexRange, qv::Toc, qv::TocEntry, qv::TextVariable, std::vector<qv::TextVariable>>(*v);
  format_refs_each<qv::DataMerge, qv::DataSource, qv::Placeholder, qv::MergeOptions, qv::Hyperlink,
                   std::vector<qv::Hyperlink>, qv::Bookmark, std::vector<qv::Bookmark>, qv::Article, qv::Condition,
                   qv::XmlSettings>(*v);
}
