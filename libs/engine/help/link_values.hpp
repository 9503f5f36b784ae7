#pragma once
// The build's link settings (the QV_LINK_* cache values), defined in a file the build generates.
#include <string_view>

namespace qv::links::values {

extern const std::string_view kWebsite;   // the maker's website, ending in "/"
extern const std::string_view kGithub;    // the source repository
extern const std::string_view kDiscord;   // the support chat; empty: the issue tracker
extern const std::string_view kAppKey;    // this application's key on the website
extern const std::string_view kSlugs;     // "key=slug;key=slug"
extern const std::string_view kAppSuffix; // dropped from a key missing from the slug table

}  // namespace qv::links::values
