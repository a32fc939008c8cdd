/*
 * Reads a JPEG through libjpeg at a reduced scale into a 32-bit image. Decode drives the steps in
 * the order the library needs: header, size and colour checks, ICC profile, start, rows, finish.
 * Each step is a helper that sets its own jump point, and the callbacks record an Outcome in
 * Errors before jumping back to it. Pixel memory is allocated after the header has passed the
 * limits, and the image is handed over only if the finish succeeds too.
 */
#include "ScaledJpeg.h"

#include "JpegStrips.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <memory>

// libjpeg leaves a failing call by longjmp. Every call into it sits in a small function whose frame holds nothing
// with a destructor, so the jump skips nothing that needs cleaning.

namespace {

using ScaledJpeg::Outcome;

// The outcome travels in this structure because longjmp carries just an int, and it must be set
// before the jump.
struct Errors
{
    jpeg_error_mgr manager; // first: libjpeg hands the callbacks a pointer to it
    std::jmp_buf jump;
    Outcome outcome = Outcome::Done;
    const std::atomic<bool>* stop = nullptr;
};

// Not copyable, because info keeps pointers to errors and progress inside the same object, which a
// copy would leave pointing at the original.
struct Decoder
{
    jpeg_decompress_struct info = {};
    Errors errors;
    jpeg_progress_mgr progress = {};
    bool created = false;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder()
    {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// The cast is valid because manager is the first member of Errors, so both have the same address.
Errors& ErrorsOf(j_common_ptr info)
{
    return *reinterpret_cast<Errors*>(info->err);
}

// The jump buffer must belong to a helper that is still running. That is why each helper calls
// setjmp again before its first library call that can fail.
[[noreturn]] void Fail(j_common_ptr info, Outcome outcome)
{
    Errors& errors = ErrorsOf(info);
    errors.outcome = outcome;
    std::longjmp(errors.jump, 1);
}

// libjpeg requires that error_exit does not return to it; Fail guarantees this by jumping.
void OnError(j_common_ptr info)
{
    Fail(info, info->err->msg_code == JERR_OUT_OF_MEMORY ? Outcome::NoMemory : Outcome::Damaged);
}

// Levels of 0 and above are trace messages and are dropped. A warning outside the four listed ends
// the decoding, so a file cut short, which libjpeg would pad and only warn about, is refused.
void OnMessage(j_common_ptr info, int level)
{
    const int code = info->err->msg_code;
    // Below 0: a warning. These leave the picture whole.
    const bool harmless =
        code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
    if (level < 0 && !harmless) {
        Fail(info, Outcome::Damaged);
    }
}

// libjpeg calls this during its long internal passes, where the row loop in Decode has no chance
// to look at the stop flag.
void OnProgress(j_common_ptr info)
{
    const Errors& errors = ErrorsOf(info);
    if (errors.stop && errors.stop->load(std::memory_order_relaxed)) {
        Fail(info, Outcome::Stopped);
    }
    // A progressive file of hundreds of scans is built to keep the decoder busy, not a photo.
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegMaxScans) {
        Fail(info, Outcome::Damaged);
    }
}

Outcome Start(Decoder& d, std::FILE* file)
{
    // jpeg_std_error fills in the default callbacks, so the two replacements have to come after
    // it. The jump point is set before jpeg_create_decompress, which can already fail.
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = OnError;
    d.errors.manager.emit_message = OnMessage;
    if (setjmp(d.errors.jump)) {
        return d.errors.outcome;
    }
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.progress.progress_monitor = OnProgress;
    d.info.progress = &d.progress;
    jpeg_stdio_src(&d.info, file);
    // ICC profiles are stored in APP2 markers, which libjpeg discards unless told to keep them
    // before the header is read.
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
        return Outcome::Damaged;
    }
    return Outcome::Done;
}

Outcome ReadIcc(Decoder& d, JOCTET** data, unsigned int* size)
{
    if (setjmp(d.errors.jump)) {
        return d.errors.outcome;
    }
    // A missing or malformed profile is not an error: the pointer and size are cleared, and the
    // picture is decoded without one.
    if (!jpeg_read_icc_profile(&d.info, data, size)) {
        *data = nullptr;
        *size = 0;
    }
    return Outcome::Done;
}

// The scale must be set after the header is read, which resets these fields, and before the start,
// which fixes the output size. For a file of several scans the start also reads all of them, so it
// can take long and fail on damage deep in the file.
Outcome Begin(Decoder& d, int scale)
{
    if (setjmp(d.errors.jump)) {
        return d.errors.outcome;
    }
    d.info.scale_num = static_cast<unsigned int>(scale);
    d.info.scale_denom = 8;
    d.info.out_color_space = JCS_EXT_BGRA; // Format_RGB32's bytes on a little-endian machine
    d.info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d.info);
    return Outcome::Done;
}

