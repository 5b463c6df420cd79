#include "JpegScans.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char kMarkerStart = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kDefineHuffmanTable = 0xC4, kJpegExtension = 0xC8, kDefineArithmeticCoding = 0xCC;
constexpr unsigned char kDefineQuantTable = 0xDB;
constexpr unsigned char kTemporary = 0x01;
constexpr unsigned char kFirstRestart = 0xD0;
constexpr unsigned char kLastRestart = 0xD7;
// Below this, markers are reserved: libjpeg refuses one between segments,
// and its restart resynchronisation steps over one in entropy-coded data.
constexpr unsigned char kFirstCodedMarker = 0xC0;

int Refused(const char** why, const char* reason) {
    if (why) *why = reason;
    return -1;
}

bool IsRestart(unsigned char marker) { return marker >= kFirstRestart && marker <= kLastRestart; }

// The markers libjpeg stops on with an unknown-marker error: JPG, DHP, EXP
// and JPG0 to JPG13, besides the reserved ones.
bool IsRefusedMarker(unsigned char marker) {
    return marker < kFirstCodedMarker || marker == 0xC8 || marker == 0xDE || marker == 0xDF ||
           (marker >= 0xF0 && marker <= 0xFD);
}

// Where the entropy-coded data from at ends: the offset of the 0xFF that
// starts the marker ending it, or of the run of 0xFF bytes the data ends in
// (fill bytes, whatever follows them), or size. *restarts counts the
// restart markers inside it.
size_t EndOfEntropyData(const unsigned char* data, size_t size, size_t at, uint64_t* restarts) {
    while (at < size) {
        const void* found = std::memchr(data + at, kMarkerStart, size - at);
        if (!found) return size;
        const size_t start = static_cast<size_t>(static_cast<const unsigned char*>(found) - data);
        size_t next = start + 1;
        while (next < size && data[next] == kMarkerStart) ++next;  // fill bytes
        if (next >= size) return start;
        const unsigned char byte = data[next];
        // A stuffed 0xFF data byte (0xFF 0x00), a restart marker or a
        // reserved marker: the scan's data goes on after it.
        if (byte == 0x00 || IsRestart(byte) || byte < kFirstCodedMarker) {
            if (IsRestart(byte)) ++*restarts;
            at = next + 1;
            continue;
        }
        return start;
    }
    return size;
}

bool IsFrameHeader(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kDefineHuffmanTable && marker != kJpegExtension &&
           marker != kDefineArithmeticCoding;
}

constexpr unsigned kBlockSide = 8;
constexpr unsigned kLastCoefficient = 63;

uint64_t CeilDiv(uint64_t value, uint64_t by) { return (value + by - 1) / by; }

// The estimate of a file of millions of scans over a frame of 65535x65535
// pixels and 255 components passes what 64 bits hold: it stops at the top.
void AddWork(uint64_t* total, uint64_t work) { *total = work > UINT64_MAX - *total ? UINT64_MAX : *total + work; }
uint64_t MultiplyWork(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

struct Component {
    unsigned id;
    unsigned h, v;  // sampling factors
};

// The frame as libjpeg sizes it: its components' sampling, and the
// blocks each takes alone and within a scan of several (padded to whole
// MCUs).
class Frame {
public:
    bool Read(const unsigned char* body, size_t length, unsigned char marker) {
        if (length < 6) return false;
        height = uint32_t(body[1]) << 8 | body[2];
        width = uint32_t(body[3]) << 8 | body[4];
        const size_t count = body[5];
        if (length < 6 + 3 * count) return false;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* field = body + 6 + 3 * i;
            const unsigned h = field[1] >> 4, v = field[1] & 15;
            if (h == 0 || v == 0) return false;  // libjpeg refuses the frame
            components.push_back({field[0], h, v});
            maxH = h > maxH ? h : maxH;
            maxV = v > maxV ? v : maxV;
        }
        arithmetic = marker >= 0xC9;
        progressive = marker == 0xC2 || marker == 0xCA || marker == 0xC6 || marker == 0xCE;
        return !components.empty();
    }
    const Component* Find(unsigned id) const {
        for (const Component& component : components)
            if (component.id == id) return &component;
        return nullptr;
    }
    uint64_t BlocksAlone(const Component& c) const {
        return CeilDiv(CeilDiv(uint64_t(width) * c.h, maxH), kBlockSide) *
               CeilDiv(CeilDiv(uint64_t(height) * c.v, maxV), kBlockSide);
    }
    uint64_t BlocksInterleaved(const Component& c) const {
        return CeilDiv(width, uint64_t(kBlockSide) * maxH) * CeilDiv(height, uint64_t(kBlockSide) * maxV) * c.h * c.v;
    }
    uint64_t AllBlocks() const {
        uint64_t blocks = 0;
        for (const Component& component : components) blocks += BlocksAlone(component);
        return blocks;
    }

    uint32_t width = 0, height = 0;
    bool arithmetic = false, progressive = false;

private:
    std::vector<Component> components;
    unsigned maxH = 0, maxV = 0;
};

