#pragma once
// The one door to Dear ImGui outside this module: libs/ui, its tests and the interface benchmarks
// include this header rather than the toolkit's own, for the public API and for the internal one
// (imgui_internal.h: item rectangles, ids, the current window) that the interface's widgets and panels
// are built on. The test includes.imgui (scripts/check-includes) fails on a Dear ImGui include
// anywhere but in this module, libs/dock/detail and the tests of the two.
#include <imgui.h>
#include <imgui_internal.h>