Outcome ReadRows(Decoder& d, JSAMPROW* rows, JDIMENSION count, JDIMENSION* read)
{
    if (setjmp(d.errors.jump)) {
        return d.errors.outcome;
    }
    *read = jpeg_read_scanlines(&d.info, rows, count);
    return Outcome::Done;
}

Outcome Finish(Decoder& d)
{
    if (setjmp(d.errors.jump)) {
        return d.errors.outcome;
    }
    jpeg_finish_decompress(&d.info);
    return Outcome::Done;
}

struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// jpeg_read_icc_profile allocates its block with malloc, so it has to go back through free, not
// delete.
struct IccFree
{
    void operator()(JOCTET* data) const { std::free(data); }
};

} // namespace

namespace ScaledJpeg {

// With a long side of 4000 and a minimum of 1600, the scales 1 to 4 give 500, 1000, 1500 and 2000,
// so 4 is returned. A picture already smaller than the minimum fails every test and gets 8, its
// full size. The 64-bit product cannot overflow.
int ScaleFor(int longSide, int minLongSide)
{
    for (int m = 1; m < 8; ++m) {
        // libjpeg rounds a scaled side up.
        if ((qint64(longSide) * m + 7) / 8 >= minLongSide) {
            return m;
        }
    }
    return 8;
}

Result Decode(const QString& fileName,
              int minLongSide,
              qint64 maxPixels,
              qint64 maxProgressivePixels,
              const std::atomic<bool>* stop)
{
    Result result;
    // Only a plain file: a pipe or a device could block or never end.
    if (!QFileInfo(fileName).isFile()) {
        return result;
    }
    // "e": not inherited by programs started later.
    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(QFile::encodeName(fileName).constData(), "rbe"));
    if (!file) {
        return result;
    }
    // Declared after the file, so it is destroyed first and libjpeg never holds a closed stream.
    Decoder d;
    d.errors.stop = stop;
    if ((result.outcome = Start(d, file.get())) != Outcome::Done) {
        return result;
    }
    const qint64 width = d.info.image_width;
    const qint64 height = d.info.image_height;
    // Filled in before the checks, so a picture refused as too large or unsupported still reports
    // its size.
    result.stored = QSize(int(width), int(height));
    if (width <= 0 || height <= 0) {
        result.outcome = Outcome::Damaged;
        return result;
    }
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) {
        result.outcome = Outcome::Unsupported;
        return result;
    }
    // The header shows whether the file has several scans, in which case the progressive budget
    // applies. The check comes before the start, where libjpeg allocates the coefficients of the
    // whole picture.
    if (width * height > (jpeg_has_multiple_scans(&d.info) ? maxProgressivePixels : maxPixels)) {
        result.outcome = Outcome::TooLarge;
        return result;
    }

    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    if ((result.outcome = ReadIcc(d, &icc, &iccSize)) != Outcome::Done) {
        return result;
    }
    // Takes ownership at once, so the block is freed on every later return; the result keeps its
    // own copy.
    const std::unique_ptr<JOCTET, IccFree> iccOwner(icc);
    if (icc) {
        result.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccSize));
    }

    if ((result.outcome = Begin(d, ScaleFor(int(std::max(width, height)), minLongSide))) != Outcome::Done) {
        return result;
    }
    // output_width and output_height are final only after Begin, and they already include the
    // scaling.
    QImage image(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        result.outcome = Outcome::NoMemory;
        return result;
    }
    constexpr int Batch = 16;
    JSAMPROW rows[Batch];
    while (d.info.output_scanline < d.info.output_height) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        const auto first = static_cast<int>(d.info.output_scanline);
        const int count = std::min(Batch, image.height() - first);
        for (int i = 0; i < count; ++i) {
            // libjpeg writes straight into the image's rows, so there is no row buffer to copy
            // from.
            rows[i] = image.scanLine(first + i);
        }
        // The library may deliver fewer rows than asked for. The loop therefore goes by
        // output_scanline, which libjpeg advances, and not by count.
        JDIMENSION read = 0;
        if ((result.outcome = ReadRows(d, rows, JDIMENSION(count), &read)) != Outcome::Done) {
            return result;
        }
        // Without any progress the loop condition would stay true for ever.
        if (read == 0) {
            result.outcome = Outcome::Damaged;
            return result;
        }
    }
    // Finishing reads on to the end of the file, so damage after the last row still rejects the
    // picture.
    if ((result.outcome = Finish(d)) != Outcome::Done) {
        return result;
    }
    result.image = std::move(image);
    return result;
}

} // namespace ScaledJpeg
