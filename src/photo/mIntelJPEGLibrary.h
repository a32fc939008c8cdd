#pragma once

#include <QString>

class cDIBSection;

// Writes the image to a baseline JPEG file at the given quality (1-100, handed to
// the encoder unchanged). The pixels are read where they lie in the image, row
// pitch and bottom-up order described to the encoder, with no copy; the file shows
// the image upright (its first row is the image's last memory row). Chroma is
// subsampled 4:2:0, the usual choice for photos and what every browser expects.
//
// The file appears at strFileName complete or not at all: the JPEG is encoded in
// memory, written to a hidden temporary file in the same folder, flushed to disk
// and renamed over the target. When a file was already there, the new one takes
// over its permission bits and its last-access and last-modification times (Linux
// has no settable creation time, so that one is not carried over).
//
// Returns true. Every failure throws RaisedError number 26001 (JpegLibraryError),
// source "<executable name>.mIntelJPEGLibrary", and leaves any existing file as it was:
//   "Failed to initialise the IJL library: <code>"  the encoder could not be set up;
//   "Failed to save to JPG <code>"                  the image could not be encoded or the file written.
// The code is non-zero:
//   -1       the encoder's own failure status (an empty image, a quality above 100,
//            no memory for the encoder);
//   errno    a file error while writing the file, e.g. 2 (ENOENT, no such folder),
//            13 (EACCES, also when the existing file's permission bits forbid this user to
//            write it, even the superuser), 20 (ENOTDIR), 21 (EISDIR, the path is a folder), 22 (EINVAL, a
//            path holding a NUL character), 28 (ENOSPC).
bool SaveDIBToJPEG(const cDIBSection& dibThis, const QString& strFileName, int lQuality);

// The error number of SaveDIBToJPEG's failures.
constexpr int JpegLibraryError = 26001;
// The encoder's failure status, as it appears in the descriptions.
constexpr int JpegEncoderFailure = -1;
