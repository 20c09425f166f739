/*
 * Draws a roll picture into a PNG in horizontal bands, so that the pixels of one band are held at
 * a time and not the whole image. write_roll_png() loads the libraries, opens the file and sets up
 * libpng. draw_bands() then has fm::draw_roll replay the marks for each band through a BandCanvas
 * and passes the rows to libpng, which gives its bytes to write_bytes(). Failures travel three
 * ways and are kept apart until the end: cairo's status, libpng's jumps, and the file's error text
 * in PngSink.
 */
#include "melo/roll_png.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "melo/roll_libraries.h"
#include "modules/module_listing.h"
#include "modules/roll_marks.h"
#include "platform/output_file.h"

namespace melo {

namespace {

// About a mebibyte of pixels a band.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// The roll's text bytes as UTF-8: from 0x80 up taken as Latin-1, controls as '?', as the SVG takes them.
std::string latin1_utf8(const std::string& bytes) {
    // cairo puts the context into an error state on text that is not valid UTF-8, which would fail
    // the whole picture. 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x80) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
    }
    return out;
}

// The SVG gives its places to a hundredth of a pixel; the PNG draws at the same.
double hundredths(double v) { return std::round(v * 100) / 100; }

// The marks drawn with cairo into one band of rows, from `top` for `rows`;
// marks wholly outside it are passed by.
class BandCanvas final : public fm::RollCanvas {
public:
    // The canvas borrows the calls, the context and both faces; the Drawing that owns them has to
    // outlive it.
    BandCanvas(const RollLibraries& k, cairo_t* cr, cairo_font_face_t* regular, cairo_font_face_t* bold)
        : k_(k), cr_(cr), regular_(regular), bold_(bold) {}
    // Must be called before each replay of the marks. The limits are in the picture's coordinates,
    // since the context is shifted to match.
    void band(double top, double rows) { top_ = top, bottom_ = top + rows; }

