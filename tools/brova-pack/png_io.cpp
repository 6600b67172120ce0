/*
 * Converts between PNG files and plain byte buffers through libpng. Each call fills a job record
 * on its own stack, and a body function makes the libpng calls that may fail under a setjmp, so an
 * error lands there and comes back as false. Reading goes from an open file through readBody into
 * the job, and the results are handed to the caller after success. The three writers differ in how
 * they set up the job; they share writePng, which encodes into memory and then replaces the target
 * file.
 */
#include "tools/brova-pack/png_io.h"

#include <png.h>

#include <cstdio>
#include <string>

#include "safefile/safefile.h"

namespace pngio {
namespace {

// libpng reports errors with longjmp. Everything that owns memory lives in
// these records, outside the frames that longjmp unwinds.
struct ReadJob {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // Pointers into pixels, one per row, so pixels must not be resized once they are set.
    std::vector<png_bytep> rows;
    Palette8bit palette{};
};

// libpng requires that an error handler never return, so this one jumps back to the setjmp in the
// body function. The first message is kept, since a later one would hide the cause. The text is
// copied before the jump.
void onError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error && error->empty()) *error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool readBody(ReadJob& job) {
    // setjmp gives 0 when first called and 1 when onError jumps back. It has to come before the
    // other libpng calls here, as their errors need this frame to land in.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_init_io(job.png, job.file);
    png_read_info(job.png, job.info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(job.png, job.info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        job.error = "not a palette-indexed PNG (save it with an indexed colour mode)";
        return false;
    }
    // The limit keeps both sides well within int, the type the caller receives.
    if (w == 0 || h == 0 || w > 65535 || h > 65535) {
        job.error = "unsupported picture size";
        return false;
    }
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(job.png, job.info, &entries, &count) & PNG_INFO_PLTE) {
        // A PNG may carry fewer than 256 entries; the rest keep the zeros set in ReadJob. Entry 2
        // goes to bytes 6, 7 and 8.
        for (int i = 0; i < count && i < 256; ++i) {
            job.palette[3 * i] = entries[i].red;
            job.palette[3 * i + 1] = entries[i].green;
            job.palette[3 * i + 2] = entries[i].blue;
        }
    }
    // Spreads packed pixels out to one byte each without scaling, so an index keeps its value. A
    // 4-bit row of 10 pixels takes 5 bytes in the file and 10 afterwards.
    if (depth < 8) png_set_packing(job.png);
    // Has to be requested before png_read_update_info, which fixes the row format. png_read_image
    // then merges the passes of an interlaced picture into the same rows.
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    // The buffer below is sized at w bytes per row, so a different row length would make libpng
    // write outside it.
    if (png_get_rowbytes(job.png, job.info) != w) {
        job.error = "unexpected row layout";
        return false;
    }
    job.width = static_cast<int>(w);
    job.height = static_cast<int>(h);
    job.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    job.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = job.pixels.data() + static_cast<std::size_t>(y) * w;
    png_read_image(job.png, job.rows.data());
    png_read_end(job.png, nullptr);
    return true;
}

struct WriteJob {
    std::string encoded;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    int width = 0;
    int height = 0;
    bool indexed = false;
    bool alpha = false;  // RGBA instead of RGB
    // Borrowed from the caller, like palette, and valid for the length of the write call. The
    // palette pointer is set for indexed pictures alone.
    const uint8_t* data = nullptr;
    const Palette8bit* palette = nullptr;
    std::vector<png_color> entries;
    std::vector<png_bytep> rows;
};

// The io pointer is the job's encoded string, set in writeBody; libpng hands over the file piece
// by piece and each is added at the end.
extern "C" void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// There is nothing to flush in memory. With a null pointer libpng would fall back to its own
// flush, which treats the io pointer as a FILE.
extern "C" void noFlush(png_structp) {}

bool writeBody(WriteJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_write_fn(job.png, &job.encoded, appendBytes, noFlush);
    const auto w = static_cast<png_uint_32>(job.width);
    const auto h = static_cast<png_uint_32>(job.height);
    const int type = job.indexed ? PNG_COLOR_TYPE_PALETTE
                     : job.alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                                 : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(job.png, job.info, w, h, 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.indexed) png_set_PLTE(job.png, job.info, job.entries.data(), 256);
    png_write_info(job.png, job.info);
    png_write_image(job.png, job.rows.data());
    png_write_end(job.png, nullptr);
    return true;
}

// Prepares the rows and palette before libpng starts, then encodes and saves. The target is
// touched only after the whole picture has been encoded, so a libpng error leaves an existing file
// alone.
bool writePng(const std::string& path, WriteJob& job) {
    if (job.width <= 0 || job.height <= 0) return false;
    const std::size_t rowBytes =
        static_cast<std::size_t>(job.width) * (job.indexed ? 1 : job.alpha ? 4 : 3);
    job.rows.resize(static_cast<std::size_t>(job.height));
    for (int y = 0; y < job.height; ++y)
        job.rows[static_cast<std::size_t>(y)] = const_cast<uint8_t*>(job.data) + rowBytes * static_cast<std::size_t>(y);
    if (job.indexed) {
        job.entries.resize(256);
        for (std::size_t i = 0; i < 256; ++i)
            job.entries[i] = {(*job.palette)[3 * i], (*job.palette)[3 * i + 1], (*job.palette)[3 * i + 2]};
    }
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.error, onError, onWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    const bool ok = job.png && job.info && writeBody(job);
    // Runs after success and failure alike, and copes with png or info still being null when
    // creation failed.
    png_destroy_write_struct(&job.png, &job.info);
    return ok && safefile::writeReplacing(path, job.encoded, &job.error);
}

}  // namespace

