#include "HeifGrid.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

// Reads big-endian fields within [position, end); every read fails once past the end.
class Reader
{
public:
    Reader(QByteArrayView bytes, qsizetype begin, qsizetype end)
        : m_bytes(bytes)
        , m_position(begin)
        , m_end(end)
    {}

    bool failed() const { return m_failed; }
    qsizetype position() const { return m_position; }
    qsizetype end() const { return m_end; }

    quint64 number(int size)
    {
        if (size < 0 || size > 8 || m_end - m_position < size) {
            m_failed = true;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            value = value << 8 | static_cast<quint8>(m_bytes[m_position++]);
        }
        return value;
    }
    quint32 u8() { return static_cast<quint32>(number(1)); }
    quint32 u16() { return static_cast<quint32>(number(2)); }
    quint32 u32() { return static_cast<quint32>(number(4)); }
    QByteArrayView type()
    {
        if (m_end - m_position < 4) {
            m_failed = true;
            return {};
        }
        const QByteArrayView t = m_bytes.sliced(m_position, 4);
        m_position += 4;
        return t;
    }
    void skip(qsizetype count)
    {
        if (count < 0 || m_end - m_position < count) {
            m_failed = true;
            return;
        }
        m_position += count;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_position;
    qsizetype m_end;
    bool m_failed = false;
};

struct Box
{
    QByteArrayView type;
    qsizetype contentBegin = 0;
    qsizetype end = 0;
};

// The boxes one after another within [begin, end).
QList<Box> BoxesIn(QByteArrayView file, qsizetype begin, qsizetype end)
{
    QList<Box> boxes;
    Reader reader(file, begin, end);
    while (reader.position() + 8 <= end) {
        const qsizetype start = reader.position();
        quint64 size = reader.u32();
        Box box;
        box.type = reader.type();
        if (size == 1) {
            size = reader.number(8);
        } else if (size == 0) {
            size = static_cast<quint64>(end - start);
        }
        if (reader.failed() || size < static_cast<quint64>(reader.position() - start) ||
            size > static_cast<quint64>(end - start)) {
            break;
        }
        box.contentBegin = reader.position();
        box.end = start + static_cast<qsizetype>(size);
        boxes.append(box);
        reader.skip(box.end - reader.position());
    }
    return boxes;
}

const Box* Find(const QList<Box>& boxes, QByteArrayView type)
{
    for (const Box& box : boxes) {
        if (box.type == type) {
            return &box;
        }
    }
    return nullptr;
}

struct Extent
{
    quint64 offset = 0;
    quint64 length = 0;
};

struct Location
{
    int constructionMethod = 0;
    quint64 baseOffset = 0;
    QList<Extent> extents;
};

// iloc: where each item's data lies.
std::optional<QHash<quint32, Location>> Locations(QByteArrayView file, const Box& iloc)
{
    Reader r(file, iloc.contentBegin, iloc.end);
    const quint32 version = r.u8();
    r.skip(3);
    const quint32 sizes = r.u8();
    const int offsetSize = static_cast<int>(sizes >> 4);
    const int lengthSize = static_cast<int>(sizes & 15);
    const quint32 more = r.u8();
    const int baseOffsetSize = static_cast<int>(more >> 4);
    const int indexSize = version == 1 || version == 2 ? static_cast<int>(more & 15) : 0;
    const quint32 count = version < 2 ? r.u16() : r.u32();
    QHash<quint32, Location> locations;
    for (quint32 i = 0; i < count && !r.failed(); ++i) {
        const quint32 id = version < 2 ? r.u16() : r.u32();
        Location location;
        if (version == 1 || version == 2) {
            location.constructionMethod = static_cast<int>(r.u16() & 15);
        }
        r.skip(2); // data reference index
        location.baseOffset = r.number(baseOffsetSize);
        const quint32 extents = r.u16();
        for (quint32 e = 0; e < extents && !r.failed(); ++e) {
            r.skip(indexSize);
            Extent extent;
            extent.offset = r.number(offsetSize);
            extent.length = r.number(lengthSize);
            location.extents.append(extent);
        }
        locations.insert(id, location);
    }
    if (r.failed() || version > 2) {
        return std::nullopt;
    }
    return locations;
}

// The first bytes (up to want) of an item's data, or nothing when they cannot be found.
std::optional<QByteArray> ItemStart(QByteArrayView file, const Location& location, const Box* idat, qsizetype want)
{
    qsizetype base = 0;
    qsizetype limit = file.size();
    if (location.constructionMethod == 1) {
        if (!idat) {
            return std::nullopt;
        }
        base = idat->contentBegin;
        limit = idat->end;
    } else if (location.constructionMethod != 0) {
        return std::nullopt;
    }
    QByteArray data;
    for (const Extent& extent : location.extents) {
        const quint64 offset = location.baseOffset + extent.offset;
        const quint64 room = static_cast<quint64>(limit - base);
        if (offset > room) {
            return std::nullopt;
        }
        const quint64 length = extent.length == 0 ? room - offset : extent.length;
        if (length > room - offset) {
            return std::nullopt;
        }
        const qsizetype take = static_cast<qsizetype>(qMin<quint64>(length, static_cast<quint64>(want - data.size())));
        data.append(file.sliced(base + static_cast<qsizetype>(offset), take));
        if (data.size() >= want) {
            break;
        }
    }
    return data;
}

// Reads the bits of an H.265 parameter set: big-endian, with the emulation prevention bytes
// (0x03 after two zero bytes) left out. Every read fails once past the end.
class BitReader
{
public:
    explicit BitReader(QByteArrayView nal)
    {
        int zeros = 0;
        for (const char c : nal) {
            const auto byte = static_cast<quint8>(c);
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            m_bytes.append(static_cast<char>(byte));
        }
    }