    void heading(fm::RollPoint at, const std::string& text, bool title) override {
        write(at, title ? fm::roll_ink::kTitleSize : fm::roll_ink::kComposerSize, fm::roll_ink::kText, text,
              0, title);
    }
    void black_key(const fm::RollBox& r) override { fill(r, fm::roll_ink::kBlackKey); }
    void octave(double left, double right, double y, fm::RollPoint label, int note) override {
        line(left, y, right, y, fm::roll_ink::kOctaveLine);
        write(label, fm::roll_ink::kKeyNameSize, fm::roll_ink::kText, fm::note_name(note), 1);
    }
    void drum_lane(int lane, const fm::RollBox& band, fm::RollPoint label) override {
        fill(band, fm::roll_ink::kLanes[lane % 2]);
        write(label, fm::roll_ink::kLaneNameSize, fm::roll_ink::kText, fm::drum_lane_name(lane), 1);
    }
    void frame(const fm::RollBox& b) override {
        colour(fm::roll_ink::kFrame);
        // Drawn for each band without a test, as cairo clips what falls outside the surface.
        k_.cairo_rectangle(cr_, hundredths(b.x), hundredths(b.y), hundredths(b.width), hundredths(b.height));
        k_.cairo_stroke(cr_);
    }
    void bar_line(int, double x, double top, double bottom) override {
        line(x, top, x, bottom, fm::roll_ink::kBarLine);
    }
    void end_line(double x, double top, double bottom) override {
        line(x, top, x, bottom, fm::roll_ink::kEndLine);
    }
    void bar_number(fm::RollPoint at, int number) override {
        write(at, fm::roll_ink::kBarNumberSize, fm::roll_ink::kBarNumber, std::to_string(number), 0);
    }
    void second(double x, double top, double bottom, fm::RollPoint label, double seconds) override {
        line(x, top, x, bottom, fm::roll_ink::kSecondTick);
        write(label, fm::roll_ink::kSecondSize, fm::roll_ink::kText,
              std::to_string(static_cast<long long>(seconds)) + "s", 0.5);
    }
    void note(const fm::RollBox& b, const fm::RollNote& n, const std::string&) override {
        fill(b, fm::voice_rgb(n.voice), fm::velocity_opacity(n.velocity));
    }
    void drum(fm::RollPoint c, double r, const fm::RollNote& n, const std::string&) override {
        // Rounded before the test and the path, because the corners after the first are relative
        // moves from these values.
        c = {hundredths(c.x), hundredths(c.y)}, r = hundredths(r);
        if (!inside(c.y - r, c.y + r)) return;
        colour(fm::voice_rgb(n.voice), fm::velocity_opacity(n.velocity));
        // A diamond, clockwise from the top: centre (10, 20) with r 4 gives (10, 16), (14, 20),
        // (10, 24) and (6, 20).
        k_.cairo_move_to(cr_, c.x, c.y - r);
        k_.cairo_rel_line_to(cr_, r, r);
        k_.cairo_rel_line_to(cr_, -r, r);
        k_.cairo_rel_line_to(cr_, -r, -r);
        k_.cairo_close_path(cr_);
        k_.cairo_fill(cr_);
    }
    void marker(double x, double flag_top, double bottom, fm::RollPoint label, int value) override {
        namespace ink = fm::roll_ink;
        // Rounded once here, so that the pole and the flag share the same x.
        x = hundredths(x);
        line(x, flag_top, x, bottom, ink::kMarker);
        // The flag has a test of its own, since the pole can cross bands that the flag does not
        // reach.
        if (inside(flag_top, flag_top + ink::kFlagHeight)) {
            colour(ink::kMarker);
            // The flag runs right along its top edge, in to the notch at half height, out again to
            // the lower corner and back to the pole.
            k_.cairo_move_to(cr_, x, flag_top);
            k_.cairo_rel_line_to(cr_, ink::kFlagWidth, 0);
            k_.cairo_rel_line_to(cr_, -ink::kFlagNotch, ink::kFlagHeight / 2);
            k_.cairo_rel_line_to(cr_, ink::kFlagNotch, ink::kFlagHeight / 2);
            k_.cairo_rel_line_to(cr_, -ink::kFlagWidth, 0);
            k_.cairo_close_path(cr_);
            k_.cairo_fill(cr_);
        }
        write(label, ink::kMarkerSize, ink::kMarkerText, std::to_string(value), 0);
    }
    void legend(const fm::RollBox& swatch, fm::RollPoint label, int voice, const std::string& name) override {
        fill(swatch, fm::voice_rgb(voice));
        write(label, fm::roll_ink::kLegendSize, fm::roll_ink::kText, name, 0);
    }

private:
    // A mark from y0 to y1 touches the band (a pixel's margin for the edges).
    bool inside(double y0, double y1) const { return y1 + 1 >= top_ && y0 - 1 <= bottom_; }
    // Splits 0xRRGGBB into cairo's range of 0 to 1: 0xFF8000 gives 1, 128 / 255 = 0.502 and 0.
    void colour(uint32_t rgb, double opacity = 1) {
        k_.cairo_set_source_rgba(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                 (rgb & 0xFF) / 255.0, opacity);
    }
    void fill(const fm::RollBox& b, uint32_t rgb, double opacity = 1) {
        if (!inside(b.y, b.y + b.height)) return;
        colour(rgb, opacity);
        k_.cairo_rectangle(cr_, hundredths(b.x), hundredths(b.y), hundredths(b.width), hundredths(b.height));
        k_.cairo_fill(cr_);
    }
    void line(double x1, double y1, double x2, double y2, uint32_t rgb) {
        // The ends may come in either order, while inside() needs the upper one first.
        if (!inside(std::min(y1, y2), std::max(y1, y2))) return;
        colour(rgb);
        k_.cairo_move_to(cr_, hundredths(x1), hundredths(y1));
        k_.cairo_line_to(cr_, hundredths(x2), hundredths(y2));
        k_.cairo_stroke(cr_);
    }
    // Text with its baseline at `at.y`, `anchor` of its width left of `at.x`
    // (0 starts there, 0.5 centres, 1 ends there).
    void write(fm::RollPoint at, double size, uint32_t rgb, const std::string& bytes, double anchor,
               bool bold = false) {
        // The text's height is estimated from its size, without measuring: a baseline at 100 and
        // size 12 cover 88 to 106. This must not be too tight, or a letter crossing two bands
        // would lose a part in one of them.
        if (!inside(at.y - size, at.y + size / 2)) return;
        const std::string text = latin1_utf8(bytes);
        k_.cairo_set_font_face(cr_, bold ? bold_ : regular_);
        k_.cairo_set_font_size(cr_, size);
        double x = hundredths(at.x);
        if (anchor != 0) {
            // Measured with the face and size set just above, so those calls have to come first.
            // An advance of 30 with anchor 0.5 moves the start 15 to the left.
            cairo_text_extents_t e;
            k_.cairo_text_extents(cr_, text.c_str(), &e);
            x -= anchor * e.x_advance;
        }
        colour(rgb);
        k_.cairo_move_to(cr_, x, hundredths(at.y));
        k_.cairo_show_text(cr_, text.c_str());
    }

