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
  std::vector<std::string> warnings;  // one per listed part the package lacks, in designmap order
};

std::expected<Imported, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes, LinkResolver& resolve);

}  // namespace qv::idml::import