// The blocks of the components a scan names, and the coefficients of its
// band in each (a DC scan's one, a sequential scan's 64).
struct ScanBlocks {
    uint64_t blocks = 0;
    uint64_t mcuBlocks = 0;  // the blocks of one MCU
    uint64_t band = 0;
    unsigned components = 0;
};

ScanBlocks BlocksOfScan(const Frame& frame, const unsigned char* body, size_t length) {
    ScanBlocks scan;
    if (length < 1 || length < 1 + 2 * size_t(body[0]) + 3) return scan;
    const size_t count = body[0];
    const unsigned char* band = body + 1 + 2 * count;
    const unsigned start = band[0], end = band[1];
    scan.band = end >= start && end <= kLastCoefficient ? end - start + 1 : 0;
    scan.components = unsigned(count);
    for (size_t i = 0; i < count; ++i) {
        const Component* component = frame.Find(body[1 + 2 * i]);
        if (!component) continue;  // libjpeg stops on an unknown component
        scan.blocks += count == 1 ? frame.BlocksAlone(*component) : frame.BlocksInterleaved(*component);
        scan.mcuBlocks += count == 1 ? 1 : uint64_t(component->h) * component->v;
    }
    return scan;
}

// A scan's decode: its setup, its blocks and its data at the price of its
// coding. Huffman codes are bounded twice: by the coefficients of the
// band in every block, and by the bits of data (one a code at the least)
// with the one MCU libjpeg decodes from zeros once the data is spent.
uint64_t ScanNs(const Frame* frame, const unsigned char* body, size_t length, uint64_t bytes, uint64_t restarts) {
    const unsigned components = length >= 1 ? body[0] : 0;
    uint64_t ns = kJpegScanNs + uint64_t(components) * kJpegScanComponentNs;
    const bool arithmetic = frame && frame->arithmetic;
    const ScanBlocks scan = frame ? BlocksOfScan(*frame, body, length) : ScanBlocks{};
    if (arithmetic) {
        AddWork(&ns, MultiplyWork(scan.blocks, kJpegArithmeticBlockNs + scan.band * kJpegArithmeticCoefficientNs));
        AddWork(&ns, MultiplyWork(bytes, kJpegArithmeticByteNs));
        AddWork(&ns, MultiplyWork(restarts, kJpegArithmeticRestartNs));
        return ns;
    }
    AddWork(&ns, MultiplyWork(scan.blocks, kJpegHuffmanBlockNs));
    const uint64_t byBlocks = MultiplyWork(scan.blocks, scan.band);
    uint64_t byBits = MultiplyWork(scan.mcuBlocks, scan.band);
    AddWork(&byBits, MultiplyWork(bytes, 8));
    AddWork(&ns, MultiplyWork(byBlocks < byBits ? byBlocks : byBits, kJpegHuffmanCodeNs));
    AddWork(&ns, MultiplyWork(bytes, kJpegHuffmanByteNs));
    AddWork(&ns, MultiplyWork(restarts, kJpegHuffmanRestartNs));
    return ns;
}

