/*
 * Builds the zip with libzip: the entries are queued in the order they must have in the file, and
 * zip_close then writes them all at once.
 */
#include "melo/mxl_archive.h"

#include <zip.h>

#include "melo/export/musicxml.h"

namespace melo {

namespace {

constexpr const char* kScoreFile = "score.musicxml";
constexpr const char* kMediaType = "application/vnd.recordare.musicxml";

// Adds `text` under `name`; the archive keeps its own copy of the bytes.
bool add_entry(zip_t* archive, const char* name, const std::string& text, zip_int32_t method) {
    // The last 0 leaves the bytes with the caller: libzip reads them during zip_close, so `text`
    // must live and stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (source == nullptr) return false;
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // The archive owns a source only once zip_file_add has taken it; after a failure it is
        // still ours to free.
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) == 0;
}

}  // namespace

bool write_mxl(const std::string& path, const std::string& musicxml, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        error = "cannot write " + path + ": " + zip_error_strerror(&why);
        zip_error_fini(&why);
        return false;
    }
    // Named locals and not temporaries, because zip_close below still reads both strings.
    const std::string container = notation::mxl_container(kScoreFile);
    const std::string media_type = kMediaType;
    const bool added = add_entry(archive, "mimetype", media_type, ZIP_CM_STORE) &&
                       zip_dir_add(archive, "META-INF", ZIP_FL_ENC_UTF_8) >= 0 &&
                       add_entry(archive, "META-INF/container.xml", container, ZIP_CM_DEFLATE) &&
                       add_entry(archive, kScoreFile, musicxml, ZIP_CM_DEFLATE);
    // A failed zip_close leaves the archive allocated, so both kinds of failure end in
    // zip_discard, after zip_strerror has read the reason from it.
    if (!added || zip_close(archive) != 0) {
        error = "cannot write " + path + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace melo
