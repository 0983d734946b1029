/*
 * Wraps libpng to write 8-bit indexed or RGB PNG files and to read them back either as palette
 * indices or as RGB. The public functions set up a read context or row table and call write_png or
 * read_png, which open the file and hand it to the libpng helpers. Inside those helpers, libpng
 * errors reach on_png_error, which copies the message into an error_sink and longjmps back to the
 * helper's setjmp. The results are turned into a "path: message" string by fail. Every public
 * function returns false on failure and fills the error string only when a pointer is given.
 */
#include "tools/png/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// libpng reports errors by longjmp. Every function below that calls setjmp
// keeps only trivially destructible locals, and all C++ objects it touches
// (row pointer tables, the output image) live in its caller, so a longjmp
// never skips a destructor.

namespace {

// Passed to libpng as its error pointer so on_png_error can store the text; zero-initialised, so
// the message is empty until an error.
struct error_sink {
    char message[200];
};

// snprintf truncates longer messages to 199 characters, then control jumps to the setjmp in the
// read or write helper in progress.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<error_sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are discarded; only errors stop a read or write.
void on_png_warning(png_structp, png_const_charp) {}

// Always returns false so callers can write return fail(...); a null error pointer just drops the
// message.
bool fail(std::string* error, const std::string& path, const std::string& what) {
    if (error) *error = path + ": " + what;
    return false;
}

// Files are closed on every path out of the public functions.
struct file_closer {
    std::FILE* file;
    ~file_closer() {
        if (file) std::fclose(file);
    }
};

// Accepts 1 to 65536 pixels each way: 320x200 passes, 0x200 or 70000x1 fails.
bool dimensions_ok(int width, int height) { return width > 0 && height > 0 && width <= 1 << 16 && height <= 1 << 16; }

// Writes an 8-bit PNG of the given colour type; `rows` has one pointer per
// row. Returns an empty message on success.
bool write_with_libpng(std::FILE* file, int width, int height, int colour_type, const png_color* palette,
                       png_bytep* rows, error_sink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    // Nonzero only when on_png_error has jumped back here; sink already holds the message.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette, when given, always has all 256 entries; RGB writes pass null.
    if (palette) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // Reads height row pointers, each covering width times the channel count in bytes.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png(const std::string& path, int width, int height, int colour_type, const png_color* palette,
               const std::uint8_t* data, int bytes_per_pixel, std::string* error) {
    if (!dimensions_ok(width, height))
        return fail(error, path, "bad picture size " + std::to_string(width) + "x" + std::to_string(height));
    if (!data) return fail(error, path, "no pixel data");
    // The row table points into the caller's buffer; libpng's row pointer type is non-const, hence
    // the cast.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel);
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(data + y * stride);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(error, path, std::string("cannot create: ") + std::strerror(errno));
    error_sink sink{};
    bool ok = write_with_libpng(file, width, height, colour_type, palette, rows.data(), &sink);
    // Flushing and closing after libpng surfaces buffered write errors; errno is saved before
    // fclose can overwrite it.
    const bool flushed = std::fflush(file) == 0;
    const int saved_errno = errno;
    const bool closed = std::fclose(file) == 0;
    // A libpng error message is kept; the write error only replaces the message when libpng itself
    // succeeded.
    if (ok && !(flushed && closed)) {
        ok = false;
        std::snprintf(sink.message, sizeof sink.message, "cannot write: %s", std::strerror(saved_errno));
    }
    if (!ok) {
        // Deletes the partly written file so a failure leaves no truncated PNG.
        std::remove(path.c_str());
        return fail(error, path, sink.message);
    }
    return true;
}

// Used for the not_indexed message, which is only produced for types other than palette.
const char* colour_type_name(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY: return "greyscale";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
        case PNG_COLOR_TYPE_RGB: return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
        default: return "an unknown colour type";
    }
}

// not_indexed and too_large leave the sink empty; read_png builds their messages from the context.
enum class read_result { ok, failed, not_indexed, too_large };

struct read_context {
    std::FILE* file;
    bool header_only;                   // stop after the size
    bool want_indexed;                  // false: convert to RGB
    std::vector<std::uint8_t>* pixels;  // sized here once the header is known
    std::vector<png_bytep>* rows;
    int width, height, bytes_per_pixel, colour_type;
    // Holds up to 256 PLTE entries; palette_size is the count libpng reported.
    png_color palette[256];
    int palette_size;
};

