// Instrument files for a compile in memory, found as the command line
// finds them: the compiler forms the path (the instrument directory from
// .TMBPATH, SOUND or the current directory, then the name), and a relative
// path is taken from the document's folder first, then from the server's
// working folder. Names match whatever their letter case on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"

namespace melo::lsp {

struct InstrumentPlaces {
    std::string document_folder;  // absolute
    std::string working_folder;   // absolute
};

melodine::InstrumentSource instrument_source(InstrumentPlaces places);

// The file on disk that answers the path the compiler formed; none when
// there is no such regular file.
std::optional<std::string> instrument_file(const InstrumentPlaces& places, const std::string& formed);

// An instrument file a compile read: the path the compiler formed, its bytes.
struct ReadInstrument {
    std::string formed;
    std::vector<uint8_t> bytes;
};
// The file that `[INS=value]` names among those read, matched by name as the
// compiler matches it (the name without directory and extension, any case).
const ReadInstrument* instrument_named(const std::vector<ReadInstrument>& read, std::string_view value);

// The instrument names (file names without ".TMB", upper case, sorted) in
// the directory that `[INS=NAME]` would look in: `tmbpath` when the score
// sets one, else $SOUND/TMB, else the document's folder.
std::vector<std::string> instrument_names(const InstrumentPlaces& places,
                                          const std::optional<std::string>& tmbpath,
                                          const std::optional<std::string>& sound);

}  // namespace melo::lsp
