#include "melo/roll_png.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/module_listing.h"
#include "modules/roll_marks.h"
#include "platform/output_file.h"

namespace melo {

namespace {

// About a mebibyte of pixels a band.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

// The roll's text bytes as UTF-8: from 0x80 up taken as Latin-1, controls as '?', as the SVG takes them.
std::string latin1_utf8(const std::string& bytes) {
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
    BandCanvas(cairo_t* cr, cairo_font_face_t* regular, cairo_font_face_t* bold)
        : cr_(cr), regular_(regular), bold_(bold) {}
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
        cairo_rectangle(cr_, hundredths(b.x), hundredths(b.y), hundredths(b.width), hundredths(b.height));
        cairo_stroke(cr_);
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
        c = {hundredths(c.x), hundredths(c.y)}, r = hundredths(r);
        if (!inside(c.y - r, c.y + r)) return;
        colour(fm::voice_rgb(n.voice), fm::velocity_opacity(n.velocity));
        cairo_move_to(cr_, c.x, c.y - r);
        cairo_rel_line_to(cr_, r, r);
        cairo_rel_line_to(cr_, -r, r);
        cairo_rel_line_to(cr_, -r, -r);
        cairo_close_path(cr_);
        cairo_fill(cr_);
    }
    void marker(double x, double flag_top, double bottom, fm::RollPoint label, int value) override {
        namespace ink = fm::roll_ink;
        x = hundredths(x);
        line(x, flag_top, x, bottom, ink::kMarker);
        if (inside(flag_top, flag_top + ink::kFlagHeight)) {
            colour(ink::kMarker);
            cairo_move_to(cr_, x, flag_top);
            cairo_rel_line_to(cr_, ink::kFlagWidth, 0);
            cairo_rel_line_to(cr_, -ink::kFlagNotch, ink::kFlagHeight / 2);
            cairo_rel_line_to(cr_, ink::kFlagNotch, ink::kFlagHeight / 2);
            cairo_rel_line_to(cr_, -ink::kFlagWidth, 0);
            cairo_close_path(cr_);
            cairo_fill(cr_);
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
    void colour(uint32_t rgb, double opacity = 1) {
        cairo_set_source_rgba(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                              (rgb & 0xFF) / 255.0, opacity);
    }
    void fill(const fm::RollBox& b, uint32_t rgb, double opacity = 1) {
        if (!inside(b.y, b.y + b.height)) return;
        colour(rgb, opacity);
        cairo_rectangle(cr_, hundredths(b.x), hundredths(b.y), hundredths(b.width), hundredths(b.height));
        cairo_fill(cr_);
    }
    void line(double x1, double y1, double x2, double y2, uint32_t rgb) {
        if (!inside(std::min(y1, y2), std::max(y1, y2))) return;
        colour(rgb);
        cairo_move_to(cr_, hundredths(x1), hundredths(y1));
        cairo_line_to(cr_, hundredths(x2), hundredths(y2));
        cairo_stroke(cr_);
    }
    // Text with its baseline at `at.y`, `anchor` of its width left of `at.x`
    // (0 starts there, 0.5 centres, 1 ends there).
    void write(fm::RollPoint at, double size, uint32_t rgb, const std::string& bytes, double anchor,
               bool bold = false) {
        if (!inside(at.y - size, at.y + size / 2)) return;
        const std::string text = latin1_utf8(bytes);
        cairo_set_font_face(cr_, bold ? bold_ : regular_);
        cairo_set_font_size(cr_, size);
        double x = hundredths(at.x);
        if (anchor != 0) {
            cairo_text_extents_t e;
            cairo_text_extents(cr_, text.c_str(), &e);
            x -= anchor * e.x_advance;
        }
        colour(rgb);
        cairo_move_to(cr_, x, hundredths(at.y));
        cairo_show_text(cr_, text.c_str());
    }

    cairo_t* cr_;
    cairo_font_face_t* regular_;
    cairo_font_face_t* bold_;
    double top_ = 0, bottom_ = 0;
};

// libpng's side: bytes to the output file; its errors jump back to the call
// that met them, through libpng's own frames only.
struct PngSink {
    melodine::OutputFile* file = nullptr;
    std::string file_error;  // names the file
    std::string png_error;
};

void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->file_error.empty()) sink->file->write(data, size, sink->file_error);
}
void flush_bytes(png_structp) {}
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->png_error = message;
    png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}

