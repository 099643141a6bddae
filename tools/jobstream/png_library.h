// libpng, opened when the first PNG is read or written (see
// platform/base/lazy_library.h), for the page preview and the command
// line's page images.
#pragma once

#include <png.h>

#include "platform/base/lazy_library.h"

namespace tz::jobstream {

#define TZ_PNG_CALLS(X)                                                                                        \
    X(png_sig_cmp) X(png_create_read_struct) X(png_create_write_struct) X(png_create_info_struct)              \
    X(png_destroy_read_struct) X(png_destroy_write_struct) X(png_set_longjmp_fn) X(png_longjmp) X(png_error)   \
    X(png_get_error_ptr) X(png_get_io_ptr) X(png_set_read_fn) X(png_set_write_fn) X(png_init_io)               \
    X(png_set_user_limits) X(png_read_info) X(png_get_image_width) X(png_get_image_height) X(png_set_expand)   \
    X(png_set_strip_16) X(png_set_gray_to_rgb) X(png_set_add_alpha) X(png_set_interlace_handling)              \
    X(png_read_update_info) X(png_read_row) X(png_set_IHDR) X(png_set_PLTE) X(png_write_info) X(png_write_row) \
    X(png_write_end)
TZ_LAZY_LIBRARY(PngCalls, TZ_PNG_CALLS);

// libpng's calls; null when it cannot be loaded.
inline const PngCalls* Png() { return tz::lazy::Calls<PngCalls>(TZ_PNG_LIBRARY); }

}  // namespace tz::jobstream

// The jump buffer of a libpng structure (libpng's png_jmpbuf through the table).
#define TZ_PNG_JMPBUF(calls, png) (*(calls)->png_set_longjmp_fn((png), longjmp, sizeof(jmp_buf)))