    const RollLibraries& k_;
    cairo_t* cr_;
    cairo_font_face_t* regular_;
    cairo_font_face_t* bold_;
    double top_ = 0, bottom_ = 0;
};

// The calls, once write_roll_png has loaded them.
const RollLibraries& loaded() {
    // The libpng callbacks get no RollLibraries, so they fetch the cached one here. The result is
    // dereferenced untested, which holds because they run only after write_roll_png has had it
    // loaded.
    std::string unused;
    return *roll_libraries(unused);
}

// libpng's side: bytes to the output file; its errors jump back to the call
// that met them, through libpng's own frames only.
struct PngSink {
    // Points to write_roll_png's local file and must be set before libpng writes its first byte.
    melodine::OutputFile* file = nullptr;
    std::string file_error;  // names the file
    std::string png_error;
};

// After a first failure the remaining bytes are dropped and the first message is kept. libpng is
// not told, so the callers have to look at file_error themselves.
void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(loaded().png_get_io_ptr(png));
    if (sink->file_error.empty()) sink->file->write(data, size, sink->file_error);
}
// Given although it does nothing: with a null here libpng would use its default flush, which takes
// the io pointer for a FILE.
void flush_bytes(png_structp) {}
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    // Copied before the jump, since the message may lie in a libpng frame that the jump discards.
    static_cast<PngSink*>(loaded().png_get_error_ptr(png))->png_error = message;
    loaded().png_longjmp(png, 1);
    std::abort();  // png_longjmp does not return
}
// Keeps libpng from printing its warnings to stderr, as it does without a handler.
void png_warned(png_structp, png_const_charp) {}

// libpng's png_jmpbuf, through the loaded call.
#define MELO_PNG_JMPBUF(k, png) (*(k).png_set_longjmp_fn((png), std::longjmp, sizeof(std::jmp_buf)))

