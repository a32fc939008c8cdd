#pragma once

#include <QImage>

#include <memory>

// A 24-bit colour image held in memory the way the thumbnail code and the JPEG
// writer read it directly:
//   - three bytes per pixel, blue, green, red;
//   - every row BytesPerScanLine() bytes long (3 x width rounded up to a
//     multiple of 4); the 0-3 bytes past 3 x width carry no image data;
//   - rows bottom-up: memory row 0 is the bottom row of the picture;
//   - byte b of memory row r lies at DIBSectionBitsPtr() + r * BytesPerScanLine() + b.
//
// The object owns its pixel memory. It is empty when made, holds an image after
// a successful Create (directly, through CreateFromPicture, or as the result of
// Resample), and is empty again after ClearUp. There is no drawing surface
// behind it: a decoded picture is copied in with CreateFromPicture, or a decoder
// writes straight into DIBSectionBitsPtr().
//
// Width() and Height() report the size last asked of Create, also after ClearUp
// and after a Create that failed.
class cDIBSection
{
public:
    cDIBSection() = default;
    ~cDIBSection() = default;
    cDIBSection(const cDIBSection&) = delete;
    cDIBSection& operator=(const cDIBSection&) = delete;
    // The moved-from object is left empty, with the size it had.
    cDIBSection(cDIBSection&& other) noexcept;
    cDIBSection& operator=(cDIBSection&& other) noexcept;

    // Empties the object, then allocates a lWidth x lHeight image (pixels zeroed).
    // False, leaving the object empty, for a zero or negative size, a row longer than
    // an int can count, or no memory.
    bool Create(int lWidth, int lHeight);
    // Creates the image at the picture's size and copies the picture in, converted
    // to 24 bits (pixels with transparency are laid over white). A null picture
    // leaves the object empty at 0 x 0; when Create fails the object is empty at the
    // picture's size.
    void CreateFromPicture(const QImage& picThis);

    // Length of one memory row in bytes: 3 x Width() rounded up to a multiple of 4.
    int BytesPerScanLine() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // First byte of pixel memory; null while the object is empty.
    uchar* DIBSectionBitsPtr() { return m_bits.get(); }
    const uchar* DIBSectionBitsPtr() const { return m_bits.get(); }

    // Releases the pixel memory. Width() and Height() are kept.
    void ClearUp();

    // A new image of lNewWidth x lNewHeight (height first) made from this one:
    // an exact copy when the size is the same, otherwise bilinear interpolation
    // (see the .cpp for the arithmetic, which is fixed to the bit). This object is
    // not changed.
    // Returns null when this object is empty or the new image cannot be created.
    // Throws RaisedError (SubscriptOutOfRange) when interpolating from a source one
    // pixel wide or one pixel high, which has no neighbour to blend with; nothing is
    // read outside the source.
    std::unique_ptr<cDIBSection> Resample(int lNewHeight, int lNewWidth) const;

    // An upright copy as a QImage (Format_BGR888) for showing on screen; a null
    // QImage when the object is empty or there is no memory.
    QImage ToQImage() const;

private:
    // Small images live on the heap; large ones in their own mapping (mappedBytes > 0).
    struct FreeBits
    {
        size_t mappedBytes; // value-initialised to 0 with the pointer
        void operator()(uchar* p) const;
    };

    void ResampleBilinear(cDIBSection& destination) const;

    std::unique_ptr<uchar, FreeBits> m_bits;
    int m_width = 0;
    int m_height = 0;
};