read_result read_with_libpng(read_context* ctx, error_sink* sink) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return read_result::failed;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return read_result::failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return read_result::failed;
    }
    png_init_io(png, ctx->file);
    // read_png has already consumed the 8 signature bytes.
    png_set_sig_bytes(png, 8);
    // The header may claim any size up to 2^31 - 1 each way; the size is
    // checked below before the picture is decoded.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    ctx->colour_type = colour_type;
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    ctx->width = static_cast<int>(width);
    ctx->height = static_cast<int>(height);
    // Header-only reads stop here with size and colour type set and no pixels decoded, so the
    // pixel limit below does not apply.
    if (ctx->header_only) {
        png_destroy_read_struct(&png, &info, nullptr);
        return read_result::ok;
    }
    // The 64-bit product keeps, for example, 65536x65536 = 4294967296 from overflowing before the
    // comparison.
    if (static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > max_read_pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return read_result::too_large;
    }
    if (ctx->want_indexed) {
        // Non-palette pictures are refused rather than converted, so indices are never invented.
        if (colour_type != PNG_COLOR_TYPE_PALETTE) {
            png_destroy_read_struct(&png, &info, nullptr);
            return read_result::not_indexed;
        }
        // A 4-bit picture, for example, becomes one byte per pixel holding 0..15.
        if (bit_depth < 8) png_set_packing(png);  // one index per byte, values unchanged
        png_colorp plte = nullptr;
        int count = 0;
        // Without a PLTE chunk, palette_size stays 0 from the zeroed context.
        if (png_get_PLTE(png, info, &plte, &count) & PNG_INFO_PLTE) {
            ctx->palette_size = count;
            for (int i = 0; i < count && i < 256; ++i) ctx->palette[i] = plte[i];
        }
        ctx->bytes_per_pixel = 1;
    } else {
        // Together these make every input 8-bit RGB: palettes and low-depth grey expanded, 16-bit
        // cut to 8, alpha dropped, grey copied to three channels.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        ctx->bytes_per_pixel = 3;
    }
    png_set_interlace_handling(png);
    // Must follow the transforms so rowbytes reflects the output layout.
    png_read_update_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(ctx->width) * static_cast<std::size_t>(ctx->bytes_per_pixel);
    // Guards the buffer size: stride bytes per row is all that was allocated.
    if (png_get_rowbytes(png, info) != stride) {
        std::snprintf(sink->message, sizeof sink->message, "unexpected row layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return read_result::failed;
    }
    // Rows are pointed into the buffer only after assign, since assign can move its storage.
    ctx->pixels->assign(stride * static_cast<std::size_t>(ctx->height), 0);
    ctx->rows->resize(static_cast<std::size_t>(ctx->height));
    for (std::size_t y = 0; y < ctx->rows->size(); ++y) (*ctx->rows)[y] = ctx->pixels->data() + y * stride;
    png_read_image(png, ctx->rows->data());
    // A null info pointer skips collecting chunks after the image data.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return read_result::ok;
}

bool read_png(const std::string& path, read_context* ctx, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail(error, path, std::string("cannot open: ") + std::strerror(errno));
    file_closer closer{file};
    png_byte signature[8] = {};
    // Short files and files with a wrong signature both report "not a PNG file" before libpng is
    // created.
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return fail(error, path, "not a PNG file");
    ctx->file = file;
    error_sink sink{};
    switch (read_with_libpng(ctx, &sink)) {
        case read_result::ok: return true;
        case read_result::not_indexed:
            return fail(error, path,
                        std::string("not an indexed (palette) PNG but ") + colour_type_name(ctx->colour_type) +
                            "; the picture must keep its palette indices");
        case read_result::too_large:
            return fail(error, path,
                        "the header gives a picture of " + std::to_string(ctx->width) + "x" +
                            std::to_string(ctx->height) + " pixels, more than the " + std::to_string(max_read_pixels) +
                            " pixels these tools read");
        // Only failures fall through, using libpng's message or one set by read_with_libpng.
        case read_result::failed: break;
    }
    return fail(error, path, std::string("damaged PNG: ") + sink.message);
}

}  // namespace

bool write_indexed_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       const std::array<rgb8, 256>& palette, std::string* error) {
    png_color plte[256];
    // rgb8 components are copied into libpng's colour type one entry at a time.
    for (int i = 0; i < 256; ++i) plte[i] = {palette[i].r, palette[i].g, palette[i].b};
    return write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, plte, pixels, 1, error);
}

bool write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
    return write_png(path, width, height, PNG_COLOR_TYPE_RGB, nullptr, rgb, 3, error);
}

bool read_png_size(const std::string& path, int* width, int* height, std::string* error) {
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    read_context ctx{};
    // No pixels are decoded, so no size limit is applied; width and height are left untouched on
    // failure.
    ctx.header_only = true;
    ctx.pixels = &pixels;
    ctx.rows = &rows;
    if (!read_png(path, &ctx, error)) return false;
    *width = ctx.width;
    *height = ctx.height;
    return true;
}

bool read_indexed_png(const std::string& path, indexed_image* out, std::string* error) {
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    read_context ctx{};
    ctx.want_indexed = true;
    ctx.pixels = &pixels;
    ctx.rows = &rows;
    if (!read_png(path, &ctx, error)) return false;
    out->width = ctx.width;
    out->height = ctx.height;
    out->pixels = std::move(pixels);
    out->palette_size = ctx.palette_size;
    // Entries past palette_size read as black, so all 256 entries are defined.
    out->palette.fill(rgb8{0, 0, 0});
    for (int i = 0; i < ctx.palette_size && i < 256; ++i)
        out->palette[i] = {ctx.palette[i].red, ctx.palette[i].green, ctx.palette[i].blue};
    return true;
}

bool read_rgb_png(const std::string& path, rgb_image* out, std::string* error) {
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    read_context ctx{};
    // false selects the RGB conversion path in read_with_libpng.
    ctx.want_indexed = false;
    ctx.pixels = &pixels;
    ctx.rows = &rows;
    if (!read_png(path, &ctx, error)) return false;
    out->width = ctx.width;
    out->height = ctx.height;
    out->rgb = std::move(pixels);
    return true;
}
