// cairo's, fontconfig's and libpng's calls for the roll's PNG, loaded with
// their libraries the first time a PNG is drawn: every other command starts
// without them (cairo alone brings a dozen libraries, 2 MB and 2 ms).
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <string>

namespace melo {

// Each call as X(its name).
// clang-format off
#define MELO_CAIRO_CALLS(X)                \
    X(cairo_image_surface_create)          \
    X(cairo_image_surface_get_data)        \
    X(cairo_image_surface_get_stride)      \
    X(cairo_surface_flush)                 \
    X(cairo_surface_destroy)               \
    X(cairo_create)                        \
    X(cairo_destroy)                       \
    X(cairo_status)                        \
    X(cairo_status_to_string)              \
    X(cairo_toy_font_face_create)          \
    X(cairo_font_face_destroy)             \
    X(cairo_font_options_create)           \
    X(cairo_font_options_set_hint_style)   \
    X(cairo_font_options_set_hint_metrics) \
    X(cairo_font_options_set_antialias)    \
    X(cairo_font_options_destroy)          \
    X(cairo_set_font_options)              \
    X(cairo_set_font_face)                 \
    X(cairo_set_font_size)                 \
    X(cairo_text_extents)                  \
    X(cairo_show_text)                     \
    X(cairo_set_line_width)                \
    X(cairo_identity_matrix)               \
    X(cairo_translate)                     \
    X(cairo_set_source_rgba)               \
    X(cairo_paint)                         \
    X(cairo_rectangle)                     \
    X(cairo_move_to)                       \
    X(cairo_line_to)                       \
    X(cairo_rel_line_to)                   \
    X(cairo_close_path)                    \
    X(cairo_fill)                          \
    X(cairo_stroke)                        \
    X(cairo_debug_reset_static_data)
#define MELO_PNG_CALLS(X)       \
    X(png_create_write_struct)  \
    X(png_create_info_struct)   \
    X(png_destroy_write_struct) \
    X(png_set_write_fn)         \
    X(png_get_io_ptr)           \
    X(png_get_error_ptr)        \
    X(png_set_longjmp_fn)       \
    X(png_longjmp)              \
    X(png_set_IHDR)             \
    X(png_set_filter)           \
    X(png_write_info)           \
    X(png_write_row)            \
    X(png_write_end)
// clang-format on

struct RollLibraries {
// A member named as the call it points to (a name, which cannot be parenthesized).
#define MELO_DECLARE_CALL(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
    MELO_CAIRO_CALLS(MELO_DECLARE_CALL)
    MELO_PNG_CALLS(MELO_DECLARE_CALL)
    MELO_DECLARE_CALL(FcFini)
#undef MELO_DECLARE_CALL
};

// The calls, loaded once; null with `error` naming the library that could
// not be had.
const RollLibraries* roll_libraries(std::string& error);

}  // namespace melo
