#pragma once

#include <QByteArray>

#include <cstdio>
#include <memory>
#include <vector>

class RowReduction;

// Decodes a JPEG a few rows at a time with libjpeg-turbo, reading the file as it goes: only
// the rows some reduction needs are colour-converted and handed out, every other row is skipped,
// and only the blocks under the columns the reductions read go through the inverse DCT (the data of
// every block is still read and checked, so damage anywhere in the file is found). The pixels handed
// out are those of a whole decode by the TurboJPEG API into BGR: same upsampling, same DCT.
//
// Warnings that leave every row decoded are accepted: a few extraneous bytes before a marker, an
// unknown JFIF revision or Adobe colour transform code, a bad ICC marker. Any other warning (data
// that ends early, a bad code inside the image) counts as damage, as does a progressive file of
// more than 500 scans.
class JpegStrips
{
public:
    enum class Outcome
    {
        Done,
        Damaged,
        NoMemory,
    };

    struct Header
    {
        int width = 0;
        int height = 0;
        bool cmyk = false;        // CMYK or YCCK: no direct conversion to BGR
        // Progressive, or baseline with its components in separate scans: either way the decoder holds
        // every coefficient of the picture while decoding, a whole decode's memory.
        bool multipleScans = false;
    };

    // file: open for reading at the start of the JPEG; the object does not close it.
    explicit JpegStrips(std::FILE* file);
    ~JpegStrips();
    JpegStrips(const JpegStrips&) = delete;
    JpegStrips& operator=(const JpegStrips&) = delete;

    // Reads the header. Damaged when it cannot be read or announces no image.
    Outcome ReadHeader(Header& header);
    // Decodes the picture whose header was read, handing each stored row that any reduction needs
    // to those that need it. Nothing is handed out after the first failure.
    Outcome Decode(const std::vector<RowReduction*>& reductions);

    struct State; // the library's objects, kept out of this header

private:
    std::unique_ptr<State> m_state;
};

// The largest number of scans accepted in a progressive JPEG.
constexpr int JpegMaxScans = 500;
