/*
 * Holds each render setting in a thread_local behind a getter and a setter, so a value set on one
 * thread is not seen on another.
 */
#include "render/thread_state.hpp"

namespace qv::thread_state {
namespace {

thread_local bool t_rich_black = false;
thread_local std::optional<std::uint8_t> t_plate;
thread_local std::vector<std::string> t_hidden_layers;

}  // namespace

bool rich_black() { return t_rich_black; }
void set_rich_black(bool on) { t_rich_black = on; }

std::optional<std::uint8_t> plate() { return t_plate; }
void set_plate(std::optional<std::uint8_t> plate) { t_plate = plate; }

// Refers to the calling thread's own list, which its next set_hidden_layers replaces.
const std::vector<std::string>& hidden_layers() { return t_hidden_layers; }
void set_hidden_layers(std::vector<std::string> layers) { t_hidden_layers = std::move(layers); }

}  // namespace qv::thread_state