bool png_start(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}
bool png_row(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}
bool png_finish(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

struct Cairo {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;
    ~Cairo() {
        if (cr != nullptr) cairo_destroy(cr);
        if (surface != nullptr) cairo_surface_destroy(surface);
        if (regular != nullptr) cairo_font_face_destroy(regular);
        if (bold != nullptr) cairo_font_face_destroy(bold);
        // The fonts cairo and fontconfig keep for the next picture go too: there is none.
        cairo_debug_reset_static_data();
        FcFini();
    }
};

// The text as the SVG renderer sets it: outlines unhinted, at their own advances.
void set_text_options(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Draws the picture band by band and hands each row to libpng.
bool draw_bands(const fm::RollPicture& p, const fm::RollLayout& l, png_structp png, Cairo& c,
                std::string& error, const PngSink& sink) {
    const auto width = static_cast<int>(l.width), height = static_cast<int>(l.height);
    const int rows =
        std::clamp(static_cast<int>(kBandBytes / (4 * static_cast<std::size_t>(width))), 1, height);
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, rows);
    c.cr = cairo_create(c.surface);
    c.regular = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    c.bold = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    if (cairo_status(c.cr) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_status(c.cr));
        return false;
    }
    set_text_options(c.cr);
    cairo_set_line_width(c.cr, 1);
    BandCanvas canvas(c.cr, c.regular, c.bold);
    std::vector<png_byte> row(3 * static_cast<std::size_t>(width));
    for (int top = 0; top < height; top += rows) {
        cairo_identity_matrix(c.cr);
        cairo_set_source_rgb(c.cr, 1, 1, 1);
        cairo_paint(c.cr);
        cairo_translate(c.cr, 0, -top);
        canvas.band(top, rows);
        fm::draw_roll(p, l, canvas);
        cairo_surface_flush(c.surface);
        if (cairo_status(c.cr) != CAIRO_STATUS_SUCCESS) {
            error = cairo_status_to_string(cairo_status(c.cr));
            return false;
        }
        const unsigned char* pixels = cairo_image_surface_get_data(c.surface);
        const int stride = cairo_image_surface_get_stride(c.surface);
        for (int y = 0; y < rows && top + y < height; ++y) {
            const auto* from =
                reinterpret_cast<const uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                row[3 * x] = static_cast<png_byte>(from[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(from[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(from[x]);
            }
            if (!png_row(png, row.data()) || !sink.file_error.empty()) return false;
        }
    }
    return true;
}

}  // namespace

bool write_roll_png(const fm::RollPicture& picture, const std::string& path, std::string& error) {
    const fm::RollLayout l = fm::picture_layout(picture);
    melodine::OutputFile file;
    if (!file.open(path, error)) return false;
    PngSink sink;
    sink.file = &file;
    PngWriter w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_failed, png_warned);
    if (w.png != nullptr) w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) {
        error = path + ": cannot write: out of memory";
        return false;
    }
    png_set_write_fn(w.png, &sink, write_bytes, flush_bytes);
    Cairo cairo;
    std::string drawing;
    const bool drawn =
        png_start(w.png, w.info, static_cast<png_uint_32>(l.width), static_cast<png_uint_32>(l.height)) &&
        draw_bands(picture, l, w.png, cairo, drawing, sink) && png_finish(w.png, w.info);
    if (!sink.file_error.empty()) {
        error = sink.file_error;
        return false;
    }
    if (!drawn) {
        error = path + ": cannot draw the picture: " + (drawing.empty() ? sink.png_error : drawing);
        return false;
    }
    return file.commit(error);
}

}  // namespace melo