    bool failed() const { return m_failed; }

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= quint64(m_bytes.size()) * 8) {
                m_failed = true;
                return 0;
            }
            const auto byte = static_cast<quint8>(m_bytes[static_cast<qsizetype>(m_position / 8)]);
            value = value << 1 | ((byte >> (7 - m_position % 8)) & 1);
            ++m_position;
        }
        return value;
    }
    void skip(int count)
    {
        for (int i = 0; i < count && !m_failed; ++i) {
            bits(1);
        }
    }
    // ue(v): an unsigned Exp-Golomb code.
    quint32 unsignedCode()
    {
        int zeros = 0;
        while (!m_failed && bits(1) == 0) {
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return static_cast<quint32>((quint64(1) << zeros) - 1 + bits(zeros));
    }

private:
    QByteArray m_bytes;
    quint64 m_position = 0;
    bool m_failed = false;
};

// The size of the picture an H.265 sequence parameter set makes the decoder put out: the coded
// size less the conformance window.
std::optional<QPair<quint32, quint32>> DecodedSize(QByteArrayView sps)
{
    BitReader r(sps);
    r.skip(16); // NAL unit header
    r.skip(4);  // video parameter set
    const int subLayers = static_cast<int>(r.bits(3));
    r.skip(1);
    // profile_tier_level: the general profile and level, then those of each sub-layer that has them.
    r.skip(88 + 8);
    QList<QPair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = r.bits(1) != 0;
        const bool level = r.bits(1) != 0;
        present.append({profile, level});
    }
    if (subLayers > 0) {
        r.skip(2 * (8 - subLayers));
    }
    for (const auto& [profile, level] : present) {
        r.skip((profile ? 88 : 0) + (level ? 8 : 0));
    }
    r.unsignedCode(); // sequence parameter set id
    const quint32 chroma = r.unsignedCode();
    const bool separatePlanes = chroma == 3 && r.bits(1) != 0;
    const quint64 width = r.unsignedCode();
    const quint64 height = r.unsignedCode();
    quint64 left = 0, right = 0, top = 0, bottom = 0;
    if (r.bits(1) != 0) {
        left = r.unsignedCode();
        right = r.unsignedCode();
        top = r.unsignedCode();
        bottom = r.unsignedCode();
    }
    if (r.failed() || chroma > 3) {
        return std::nullopt;
    }
    // The window counts chroma samples: two luma samples each way in 4:2:0, across only in 4:2:2.
    const quint64 unitX = !separatePlanes && (chroma == 1 || chroma == 2) ? 2 : 1;
    const quint64 unitY = !separatePlanes && chroma == 1 ? 2 : 1;
    const quint64 cropX = unitX * (left + right);
    const quint64 cropY = unitY * (top + bottom);
    if (cropX >= width || cropY >= height) {
        return std::nullopt;
    }
    return QPair<quint32, quint32>(static_cast<quint32>(qMin<quint64>(width - cropX, UINT32_MAX)),
                                   static_cast<quint32>(qMin<quint64>(height - cropY, UINT32_MAX)));
}

