#pragma once
// The SVG map the SVG benchmarks draw: 50,000 closed paths of 6 to 12 points each, filled and stroked
// in varied colours, seeded, written once per process to the temporary folder.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace bench {

inline const std::filesystem::path& svg_map_file() {
  static const std::filesystem::path path = [] {
    std::mt19937 rng(135);
    std::uniform_real_distribution<double> pos(0, 2000), step(-12, 12);
    std::uniform_int_distribution<int> points(6, 12), colour(0, 255);
    std::ostringstream out;
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='1500' viewBox='0 0 2000 1500'>";
    for (int i = 0; i < 50'000; ++i) {
      double x = pos(rng), y = pos(rng) * 0.75;
      out << "<path fill='rgb(" << colour(rng) << ',' << colour(rng) << ',' << colour(rng)
          << ")' stroke='#333' stroke-width='0.3' d='M" << x << ' ' << y;
      for (int k = points(rng); k > 0; --k) {
        x += step(rng);
        y += step(rng);
        out << 'L' << x << ' ' << y;
      }
      out << "Z'/>";
    }
    out << "</svg>";
    const std::filesystem::path p = std::filesystem::temp_directory_path() / "quorvel-bench-map.svg";
    std::ofstream(p) << out.str();
    return p;
  }();
  return path;
}

}  // namespace bench
