#pragma once
// The first look of a windowed program at its settings file, before anything reads or writes it.
namespace vrx::gui {

// Whether the program's settings file (setSettingsFile) can serve. When it cannot (unreadable, a
// directory or another non-file in its place, binary data instead of text), the cause naming the
// file goes to standard error and, after a beep, into a box (caption "Chyba") saying that the
// program ends; the caller then ends without touching the file. SIGTERM and SIGINT close the box as
// its button does. A missing file serves: it reads as the defaults.
[[nodiscard]] bool settingsServeAtStart();

}  // namespace vrx::gui
