// The acceptance of an alarm picture: an arbitrary file loaded as a Windows bitmap, its size and
// palette read from the header, its place in the preview computed and the picture drawn.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_util.h"
#include "gui/alarms/mybmp.h"
#include "gui/alarms/picture_preview.h"

using namespace vrx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchDir() + "/PICTURE.BMP";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fuzz::fail("picture file not written");
    }
    gui::MYBMP picture;
    const bool loaded = picture.load(path);
    VRX_FUZZ_CHECK(loaded == (size >= 14 && data[0] == 'B' && data[1] == 'M'));
    if (!loaded) return 0;
    int width = 0, height = 0;
    if (picture.size(width, height)) {
        VRX_FUZZ_CHECK(width >= 0 && height >= 0);
        const QRect r = gui::previewRect(400, 300, width, height);
        VRX_FUZZ_CHECK(r.width() >= 0 && r.height() >= 0);
    }
    const int entries = picture.paletteEntries();
    VRX_FUZZ_CHECK(entries >= 0);
    QImage canvas(32, 24, QImage::Format_RGB32);
    QPainter p(&canvas);
    picture.draw(p, 0, 0, 32, 24);
    picture.draw(p, 2, 2, 0, 50);
    return 0;
}
