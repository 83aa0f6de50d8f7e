#pragma once
// Qt's own texts in Czech: the standard buttons, the window menu of the log windows, the file and
// colour choosers. Every windowed program calls this right after creating its application object.
#include <QString>

namespace vrx::gui {

// Loads Qt's Czech translations (Debian package qt6-translations-l10n) into the application and
// makes Czech the default locale. False, with the cause in `error`, when the catalogue is missing.
[[nodiscard]] bool installCzechTranslations(QString* error = nullptr);

}  // namespace vrx::gui
