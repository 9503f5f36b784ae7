#include "engine/prefs.hpp"

namespace qv {

std::vector<AutocorrectPair> default_autocorrect() {
  return {
      {"teh", "the"},         {"adn", "and"},         {"taht", "that"},         {"recieve", "receive"},
      {"seperate", "separate"}, {"occured", "occurred"}, {"untill", "until"},      {"wich", "which"},
      {"becuase", "because"},   {"definately", "definitely"}, {"thier", "their"}, {"alot", "a lot"},
  };
}

}  // namespace qv
