#pragma once
// Render state carried per thread into colour and graphic code, so that renders on different threads
// with different options never disturb each other. Each is a thread_local of the calling thread, set
// by a render as it starts and left as it was when the render ends:
// - RICH_BLACK (initially off): show 100 % black ink as pure black.
// - PLATE (initially none): the separation plate shown, 0 cyan, 1 magenta, 2 yellow, 3 black (larger
//   numbers act as 3).
// - HIDDEN_LAYERS (initially empty): the PDF layers to switch off while one item's graphic is drawn.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::thread_state {

bool rich_black();
void set_rich_black(bool on);

std::optional<std::uint8_t> plate();
void set_plate(std::optional<std::uint8_t> plate);

const std::vector<std::string>& hidden_layers();
void set_hidden_layers(std::vector<std::string> layers);

}  // namespace qv::thread_state