// The Huffman tables a DHT segment holds, as libjpeg reads them: each its
// class and slot, 16 counts and the codes' symbols.
uint64_t HuffmanTables(const unsigned char* body, size_t length) {
    uint64_t tables = 0;
    size_t at = 0;
    while (length - at >= 17) {
        size_t symbols = 0;
        for (size_t i = 1; i <= 16; ++i) symbols += body[at + i];
        ++tables;
        at += 17 + symbols;
        if (at > length) break;
    }
    return tables;
}

// The frame's output: every pixel into the surface, every block of every
// component through its inverse transform.
uint64_t OutputNs(const Frame& frame) {
    const uint64_t pixels = uint64_t(frame.width) * frame.height;
    uint64_t ns = MultiplyWork(pixels, kJpegOutputPixelNs);
    AddWork(&ns,
            MultiplyWork(frame.AllBlocks(), frame.progressive ? kJpegProgressiveOutputBlockNs : kJpegOutputBlockNs));
    return ns;
}

}  // namespace

int MeasureJpegWork(const unsigned char* data, size_t size, JpegWork* work, const char** why) {
    *work = JpegWork{};
    if (!data || size < 2 || data[0] != kMarkerStart || data[1] != kStartOfImage)
        return Refused(why, "not a JPEG (no start-of-image marker)");
    uint64_t* ns = &work->nanoseconds;
    AddWork(ns, CeilDiv(MultiplyWork(size, kJpegFileKilobyteNs), 1024));
    Frame frame;
    bool framed = false;
    size_t at = 2;
    for (;;) {
        // Stray bytes before a marker, and 0xFF 0x00 pairs among them, are
        // skipped, as libjpeg skips them (with a warning), one by one.
        const size_t looseFrom = at;
        while (at < size && data[at] != kMarkerStart) ++at;
        while (at < size && data[at] == kMarkerStart) ++at;
        AddWork(ns, MultiplyWork(at - looseFrom, kJpegLooseByteNs));
        if (at >= size) break;
        const unsigned char marker = data[at++];
        if (marker == 0x00 || marker == kTemporary || IsRestart(marker)) {
            AddWork(ns, kJpegLooseByteNs);
            continue;
        }
        if (marker == kEndOfImage) break;
        if (marker == kStartOfImage) return Refused(why, "JPEG with a second start-of-image marker");
        if (IsRefusedMarker(marker)) return Refused(why, "JPEG with a reserved marker between its segments");
        if (size - at < 2) break;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2) return Refused(why, "JPEG segment length damaged");
        if (length > size - at) break;
        const unsigned char* body = data + at + 2;
        at += length;
        AddWork(ns, kJpegSegmentNs);
        if (marker == kDefineHuffmanTable) {
            AddWork(ns, MultiplyWork(HuffmanTables(body, length - 2), kJpegHuffmanTableNs));
            AddWork(ns, MultiplyWork(length, kJpegHuffmanTableByteNs));
        }
        if (marker == kDefineQuantTable) AddWork(ns, MultiplyWork(length, kJpegQuantTableByteNs));
        if (IsFrameHeader(marker) && !framed) {
            framed = frame.Read(body, length - 2, marker);
            if (framed) AddWork(ns, OutputNs(frame));
            work->arithmetic = frame.arithmetic;
            work->progressive = frame.progressive;
        }
        if (marker == kStartOfScan) {
            ++work->scans;
            const size_t dataStart = at;
            uint64_t restarts = 0;
            at = EndOfEntropyData(data, size, at, &restarts);
            AddWork(ns, ScanNs(framed ? &frame : nullptr, body, length - 2, at - dataStart, restarts));
        }
    }
    return 1;
}
