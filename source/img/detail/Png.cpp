/*
 * Copies libpng's error text, truncated to fit and empty when null, into the PngErrors behind the
 * error pointer, then long-jumps; warnings are dropped.
 */
#include "Png.h"

#include <cstdio>

namespace img {
namespace detail {

void pngError(png_structp png, png_const_charp message) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

}  // namespace detail
}  // namespace img
