#pragma once
// What the tests of the interactive-document commands share: a run of commands with the listing
// after them as one text, and the links poppler reads on a page of an exported PDF.
#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "creation_fixture.hpp"

namespace qv::test::interactive {

using Steps = std::vector<std::pair<const char*, const char*>>;

// Each step's result (or error) and then the listing, joined by " | ".
inline std::string outcome(Session& s, const Steps& steps, const char* listing) {
  std::string out;
  for (const auto& [command, params] : steps) out += creation::run(s, command, params) + " | ";
  return out + creation::run(s, listing);
}

// The file poppler reads from the bytes (null, with a test failure, when it reads none); the caller
// releases it with g_object_unref.
inline PopplerDocument* poppler_of(const std::vector<std::uint8_t>& pdf) {
  GBytes* data = g_bytes_new(pdf.data(), pdf.size());
  GError* error = nullptr;
  PopplerDocument* file = poppler_document_new_from_bytes(data, nullptr, &error);
  g_bytes_unref(data);
  EXPECT_NE(file, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return file;
}

// The page (from 1) a destination of `file` names, named destinations looked up.
inline int page_of(PopplerDocument* file, const PopplerDest* dest) {
  if (dest->type != POPPLER_DEST_NAMED) return dest->page_num;
  PopplerDest* found = poppler_document_find_dest(file, dest->named_dest);
  const int page = found ? found->page_num : -1;
  if (found) poppler_dest_free(found);
  return page;
}

// The links of page `index` (from 0), sorted: "uri " and the address, or "page " and the page (from
// 1) they go to.
inline std::vector<std::string> page_links(PopplerDocument* file, int index) {
  std::vector<std::string> links;
  PopplerPage* page = poppler_document_get_page(file, index);
  if (!page) return links;
  GList* mapping = poppler_page_get_link_mapping(page);
  for (GList* l = mapping; l; l = l->next) {
    const PopplerAction* action = static_cast<PopplerLinkMapping*>(l->data)->action;
    if (action->type == POPPLER_ACTION_URI) links.push_back(std::string("uri ") + action->uri.uri);
    if (action->type == POPPLER_ACTION_GOTO_DEST) {
      links.push_back("page " + std::to_string(page_of(file, action->goto_dest.dest)));
    }
  }
  poppler_page_free_link_mapping(mapping);
  g_object_unref(page);
  std::sort(links.begin(), links.end());
  return links;
}

}  // namespace qv::test::interactive
