#pragma once
// The product's own icons, drawn here rather than read from files: the programs' icons (also written
// out as the desktop's icon files at build time) and the icon of the log windows.
#include <QIcon>
#include <QImage>

namespace vrx::gui {

enum class ProductIcon { Vorax, Dedado, VoraxTisk, LogWindow, Help };

// The icon drawn at the usual sizes (16 to 256 pixels); built once per kind.
const QIcon& productIcon(ProductIcon kind);
// One size of it.
QImage drawProductIcon(ProductIcon kind, int size);

}  // namespace vrx::gui
