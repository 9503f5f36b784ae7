#pragma once
// The one entry of IDML export: a whole document as an IDML package, the ZIP archive of XML parts that
// the IDML reader of this module (and other page-layout programs) open as a document.
//
// The package holds, in this order: "mimetype" (stored), "META-INF/container.xml", "designmap.xml",
// the Graphic, Fonts, Styles and Preferences resources, one part per parent spread, per spread and
// per story; every other entry deflated, all dated 1 January 1980. The document is only read;
// identifiers the export makes up are never stored back into it.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "doc/document.hpp"

namespace qv::idml {

// The package bytes. Building the parts cannot fail; the only failure is the archive refusing a part
// (a part of 4 GiB or more), reported with the archive's own text rather than as an empty package.
// `embed_images` chooses between placed images written into the package and images referred to by
// link.
std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(const Document& doc, bool embed_images);

// What the package leaves out of the document, named with its count for the person exporting:
// hyperlinks (other than cross-references), bookmarks, form fields, buttons, alternative texts,
// endnotes and editorial notes. One text a kind the document holds, in that order ("2 hyperlinks were
// not written", "1 button was not written"), none when it holds none of them.
std::vector<std::string> left_out(const Document& doc);

}  // namespace qv::idml
