#pragma once
// The one door to Dear ImGui outside this module: libs/ui, its tests and the interface benchmarks
// include this header rather than the toolkit's own, for the public API and for the internal one
// (imgui_internal.h: item rectangles, ids, the current window) that the interface's widgets and panels
// are built on. It sits in detail/ because it is no part of the toolkit's own interface: none of the
// kit's public headers includes it or Dear ImGui, so a module that uses only those never depends on
// Dear ImGui. The test includes.imgui (scripts/check-includes) fails on a Dear ImGui include anywhere
// but in this module's sources, detail/ and tests, libs/dock/detail and libs/dock's tests.
#include <imgui.h>
#include <imgui_internal.h>
