/*
 * Finds the INS item under the cursor, brings its value to the form of a file name and looks that
 * up among the instrument files of the analysis. A match gives a location at the very start of the
 * file; otherwise the answer is null.
 */
#include "melo/lsp/features/definition.h"

#include <cctype>

#include "melo/lsp/file_uri.h"

namespace melo::lsp {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The file name of a formed path, after its last directory.
std::string_view file_name(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

Json definition(const Document& document, Position position) {
    const std::size_t offset = document.lines().offset_of(position);
    const SwitchGroup* group = document.outline_near(position.line).group_at(offset);
    const Analysis* analysis = document.analysis();
    if (group == nullptr || analysis == nullptr) return nullptr;
    for (const SwitchItem& item : group->items) {
        // Both ends count, so a cursor just after the item still finds it.
        if (item.name != "INS" || !item.has_value || offset < item.start || offset > item.end) continue;
        std::string name = upper(item.value);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        // The dot is looked for after the last directory only: PIANO becomes PIANO.TMB, while
        // A.B/PIANO also gets the extension.
        const std::string wanted = file_name(name).find('.') == std::string_view::npos ? name + ".TMB" : name;
        for (const auto& [formed, file] : analysis->instrument_files) {
            if (upper(file_name(formed)) != upper(file_name(wanted))) continue;
            const Json start = {{"line", 0}, {"character", 0}};
            return {{"uri", uri_from_path(file)}, {"range", {{"start", start}, {"end", start}}}};
        }
    }
    return nullptr;
}

}  // namespace melo::lsp
