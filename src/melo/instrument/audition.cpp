/*
 * Wraps a phrase in a one-voice score and compiles it in memory, answering the compiler's request
 * for the instrument from the bytes given and not from disk. audition_score puts the phrase's
 * values into the text unchecked, so phrase_error has to pass first; compile_audition does not
 * call it.
 */
#include "melo/instrument/audition.h"

#include "compiler/compile.h"

namespace melo {

namespace {

// Has to agree with the INS name that audition_score writes. It is compared with the end of the
// requested path, so a folder in front does no harm.
constexpr const char* kFileName = "AUDITION.TMB";

}  // namespace

std::string phrase_error(const AuditionPhrase& phrase) {
    // A line break would put the rest of the notes outside the M1 line.
    if (phrase.notes.find_first_of("\r\n") != std::string::npos) return "--notes: one line of notes";
    if (phrase.notes.find_first_not_of(' ') == std::string::npos) return "--notes: no notes given";
    if (phrase.octave < 0 || phrase.octave > 7) return "--octave: 0 to 7 (3 holds middle C)";
    if (phrase.tempo < 45 || phrase.tempo > 240) return "--tempo: 45 to 240 beats a minute";
    if (phrase.velocity < 1 || phrase.velocity > 127) return "--velocity: 1 to 127";
    return {};
}

std::string audition_score(const AuditionPhrase& phrase) {
    // The octave switch reaches 6 (G); 7 is one '+' above it.
    const int letter = phrase.octave < 7 ? phrase.octave : 6;
    std::string score = ".TEMPO " + std::to_string(phrase.tempo) + "\n";
    // Octave 3 gives the letter D, and octave 7 gives G followed by a plus sign.
    score += "M1|[INS=AUDITION,VEL=" + std::to_string(phrase.velocity) + "," +
             std::string(1, static_cast<char>('A' + letter)) + "]";
    if (phrase.octave == 7) score += "+";
    // A bar line ends the last note at its length (the end of the voice
    // would end it where it starts); '%' spares that bar its length check.
    return score + phrase.notes + "%|\n";
}

AuditionModule compile_audition(const std::vector<uint8_t>& instrument, const AuditionPhrase& phrase) {
    const std::string score = audition_score(phrase);
    melodine::CompileInput input;
    input.score = score;
    input.name = "AUDITION.FTM";
    input.options.message_level = 0;
    input.options.collect_music = false;
    input.instruments = [&instrument](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        if (!path.ends_with(kFileName)) return std::nullopt;
        return instrument;
    };
    const melodine::CompileResult result = melodine::compile(input);
    AuditionModule out;
    for (const melodine::Diagnostic& d : result.diagnostics)
        out.messages.push_back(std::string(d.severity == melodine::Severity::error ? "error " : "warning ") +
                               std::to_string(d.number) + ": " + d.message);
    // The messages are kept either way, but one error leaves the module empty.
    if (result.module && !result.has_errors()) out.module = *result.module;
    return out;
}

}  // namespace melo
