// What the tests read from `melo roll`'s SVG.
#pragma once

#include <map>
#include <regex>
#include <string>

namespace melo::testing {

// Bar number -> x of its line.
inline std::map<int, double> bar_lines(const std::string& svg) {
    std::map<int, double> bars;
    const std::regex line(R"re(<line class="bar" data-bar="(\d+)" x1="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it)
        bars[std::stoi((*it)[1])] = std::stod((*it)[2]);
    return bars;
}

}  // namespace melo::testing
