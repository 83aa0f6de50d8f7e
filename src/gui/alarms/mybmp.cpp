/*
 * Reads a Windows bitmap file into memory, keeps the bytes after the 14-byte file header for
 * header queries, and decodes the whole file into a QImage for painting. load sets path_, dib_ and
 * image_ together, and only after the whole file has been read, so a failed load leaves all three
 * as they were. size and paletteEntries read header fields straight out of dib_ through
 * bounds-checked little-endian helpers that yield 0 past the end. draw uses only the decoded
 * image, and scaledLength is the integer proportion that both draw and the preview layout use.
 */
#include "gui/alarms/mybmp.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/files.h"

namespace vrx::gui {
namespace {

// dib_ starts right after these bytes, so the offsets used in size() and paletteEntries() count
// from the start of the bitmap header.
constexpr size_t kFileHeader = 14;
// The bitmap part is read in pieces of this many bytes, and a short read of any piece fails the
// whole load.
constexpr size_t kReadPiece = 16384;

// Little-endian 16-bit value at `at`, or 0 when the two bytes reach past the end, e.g. at 11 in a
// 12-byte buffer, since 13 > 12.
unsigned u16(const std::vector<unsigned char>& b, size_t at) {
    return at + 2 <= b.size() ? static_cast<unsigned>(b[at] | (b[at + 1] << 8)) : 0;
}

// Little-endian 32-bit value read as signed, so the bytes FF FF FF FF give -1; 0 when fewer than
// four bytes remain.
long s32(const std::vector<unsigned char>& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    const uint32_t v = static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                       (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    return static_cast<int32_t>(v);
}

}  // namespace

int scaledLength(long long a, long long b, long long c) {
    if (c == 0) return 0;
    // Computed in 64 bits, e.g. 1000 * 2000 / 100 gives 20000; a negative result clamps to 0 and a
    // larger one to QWIDGETSIZE_MAX.
    const long long v = a * b / c;
    return static_cast<int>(std::clamp<long long>(v, 0, QWIDGETSIZE_MAX));
}

bool MYBMP::load(const std::string& path) {
    FILE* f = std::fopen(platform::fsPath(path).c_str(), "rb");
    if (!f) return false;
    unsigned char header[kFileHeader];
    if (std::fread(header, 1, kFileHeader, f) != kFileHeader || header[0] != 'B' || header[1] != 'M') {
        std::fclose(f);
        return false;
    }
    // The length comes from the file itself, not from the header's size field.
    std::fseek(f, 0, SEEK_END);
    const long length = std::ftell(f);
    // After measuring, the position goes back to just past the header so the read loop continues
    // at byte 14.
    std::fseek(f, static_cast<long>(kFileHeader), SEEK_SET);
    // Refuses a length below the header, including the -1 of a failed ftell, before the
    // subtraction below could wrap.
    if (length < static_cast<long>(kFileHeader)) {
        std::fclose(f);
        return false;
    }
    // e.g. a 1078-byte file gives a dib_ of 1064 bytes.
    std::vector<unsigned char> dib(static_cast<size_t>(length) - kFileHeader);
    for (size_t done = 0; done < dib.size();) {
        const size_t piece = std::min(kReadPiece, dib.size() - done);
        // Nothing of the object has been changed yet, so on this failure the picture held before
        // stays.
        if (std::fread(dib.data() + done, 1, piece, f) != piece) {
            std::fclose(f);
            return false;
        }
        done += piece;
    }
    std::fclose(f);
    // QImage needs the complete file, so the header is put back in front of the bitmap bytes; dib_
    // itself keeps them without it.
    std::vector<unsigned char> whole(header, header + kFileHeader);
    whole.insert(whole.end(), dib.begin(), dib.end());
    // Only the first 255 characters of the path are kept.
    path_ = path.substr(0, 255);
    dib_ = std::move(dib);
    // If decoding fails, image_ is null while load still returns true: draw then paints nothing,
    // but size() still answers from dib_.
    image_ = QImage::fromData(whole.data(), static_cast<int>(whole.size()), "BMP");
    return true;
}

bool MYBMP::size(int& width, int& height) const {
    // The first field of the bitmap header is its length: 12 selects 16-bit sizes, and 40 or more
    // selects 32-bit ones.
    const unsigned headerSize = u16(dib_, 0);
    if (headerSize == 12) {
        width = static_cast<int>(u16(dib_, 4));
        height = static_cast<int>(u16(dib_, 6));
        return true;
    }
    // Twelve bytes cover both 32-bit fields. A width of 0 or less, or a height of 0, answers
    // false, although the outputs are already set.
    if (headerSize >= 40 && dib_.size() >= 12) {
        width = static_cast<int>(s32(dib_, 4));
        // e.g. a stored height of -300 gives 300.
        height = static_cast<int>(std::labs(s32(dib_, 8)));  // negative: rows stored top-down
        return width > 0 && height > 0;
    }
    return false;
}

int MYBMP::paletteEntries() const {
    const unsigned headerSize = u16(dib_, 0);
    // The bit count sits at offset 10 in the 12-byte form and at offset 14 in the later forms.
    const unsigned bits = headerSize == 12 ? u16(dib_, 10) : u16(dib_, 14);
    // 1, 4 and 8 bits per pixel address 2, 16 and 256 colours; any other bit count gives 0.
    const int byBits = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (headerSize == 12) return byBits;
    if (headerSize < 40) return 0;
    // The field is unsigned; a count beyond what the bit count can address (or "negative") is
    // no palette size, and the bit count's is used.
    const long used = s32(dib_, 32);
    // e.g. with 8 bits, a used count of 0 gives 256, 17 gives 17 and 300 gives 256; with 24 bits
    // byBits is 0, so any used count gives 0.
    return used > 0 && used <= byBits ? static_cast<int>(used) : byBits;
}

void MYBMP::draw(QPainter& p, int x, int y, int width, int height) const {
    // A file that loaded but did not decode paints nothing.
    if (image_.isNull()) return;
    if (width == 0) {
        // With width 0, a 200 × 100 picture and height 150 become 300 × 150: the next line still
        // reads the original height, because height is overwritten only there.
        width = scaledLength(image_.width(), height, 100);
        height = scaledLength(image_.height(), height, 100);
    }
    // Rows and columns are dropped or repeated, never blended.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(x, y, width, height), image_);
}

}  // namespace vrx::gui
