#include "JpegStrips.h"

#include "RowReduction.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h> // the inverse DCT's per-component methods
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
    // Per component: the library's own inverse DCT, and which block columns go through it.
    std::array<inverse_DCT_method_ptr, MAX_COMPONENTS> inverseDct = {};
    std::array<std::vector<char>, MAX_COMPONENTS> blocksRead;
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
    s.info.client_data = &s;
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

State& StateOf(j_decompress_ptr info)
{
    return *static_cast<State*>(info->client_data);
}

// The inverse DCT of the blocks whose columns are read; every other block comes out black. Its
// coefficients have been entropy-decoded all the same, so damage there is still found.
void InverseDctOfReadBlocks(
    j_decompress_ptr info, jpeg_component_info* component, JCOEFPTR coefficients, JSAMPARRAY output, JDIMENSION column)
{
    State& s = StateOf(info);
    const int index = component->component_index;
    const int size = component->DCT_scaled_size;
    const std::vector<char>& read = s.blocksRead[static_cast<size_t>(index)];
    const size_t block = column / static_cast<JDIMENSION>(size);
    if (block >= read.size() || read[block] != 0) {
        s.inverseDct[static_cast<size_t>(index)](info, component, coefficients, output, column);
        return;
    }
    for (int row = 0; row < size; ++row) {
        std::memset(output[row] + column, 0, static_cast<size_t>(size));
    }
}

// Limits the inverse DCT to the blocks that hold a column in columns (one entry per output column),
// or that the upsampling of such a column reads: the sample under it and its neighbour on either side.
// The library sets its inverse DCT when the output pass starts, so this comes after jpeg_start_decompress.
void ReadOnlyBlocksOf(State& s, const std::vector<char>& columns)
{
    jpeg_decompress_struct& info = s.info;
    if (info.idct == nullptr || std::all_of(columns.begin(), columns.end(), [](char c) { return c != 0; })) {
        return;
    }
    for (int ci = 0; ci < info.num_components && ci < MAX_COMPONENTS; ++ci) {
        jpeg_component_info& component = info.comp_info[ci];
        const auto index = static_cast<size_t>(component.component_index);
        if (component.DCT_scaled_size <= 0 || index >= size_t(MAX_COMPONENTS) || s.inverseDct[index] != nullptr) {
            continue;
        }
        const qint64 samples = component.downsampled_width;
        std::vector<char>& read = s.blocksRead[index];
        read.assign(static_cast<size_t>(component.width_in_blocks), 0);
        for (size_t x = 0; x < columns.size(); ++x) {
            if (columns[x] == 0) {
                continue;
            }
            const qint64 sample = qint64(x) * component.h_samp_factor / info.max_h_samp_factor;
            for (qint64 c = std::max<qint64>(0, sample - 1); c <= std::min(samples - 1, sample + 1); ++c) {
                const auto block = static_cast<size_t>(c / component.DCT_scaled_size);
                if (block < read.size()) {
                    read[block] = 1;
                }
            }
        }
        s.inverseDct[index] = info.idct->inverse_DCT[ci];
        info.idct->inverse_DCT[ci] = InverseDctOfReadBlocks;
    }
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
    std::vector<char> columns(static_cast<size_t>(s.info.output_width), 0);
    for (const RowReduction* reduction : reductions) {
        reduction->MarkColumns(columns);
    }
    ReadOnlyBlocksOf(s, columns);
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
