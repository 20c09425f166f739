// The compiler's fast paths (a note whose group ends close by, a voice
// line that needs no tidying, a run of blanks, an event with a one-byte
// delta far from the end of the buffer, a pick without a search) can be
// switched off together: a second build takes only the general paths, and
// a test compares the two on the same scores.
#pragma once

namespace melodine {

#if defined(MELODINE_GENERAL_PATHS_ONLY)
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

}  // namespace melodine