// hvcC: the decoded size given by its first sequence parameter set, when it has one that reads.
std::optional<QPair<quint32, quint32>> DecodedSizeOfConfiguration(QByteArrayView file, const Box& hvcC)
{
    Reader r(file, hvcC.contentBegin, hvcC.end);
    r.skip(22); // version, profile, level, chroma format, bit depths, frame rate, NAL length size
    const quint32 arrays = r.u8();
    for (quint32 a = 0; a < arrays && !r.failed(); ++a) {
        const quint32 type = r.u8() & 0x3F;
        const quint32 units = r.u16();
        for (quint32 u = 0; u < units && !r.failed(); ++u) {
            const quint32 length = r.u16();
            const qsizetype start = r.position();
            r.skip(length);
            if (!r.failed() && type == 33) {
                return DecodedSize(file.sliced(start, length));
            }
        }
    }
    return std::nullopt;
}

// What ipco/ipma say of each item.
struct ItemProperties
{
    QHash<quint32, QPair<quint32, quint32>> sizes;   // ispe: the size the file claims
    QHash<quint32, QPair<quint32, quint32>> decoded; // hvcC: the size the decoder puts out, where it can be read
};

ItemProperties ReadItemProperties(QByteArrayView file, const QList<Box>& inMeta)
{
    ItemProperties items;
    QHash<quint32, QPair<quint32, quint32>>& sizes = items.sizes;
    const Box* iprp = Find(inMeta, "iprp");
    if (!iprp) {
        return items;
    }
    const QList<Box> inIprp = BoxesIn(file, iprp->contentBegin, iprp->end);
    const Box* ipco = Find(inIprp, "ipco");
    const Box* ipma = Find(inIprp, "ipma");
    if (!ipco || !ipma) {
        return items;
    }
    const QList<Box> properties = BoxesIn(file, ipco->contentBegin, ipco->end);
    Reader r(file, ipma->contentBegin, ipma->end);
    const quint32 version = r.u8();
    r.skip(2);
    const quint32 flags = r.u8();
    const quint32 entries = r.u32();
    for (quint32 i = 0; i < entries && !r.failed(); ++i) {
        const quint32 id = version < 1 ? r.u16() : r.u32();
        const quint32 associations = r.u8();
        for (quint32 a = 0; a < associations && !r.failed(); ++a) {
            const quint32 index = (flags & 1) ? (r.u16() & 0x7fff) : (r.u8() & 0x7f);
            if (index == 0 || index > static_cast<quint32>(properties.size())) {
                continue;
            }
            const Box& property = properties[static_cast<qsizetype>(index) - 1];
            if (property.type == "hvcC") {
                if (const auto decoded = DecodedSizeOfConfiguration(file, property)) {
                    items.decoded.insert(id, *decoded);
                }
                continue;
            }
            if (property.type != "ispe") {
                continue;
            }
            Reader ispe(file, property.contentBegin, property.end);
            ispe.skip(4);
            const quint32 width = ispe.u32();
            const quint32 height = ispe.u32();
            if (!ispe.failed()) {
                sizes.insert(id, {width, height});
            }
        }
    }
    return items;
}

// Whether libheif's pasting of the tiles leaves part of the width x height picture unpainted. It places
// the tiles by the sizes their ispe claim (along a row, each after the previous one's claimed width;
// each row below the previous one by its last tile's claimed height) and paints of each only what it
// decodes to. Tiles overlapping one another's place are left to libheif; any gap is reported.
bool LeavesAGap(quint32 width,
                quint32 height,
                quint32 rows,
                quint32 columns,
                const QList<quint32>& tileIds,
                const ItemProperties& items)
{
    quint64 y0 = 0;
    for (quint32 row = 0; row < rows && y0 < height; ++row) {
        quint64 rowHeight = 0;
        for (quint32 column = 0; column < columns; ++column) {
            rowHeight = items.sizes.value(tileIds[qsizetype(row) * columns + column]).second;
        }
        const quint64 bandEnd = row + 1 == rows ? height : qMin<quint64>(y0 + rowHeight, height);
        quint64 x0 = 0;
        quint64 painted = 0; // along the row, from the left
        for (quint32 column = 0; column < columns && x0 < width; ++column) {
            const quint32 id = tileIds[qsizetype(row) * columns + column];
            const QPair<quint32, quint32> claimed = items.sizes.value(id);
            const QPair<quint32, quint32> decoded = items.decoded.value(id, claimed);
            if (x0 > painted || y0 + decoded.second < bandEnd) {
                return true;
            }
            painted = qMax<quint64>(painted, x0 + decoded.first);
            x0 += claimed.first;
        }
        if (painted < width) {
            return true;
        }
        y0 += rowHeight;
    }
    // Rows that would start below the picture make libheif refuse the file, as do tiles right of it.
    return false;
}