bool readIndexedPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels,
                    Palette8bit& palette, std::string* error) {
    ReadJob job;
    std::string why;
    job.file = safefile::openForReading(path, nullptr, &why);
    if (!job.file) {
        if (error) *error = "cannot open " + path + ": " + why;
        return false;
    }
    uint8_t signature[8] = {};
    // Checking the signature first gives a file of another kind, or one shorter than 8 bytes, a
    // clear message.
    bool ok = std::fread(signature, 1, 8, job.file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    if (!ok) {
        job.error = "not a PNG file";
    } else {
        // libpng expects to read the signature itself, so the 8 bytes just consumed must be given
        // back.
        std::rewind(job.file);
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.error, onError, onWarning);
        if (job.png) job.info = png_create_info_struct(job.png);
        ok = job.png && job.info && readBody(job);
        png_destroy_read_struct(&job.png, &job.info, nullptr);
    }
    std::fclose(job.file);
    if (!ok) {
        if (error) *error = path + ": " + (job.error.empty() ? "cannot read the PNG" : job.error);
        return false;
    }
    // The outputs are set from here on, so a failed read leaves the caller's variables unchanged.
    width = job.width;
    height = job.height;
    pixels = std::move(job.pixels);
    palette = job.palette;
    return true;
}

bool writeIndexedPng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& pixels, const Palette8bit& palette) {
    // A longer buffer is accepted and its tail ignored. A zero width or height passes this test
    // and is refused in writePng.
    if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return false;
    WriteJob job;
    job.width = width;
    job.height = height;
    job.indexed = true;
    job.data = pixels.data();
    job.palette = &palette;
    return writePng(path, job);
}

bool writeRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    // Three bytes per pixel: a 10x10 picture needs at least 300. With indexed and alpha left
    // false, writeBody picks plain RGB.
    if (rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return false;
    WriteJob job;
    job.width = width;
    job.height = height;
    job.data = rgb.data();
    return writePng(path, job);
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return false;
    WriteJob job;
    job.width = width;
    job.height = height;
    job.alpha = true;
    job.data = rgba.data();
    return writePng(path, job);
}

}  // namespace pngio
