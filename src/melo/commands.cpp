/*
 * Holds the table that ties each subcommand's name and help line to the function that runs it; a
 * new command needs a row here and a header that declares its function.
 */
#include "melo/command.h"
#include "melo/import_command.h"
#include "melo/instrument/instrument_command.h"

#include "melo/bank_command.h"
#include "melo/commands_list.h"
#include "melo/fmt/fmt_command.h"
#include "melo/lsp/lsp_command.h"

namespace melo {

std::span<const Command> commands() {
    // The table is static because the returned span only points at it: a local array would be gone
    // once the function returned. The span takes its length from the array, so adding a row needs
    // no count changed.
    static const Command table[] = {
        {"check", "print the diagnostics and hints of scores", run_check},
        {"build", "write the module, as melodine does", run_build},
        {"play", "play a score, from a bar, following its edits", run_play},
        {"render", "render a score to a WAV or FLAC file", run_render},
        {"midi", "write a Standard MIDI File of the score", run_midi},
        {"fmt", "line the voices up bar by bar, the music unchanged", run_fmt},
        {"roll", "draw the piano roll with the score's bars (SVG or PNG)", run_roll},
        {"musicxml", "write the score as MusicXML for notation programs (.musicxml, .mxl)", run_musicxml},
        {"abc", "write the score as ABC notation", run_abc},
        {"import", "turn a MIDI file into a score", run_import},
        {"bank", "import an instrument bank as instrument files", run_bank},
        {"instrument", "instrument files as text (show, make, set) and heard (audition)", run_instrument},
        {"lsp", "the language server for editors (LSP over standard input and output)", run_lsp},
    };
    return table;
}

}  // namespace melo
