#include "JpegStrips.h"

#include "RowReduction.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <vector>

// libjpeg reports errors through a callback that must not return; it leaves by longjmp to the
// setjmp of the call in progress. Each call into the library below sits in a small function of its
// own whose frame holds nothing with a destructor, so the jump skips nothing that needs cleaning.

struct JpegStrips::State
{
    struct Errors
    {
        jpeg_error_mgr manager; // first: libjpeg hands the callbacks a pointer to it
        std::jmp_buf jump;
        Outcome outcome = Outcome::Done;
    };

    jpeg_decompress_struct info = {};
    Errors errors;
    jpeg_progress_mgr progress = {};
    bool created = false;
};

namespace {

using State = JpegStrips::State;
using Outcome = JpegStrips::Outcome;

State::Errors& ErrorsOf(j_common_ptr info)
{
    return *reinterpret_cast<State::Errors*>(info->err);
}

[[noreturn]] void Fail(j_common_ptr info, Outcome outcome)
{
    State::Errors& errors = ErrorsOf(info);
    errors.outcome = outcome;
    std::longjmp(errors.jump, 1);
}

void OnError(j_common_ptr info)
{
    Fail(info, info->err->msg_code == JERR_OUT_OF_MEMORY ? Outcome::NoMemory : Outcome::Damaged);
}

bool Harmless(int code)
{
    // The picture decodes whole in spite of these.
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM ||
           code == JWRN_BOGUS_ICC;
}

void OnMessage(j_common_ptr info, int level)
{
    // Levels 0 and up are trace messages; below 0, a warning.
    if (level < 0 && !Harmless(info->err->msg_code)) {
        Fail(info, Outcome::Damaged);
    }
}

void OnProgress(j_common_ptr info)
{
    // A progressive file of hundreds of scans is built to keep the decoder busy, not a photo.
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegMaxScans) {
        Fail(info, Outcome::Damaged);
    }
}

Outcome Create(State& s, std::FILE* file)
{
    s.info.err = jpeg_std_error(&s.errors.manager);
    s.errors.manager.error_exit = OnError;
    s.errors.manager.emit_message = OnMessage;
    s.progress.progress_monitor = OnProgress;
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    jpeg_create_decompress(&s.info);
    s.created = true;
    s.info.progress = &s.progress;
    jpeg_stdio_src(&s.info, file);
    return Outcome::Done;
}

Outcome ReadHeaderOf(State& s)
{
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    jpeg_read_header(&s.info, TRUE);
    return Outcome::Done;
}

Outcome Start(State& s)
{
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    // As the TurboJPEG API decodes to BGR: its defaults otherwise (accurate DCT, smooth upsampling).
    s.info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&s.info);
    return Outcome::Done;
}

Outcome ReadRow(State& s, JSAMPROW row)
{
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    if (jpeg_read_scanlines(&s.info, &row, 1) != 1) {
        return Outcome::Damaged;
    }
    return Outcome::Done;
}

Outcome Skip(State& s, JDIMENSION rows)
{
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    if (jpeg_skip_scanlines(&s.info, rows) != rows) {
        return Outcome::Damaged;
    }
    return Outcome::Done;
}

Outcome Finish(State& s)
{
    if (setjmp(s.errors.jump)) {
        return s.errors.outcome;
    }
    jpeg_finish_decompress(&s.info);
    return Outcome::Done;
}

} // namespace

JpegStrips::JpegStrips(std::FILE* file)
    : m_state(std::make_unique<State>())
{
    if (Create(*m_state, file) != Outcome::Done) {
        m_state->created = false;
    }
}

JpegStrips::~JpegStrips()
{
    if (m_state->created) {
        jpeg_destroy_decompress(&m_state->info);
    }
}

JpegStrips::Outcome JpegStrips::ReadHeader(Header& header)
{
    State& s = *m_state;
    if (!s.created) {
        return Outcome::NoMemory;
    }
    if (const Outcome outcome = ReadHeaderOf(s); outcome != Outcome::Done) {
        return outcome;
    }
    header.width = static_cast<int>(s.info.image_width);
    header.height = static_cast<int>(s.info.image_height);
    header.cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    header.multipleScans = jpeg_has_multiple_scans(&s.info) != 0;
    return header.width > 0 && header.height > 0 ? Outcome::Done : Outcome::Damaged;
}

JpegStrips::Outcome JpegStrips::Decode(const std::vector<RowReduction*>& reductions)
{
    State& s = *m_state;
    if (const Outcome outcome = Start(s); outcome != Outcome::Done) {
        return outcome;
    }
    const int height = static_cast<int>(s.info.output_height);
    const auto needed = [&](int sy) {
        // The last row is always decoded: skipping to the end would leave the rest of the data unread,
        // and a file cut short there would pass for whole.
        return sy == height - 1 ||
               std::any_of(reductions.begin(), reductions.end(), [sy](const RowReduction* r) { return r->Needs(sy); });
    };
    std::vector<JSAMPLE> row(static_cast<size_t>(s.info.output_width) * static_cast<size_t>(s.info.output_components));
    int sy = 0;
    while (sy < height) {
        if (!needed(sy)) {
            int run = 1;
            while (!needed(sy + run)) {
                ++run;
            }
            if (const Outcome outcome = Skip(s, static_cast<JDIMENSION>(run)); outcome != Outcome::Done) {
                return outcome;
            }
            sy += run;
            continue;
        }
        if (const Outcome outcome = ReadRow(s, row.data()); outcome != Outcome::Done) {
            return outcome;
        }
        for (RowReduction* reduction : reductions) {
            reduction->Take(sy, row.data());
        }
        ++sy;
    }
    return Finish(s);
}