// iref: the items each item derives from ('dimg': a grid's tiles, in order).
QHash<quint32, QList<quint32>> Tiles(QByteArrayView file, const QList<Box>& inMeta)
{
    QHash<quint32, QList<quint32>> tiles;
    const Box* iref = Find(inMeta, "iref");
    if (!iref || iref->end - iref->contentBegin < 4) {
        return tiles;
    }
    Reader header(file, iref->contentBegin, iref->end);
    const int idSize = header.u8() == 0 ? 2 : 4;
    for (const Box& reference : BoxesIn(file, iref->contentBegin + 4, iref->end)) {
        if (reference.type != "dimg") {
            continue;
        }
        Reader r(file, reference.contentBegin, reference.end);
        const quint32 from = static_cast<quint32>(r.number(idSize));
        const quint32 count = r.u16();
        QList<quint32> to;
        for (quint32 i = 0; i < count && !r.failed(); ++i) {
            to.append(static_cast<quint32>(r.number(idSize)));
        }
        if (!r.failed()) {
            tiles.insert(from, to);
        }
    }
    return tiles;
}

} // namespace

namespace HeifGrid {

Scan Read(QByteArrayView file)
{
    Scan scan;
    const QList<Box> top = BoxesIn(file, 0, file.size());
    const Box* meta = Find(top, "meta");
    if (!meta || meta->end - meta->contentBegin < 4) {
        return scan;
    }
    const QList<Box> inMeta = BoxesIn(file, meta->contentBegin + 4, meta->end);
    const Box* iinf = Find(inMeta, "iinf");
    if (!iinf) {
        return scan;
    }
    // The grid items: infe entries (version 2 and up name the item's type).
    QList<quint32> grids;
    Reader header(file, iinf->contentBegin, iinf->end);
    const quint32 iinfVersion = header.u8();
    header.skip(3);
    header.skip(iinfVersion == 0 ? 2 : 4);
    if (header.failed()) {
        return scan;
    }
    for (const Box& infe : BoxesIn(file, header.position(), iinf->end)) {
        if (infe.type != "infe") {
            continue;
        }
        Reader r(file, infe.contentBegin, infe.end);
        const quint32 version = r.u8();
        r.skip(3);
        if (version < 2) {
            continue;
        }
        const quint32 id = version == 2 ? r.u16() : r.u32();
        r.skip(2); // protection index
        const QByteArrayView type = r.type();
        if (!r.failed() && type == "grid") {
            grids.append(id);
        }
    }
    if (grids.isEmpty()) {
        return scan;
    }
    const ItemProperties items = ReadItemProperties(file, inMeta);
    const QHash<quint32, QList<quint32>> tiles = Tiles(file, inMeta);
    const Box* iloc = Find(inMeta, "iloc");
    const std::optional<QHash<quint32, Location>> locations =
        iloc ? Locations(file, *iloc) : std::optional<QHash<quint32, Location>>();
    for (const quint32 id : grids) {
        const std::optional<QByteArray> start =
            locations && locations->contains(id) ? ItemStart(file, locations->value(id), Find(inMeta, "idat"), 12)
                                                 : std::nullopt;
        if (!start) {
            scan.unreadable = true;
            continue;
        }
        // version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, output width and height.
        Reader r(*start, 0, start->size());
        r.skip(1);
        const quint32 flags = r.u8();
        const quint32 rows = r.u8() + 1;
        const quint32 columns = r.u8() + 1;
        const int fieldSize = (flags & 1) ? 4 : 2;
        const quint32 width = static_cast<quint32>(r.number(fieldSize));
        const quint32 height = static_cast<quint32>(r.number(fieldSize));
        if (r.failed()) {
            scan.unreadable = true;
            continue;
        }
        if (quint64(width) * height > quint64(scan.width) * scan.height) {
            scan.width = width;
            scan.height = height;
        }
        // The tiles must cover the picture: libheif leaves whatever lies beyond them as the
        // memory held it. Every image item has its size (ispe), so tiles without one, or a
        // grid without its rows times columns of tiles, are damage.
        const QList<quint32> tileIds = tiles.value(id);
        const bool everySize = std::all_of(
            tileIds.begin(), tileIds.end(), [&items](quint32 tile) { return items.sizes.contains(tile); });
        if (tileIds.size() != qsizetype(rows) * columns || !everySize) {
            scan.unreadable = true;
            continue;
        }
        if (LeavesAGap(width, height, rows, columns, tileIds, items)) {
            scan.uncovered = true;
        }

    }
    return scan;
}

} // namespace HeifGrid