bool png_start(const RollLibraries& k, png_structp png, png_infop info, png_uint_32 width,
               png_uint_32 height) {
    // A jump target is valid only until the function that called setjmp returns, so each function
    // that makes libpng calls that can fail sets its own. Keep objects with destructors out of
    // these functions: a jump past them would be undefined.
    if (setjmp(MELO_PNG_JMPBUF(k, png))) return false;
    k.png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A row of the roll is mostly the row above it (the keys, the lanes, the
    // notes' height): filtered against it alone, the file is smaller than
    // with libpng's choice among all five, made in half the time.
    k.png_set_filter(png, 0, PNG_FILTER_UP);
    k.png_write_info(png, info);
    return true;
}
bool png_row(const RollLibraries& k, png_structp png, png_bytep row) {
    if (setjmp(MELO_PNG_JMPBUF(k, png))) return false;
    k.png_write_row(png, row);
    return true;
}
bool png_finish(const RollLibraries& k, png_structp png, png_infop info) {
    if (setjmp(MELO_PNG_JMPBUF(k, png))) return false;
    k.png_write_end(png, info);
    return true;
}

// Frees libpng's structs on every way out of write_roll_png; png_destroy_write_struct accepts null
// pointers, so a half-finished setup is covered too.
struct PngWriter {
    const RollLibraries& k;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { k.png_destroy_write_struct(&png, &info); }
};

// One band's surface and what draws on it.
struct Drawing {
    const RollLibraries& k;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
    // The order matters: cairo's static data may be reset only when no cairo object is left, and
    // FcFini follows once cairo has let go of its fontconfig data.
    ~Drawing() {
        if (cr != nullptr) k.cairo_destroy(cr);
        if (surface != nullptr) k.cairo_surface_destroy(surface);
        if (regular != nullptr) k.cairo_font_face_destroy(regular);
        if (bold != nullptr) k.cairo_font_face_destroy(bold);
        // The fonts cairo and fontconfig keep for the next picture go too: there is none.
        k.cairo_debug_reset_static_data();
        k.FcFini();
    }
    // False with `error` when cairo has failed.
    bool ok(std::string& error) const {
        // A cairo context keeps its first error and ignores later drawing, so one test after a
        // group of calls is enough. cairo_create returns a context in error and not null when it
        // fails.
        if (k.cairo_status(cr) == CAIRO_STATUS_SUCCESS) return true;
        error = k.cairo_status_to_string(k.cairo_status(cr));
        return false;
    }
};

// The text as the SVG renderer sets it: outlines unhinted, at their own advances.
void set_text_options(const RollLibraries& k, cairo_t* cr) {
    cairo_font_options_t* options = k.cairo_font_options_create();
    k.cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    k.cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    k.cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    k.cairo_set_font_options(cr, options);
    // The context has taken its own copy, so the options can go at once.
    k.cairo_font_options_destroy(options);
}

// Draws the picture band by band and hands each row to libpng.
bool draw_bands(const fm::RollPicture& p, const fm::RollLayout& l, png_structp png, Drawing& d,
                std::string& error, const PngSink& sink) {
    const RollLibraries& k = d.k;
    const auto width = static_cast<int>(l.width), height = static_cast<int>(l.height);
    // Four bytes a pixel: a width of 1000 gives 1048576 / 4000 = 262 rows. A very wide picture
    // still gets 1 row and a small one no more than its height; width and height must be at least
    // 1.
    const int rows =
        std::clamp(static_cast<int>(kBandBytes / (4 * static_cast<std::size_t>(width))), 1, height);
    d.surface = k.cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, rows);
    d.cr = k.cairo_create(d.surface);
    d.regular = k.cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    d.bold = k.cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    if (!d.ok(error)) return false;
    set_text_options(k, d.cr);
    k.cairo_set_line_width(d.cr, 1);
    BandCanvas canvas(k, d.cr, d.regular, d.bold);
    // Three bytes a pixel, the 8-bit RGB that png_start announces; the one buffer is reused for
    // each row.
    std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
    for (int top = 0; top < height; top += rows) {
        // Undoes the shift of the band before; without it the shifts would add up.
        k.cairo_identity_matrix(d.cr);
        k.cairo_set_source_rgba(d.cr, 1, 1, 1, 1);
        // White over the whole surface, which is both the background and the removal of the last
        // band's marks.
        k.cairo_paint(d.cr);
        // From here on marks are placed in the picture's coordinates: in the band from 262, a mark
        // at y 300 lands on row 38.
        k.cairo_translate(d.cr, 0, -top);
        canvas.band(top, rows);
        fm::draw_roll(p, l, canvas);
        // cairo may still hold drawing back, so it has to be flushed before the pixels are read
        // directly.
        k.cairo_surface_flush(d.surface);
        if (!d.ok(error)) return false;
        const unsigned char* pixels = k.cairo_image_surface_get_data(d.surface);
        const int stride = k.cairo_image_surface_get_stride(d.surface);
        // The last band can reach past the picture: with 262 rows a band and a height of 600, the
        // one from 524 gives just 76 rows.
        for (int y = 0; y < rows && top + y < height; ++y) {
            const auto* from =
                reinterpret_cast<const uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                // An RGB24 pixel is a 32-bit word in the machine's byte order with red in bits 16
                // to 23, so shifts work on either order; the casts keep the low 8 bits.
                row[3 * x] = static_cast<png_byte>(from[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(from[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(from[x]);
            }
            // Returns with `error` unset: the reason is already in the sink, as png_error or
            // file_error, and write_roll_png takes it from there.
            if (!png_row(k, png, row.data()) || !sink.file_error.empty()) return false;
        }
    }
    return true;
}

}  // namespace

// The locals are declared so that they go in the reverse of their use: the drawing, then libpng's
// structs, then the sink and the file these point to. Until commit() a return leaves nothing new
// under `path`.
bool write_roll_png(const fm::RollPicture& picture, const std::string& path, std::string& error) {
    std::string missing;
    const RollLibraries* libraries = roll_libraries(missing);
    if (libraries == nullptr) {
        error = path + ": cannot draw the picture: " + missing;
        return false;
    }
    const RollLibraries& k = *libraries;
    const fm::RollLayout l = fm::picture_layout(picture);
    melodine::OutputFile file;
    if (!file.open(path, error)) return false;
    PngSink sink;
    sink.file = &file;
    PngWriter w{k};
    // libpng compares this version text with the library loaded at run time and returns null when
    // they do not fit.
    w.png = k.png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_failed, png_warned);
    if (w.png != nullptr) w.info = k.png_create_info_struct(w.png);
    // Covers both failures, because `info` also stays null when the first struct could not be
    // made.
    if (w.info == nullptr) {
        error = path + ": cannot write: out of memory";
        return false;
    }
    // The same sink is given as io pointer and, above, as error pointer, so that bytes and
    // messages end up in one place.
    k.png_set_write_fn(w.png, &sink, write_bytes, flush_bytes);
    Drawing drawing{k};
    std::string failure;
    // Header, rows and end must follow in this order; the && stops at the first failure.
    const bool drawn =
        png_start(k, w.png, w.info, static_cast<png_uint_32>(l.width), static_cast<png_uint_32>(l.height)) &&
        draw_bands(picture, l, w.png, drawing, failure, sink) && png_finish(k, w.png, w.info);
    // Tested before `drawn`, since libpng does not learn of a failed write and png_finish can
    // return true although bytes are missing from the file.
    if (!sink.file_error.empty()) {
        error = sink.file_error;
        return false;
    }
    if (!drawn) {
        // `failure` is filled by cairo's errors alone; when it is empty the reason is libpng's
        // message.
        error = path + ": cannot draw the picture: " + (failure.empty() ? sink.png_error : failure);
        return false;
    }
    return file.commit(error);
}

}  // namespace melo
