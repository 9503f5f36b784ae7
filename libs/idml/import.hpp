#pragma once
// The one entry of IDML import: package bytes and a link resolver to a new document and the
// warnings to show, or the error that stopped it (shown through IdmlError::display).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "idml/package.hpp"

namespace qv::idml::import {

struct Imported {
  Document document;
  // One per listed part the package lacks, in designmap order, then what the import left out or
  // replaced to keep the document sound.
  std::vector<std::string> warnings;
};

std::expected<Imported, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes, LinkResolver& resolve);

}  // namespace qv::idml::import
