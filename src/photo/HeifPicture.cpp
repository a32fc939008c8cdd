/*
 * Opens a picture with libheif, holds its size to a pixel budget before any pixel is decoded, and
 * lends the decoded RGB or RGBA memory to a callback as a QImage. Decode goes in a fixed order:
 * container, primary image handle, reported size, grid declarations, then pixels. Load runs Decode
 * with a callback that builds the DIB section. The libheif objects sit in unique_ptrs with
 * matching deleters, so every early return releases them.
 */
#include "HeifPicture.h"

#include "HeifGrid.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <climits>

#include <libheif/heif.h>

#include <memory>

namespace HeifPicture {

namespace {

struct ContextFree
{
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease
{
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease
{
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree
{
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

Outcome OutcomeOf(const heif_error& error)
{
    // libheif reports its own limit on a side as an allocation error; nothing was allocated.
    if (error.code == heif_error_Memory_allocation_error && error.subcode == heif_suberror_Security_limit_exceeded) {
        return Outcome::BeyondDecoderLimit;
    }
    // Has to come after the limit test: it looks at the code alone and would turn
    // BeyondDecoderLimit into NoMemory.
    if (error.code == heif_error_Memory_allocation_error) {
        return Outcome::NoMemory;
    }
    if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec) {
        return Outcome::NoDecoder;
    }
    if (error.code == heif_error_Decoder_plugin_error && error.subcode == heif_suberror_Unsupported_codec) {
        return Outcome::NoDecoder;
    }
    // Also the answer when libheif reports no error but hands back a null handle or image.
    return Outcome::Damaged;
}

} // namespace

bool LooksLikeHeif(const QByteArray& start)
{
    if (start.size() < 12) {
        return false;
    }
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(start.constData()), static_cast<int>(start.size()));
    // An unsupported brand still counts as HEIF; an uncertain answer from libheif does not.
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

Outcome Decode(const QString& fileName, qint64 maxPixels, const std::function<void(const QImage&)>& use, QSize* shown)
{
    QSize dummy;
    // Stays as the caller left it when the file fails before its primary image is found.
    QSize& size = shown ? *shown : dummy;
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) {
        return Outcome::NoMemory;
    }
    // Reads the file's boxes, not its coded data: that waits for the decode.
    heif_error error = heif_context_read_from_file(context.get(), QFile::encodeName(fileName).constData(), nullptr);
    if (error.code != heif_error_Ok) {
        return OutcomeOf(error);
    }
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Takes ownership before the error is tested, and is declared after the context so that it is
    // released first.
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    if (error.code != heif_error_Ok || !handle) {
        return OutcomeOf(error);
    }
    size = QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (size.isEmpty()) {
        return Outcome::Damaged;
    }
    // The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000, more than an int holds.
    if (qint64(size.width()) * size.height() > maxPixels) {
        return Outcome::TooManyPixels;
    }
    // A grid is made whole at the size it declares, whatever its ispe says: that size must fit too.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return Outcome::Damaged;
    }
    // A failed mapping gives null, and the whole file is then read into memory instead. Both file
    // and read must outlive the scan, which only views their bytes.
    const uchar* mapped = file.map(0, file.size());
    const QByteArray read = mapped ? QByteArray() : file.readAll();
    const HeifGrid::Scan grid =
        HeifGrid::Read(mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(read));
    // Without a grid this is 0 and passes. The budget is held at 0 or more because -1 cast to
    // quint64 would become the largest value there is.
    if (quint64(grid.width) * grid.height > quint64(std::max<qint64>(maxPixels, 0))) {
        // Reports the grid's size in place of the smaller one that passed above; a side of
        // 4,000,000,000 becomes INT_MAX, not a negative number.
        size = QSize(static_cast<int>(qMin<quint32>(grid.width, INT_MAX)),
                     static_cast<int>(qMin<quint32>(grid.height, INT_MAX)));
        return Outcome::TooManyPixels;
    }
    if (grid.unreadable || grid.uncovered) {
        return Outcome::Damaged; // no declaration or tiles to read, or tiles that cannot fill it
    }

    // Picks both the decoder's layout and the QImage format, which must agree: 4 bytes a pixel
    // with alpha, 3 without.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) {
        return Outcome::NoMemory;
    }
    options->convert_hdr_to_8bit = 1;
    // A picture with broken coded data is damage, not a best-effort picture with grey blocks.
    options->strict_decoding = 1;
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(),
                              &rawImage,
                              heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options.get());
    const std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    if (error.code != heif_error_Ok || !image) {
        return OutcomeOf(error);
    }
    // Rows may be padded: 101 RGB pixels take 303 bytes, but the next row starts at stride, so
    // QImage must be given it.
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (plane == nullptr || width <= 0 || height <= 0 || stride <= 0) {
        return Outcome::Damaged;
    }
    // Viewed in place, not copied: the picture is converted from the decoder's memory a strip at a time.
    const QImage view(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    size = view.size();
    use(view);
    return Outcome::Done;
}

Result Load(const QString& fileName, qint64 maxPixels)
{
    Result result;
    result.outcome = Decode(
        fileName, maxPixels, [&result](const QImage& view) { result.picture.CreateFromPicture(view); }, &result.size);
    // Done only means the decoding worked; a null bits pointer shows that no DIB section came of
    // it.
    if (result.outcome == Outcome::Done && result.picture.DIBSectionBitsPtr() == nullptr) {
        result.outcome = Outcome::NoMemory;
    }
    return result;
}

} // namespace HeifPicture
