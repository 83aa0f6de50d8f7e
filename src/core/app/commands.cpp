/*
 * Describes the main menu as static tables and decides whether a command may run now. kCommands is
 * indexed by command number minus kFirstCommand, and the per-menu item lists refer into it by
 * number; the alarm acknowledgement command lives outside the table with its own entry.
 * fillApplicationState copies the application's part of a CommandState, checkCommand turns that
 * state into a Refusal, and presentRefusal beeps or shows it.
 */
#include "app/commands.h"

#include <array>

#include "app/strings.h"
#include "devices/ustrlist.h"
#include "text/cz.h"

namespace vrx::app {
namespace {

// Short names for the flag bits, only to keep the table rows readable.
constexpr unsigned kView = kRefusedInViewing;
constexpr unsigned kRun = kNeedsRunConditions;
constexpr unsigned kPause = kIgnoredWhilePaused;

using enum MenuGroup;

// The run-conditions texts: the filter commands carry their text without diacritics.
const char* const kRunPlain = "Nejsou splneny podmínky pro beh programu"_cz;
const char* const kRunFull = "Nejsou splněny podmínky pro běh programu"_cz;

// Each entry's position must equal its number minus kFirstCommand, because commandInfo indexes by
// that difference; an entry out of order would describe the wrong command. The text after '\b' is
// the shortcut shown beside the item, and the third field is the function key that commandForKey
// searches.
const std::array<CommandInfo, kLastMenuCommand - kFirstCommand + 1> kCommands = {{
    {20101, "&Přihlášení ... \bF2"_cz, 2, System, 0, nullptr},
    {20102, "&Odhlášení ... \bF3"_cz, 3, System, 0, nullptr},
    {20103, "&Změna hesla ..."_cz, 0, System, 0, nullptr},
    {20104, "Ope&rátoři ..."_cz, 0, System, 0, nullptr},
    {20105, "&Konec ..."_cz, 0, System, 0, nullptr},
    {20106, "&Uživatelé karet ..."_cz, 0, Tables, 0, nullptr},
    {20107, "Č&tečky ..."_cz, 0, Tables, 0, nullptr},
    {20108, "&Přítomnost ..."_cz, 0, Tables, 0, nullptr},
    // F8 is in the accelerator table although the item shows no key.
    {20109, "E&xport ..."_cz, 8, Tables, kView, nullptr},
    {20110, "&Nastavení exportu ..."_cz, 0, Tables, kView, nullptr},
    {20111, "&Databáze filtrů ..."_cz, 0, Tables, kRun, kRunPlain},
    {20112, "&Filtry aplikovat na ÚPD ..."_cz, 0, Tables, kRun, kRunPlain},
    {20113, "Filtry aplikovat na &EPD ..."_cz, 0, Tables, kRun, kRunPlain},
    {20114, "A&rchiv ÚPD ..."_cz, 0, Logs, kPause, nullptr},
    {20115, "Archív a&uditu ..."_cz, 0, Logs, kPause, nullptr},
    {20116, "&Najdi ... \b F6"_cz, 6, Logs, 0, nullptr},
    {20117, "&Záloha úplného provoz. deníku ... \bF9"_cz, 9, Backup, kView, nullptr},
    {20118, "&Vyprázdnění úplného provoz. deníku ..."_cz, 0, Logs, kRun, kRunFull},
    {20119, "Záloha &sdílených tabulek ..."_cz, 0, Backup, kView, nullptr},
    {20120, "Záloha &privátních tabulek ..."_cz, 0, Backup, 0, nullptr},
    {20121, "Záloha &auditu ..."_cz, 0, Backup, kView, nullptr},
    {20122, "Tisk &deníků ..."_cz, 0, Print, kPause, nullptr},
    {20123, "Tisk &tabulek ..."_cz, 0, Print, kPause, nullptr},
    {20124, "&Nastavení tisku ..."_cz, 0, Print, 0, nullptr},
    {20125, "Č&tení ..."_cz, 0, HwBuffer, kView, nullptr},
    {20126, "&Mazání ..."_cz, 0, HwBuffer, kView, nullptr},
    {20127, "Úplný provozní &deník ..."_cz, 0, Logs, kPause, nullptr},
    {20128, "&Extrakt provozního deníku ... \bF4"_cz, 4, Logs, kPause, nullptr},
    {20129, "&Audit ... \b F5"_cz, 5, Logs, kPause, nullptr},
    {20130, "Sériový &port ..."_cz, 0, Settings, 0, nullptr},
    {20131, "Ú&středna ..."_cz, 0, Settings, 0, nullptr},
    {20132, "&Režim programu ..."_cz, 0, Settings, 0, nullptr},
    {20133, "Adresář sdílených tabulek ..."_cz, 0, Settings, 0, nullptr},
    {20134, "Adresář privátních tabulek ..."_cz, 0, Settings, 0, nullptr},
    {20135, "Adresář zálohy ÚPD ..."_cz, 0, Settings, kView, nullptr},
    {20136, "Adresář zálohy sdílených tabulek ..."_cz, 0, Settings, kView, nullptr},
    {20137, "Adresář zálohy privátních tabulek ..."_cz, 0, Settings, 0, nullptr},
    {20138, "Adresář zálohy auditu ..."_cz, 0, Settings, kView, nullptr},
    {20139, "Adresář zvuků a obrázků ..."_cz, 0, Settings, 0, nullptr},
    {20140, "Vložené programy ..."_cz, 0, Settings, 0, nullptr},
    {20141, "&Zobrazení &alarmů"_cz, 0, Alarms, 0, nullptr},
    {20142, "&Umlčení zvukové signalizace"_cz, 0, Alarms, 0, nullptr},
    {20143, "&Pauza \bF7"_cz, 7, Logs, 0, nullptr},
    {20144, "Připojené s&tanice ..."_cz, 0, System, kView, nullptr},
    {20145, "&Start"_cz, 0, System, 0, nullptr},
    {20146, "&O aplikaci ..."_cz, 0, Help, 0, nullptr},
    {20147, "&Příručka ... \b F1"_cz, 1, Help, 0, nullptr},
}};

// The menus in their listed order; menuItems gives each group its item list.
const std::array<MenuInfo, 9> kMenus = {{
    {System, "&Systém"_cz},
    {Tables, "&Tabulky"_cz},
    {Logs, "&Deníky"_cz},
    {Backup, "&Zálohy"_cz},
    {Print, "T&isk"_cz},
    {HwBuffer, "&HW buffer"_cz},
    {Settings, "&Nastavení"_cz},
    {Alarms, "&Alarmy"_cz},
    {Help, "Nápo&věda"_cz},
}};

// Command numbers in menu order; the zeros divide each list into groups.
constexpr int kSystemItems[] = {20101, 20102, 20103, 0, 20104, 20144, 0, 20145, 0, 20105};
constexpr int kTablesItems[] = {20106, 20107, 20108, 0, 20109, 20110, 0, 20111, 20112, 20113};
constexpr int kLogsItems[] = {20127, 20128, 20129, 0, 20114, 20115, 0, 20116, 20118, 0, 20143};
constexpr int kBackupItems[] = {20117, 20119, 20120, 20121};
constexpr int kPrintItems[] = {20122, 20123, 0, 20124};
constexpr int kHwBufferItems[] = {20125, 20126};
constexpr int kSettingsItems[] = {20130, 20131, 20132, 0, 20133, 20134, 0, 20135, 20136, 20137, 20138, 0, 20139, 20140};
// kAcknowledgementsCommand is not in kCommands, so it has its own entry below.
constexpr int kAlarmsItems[] = {20141, 20142, 0, kAcknowledgementsCommand};
constexpr CommandInfo kAcknowledgements = {kAcknowledgementsCommand, "&Potvrzení alarmů ..."_cz, 0, Alarms, 0, nullptr};
constexpr int kHelpItems[] = {20147, 0, 20146};

Refusal message(const char* caption, const char* text, platform::Icon icon) {
    return Refusal{Refusal::Message, caption, text, icon};
}

// Panel families whose card users and readers the attendance tables describe.
bool attendancePanel(int type) {
    return type == kPanelGalaxy || type == kPanelPc4020V30 || type == kPanelPc4020V33 || type == kPanelPc6010;
}

}  // namespace

std::span<const MenuInfo> menus() {
    return kMenus;
}

// Every MenuGroup enumerator has a list; the empty span after the switch is reached only for a
// value outside them.
std::span<const int> menuItems(MenuGroup group) {
    switch (group) {
        case System:
            return kSystemItems;
        case Tables:
            return kTablesItems;
        case Logs:
            return kLogsItems;
        case Backup:
            return kBackupItems;
        case Print:
            return kPrintItems;
        case HwBuffer:
            return kHwBufferItems;
        case Settings:
            return kSettingsItems;
        case Alarms:
            return kAlarmsItems;
        case Help:
            return kHelpItems;
    }
    return {};
}

std::span<const CommandInfo> menuCommands() {
    return kCommands;
}

int rightCommand(int number) {
    // Maps the acknowledgement command to 20129 ("&Audit ...") and passes every other number
    // through unchanged.
    return number == kAcknowledgementsCommand ? 20129 : number;
}

const CommandInfo* commandInfo(int number) {
    if (number == kAcknowledgementsCommand) return &kAcknowledgements;
    // Numbers outside the table give null, which checkCommand treats as nothing to refuse.
    if (number < kFirstCommand || number > kLastMenuCommand) return nullptr;
    return &kCommands[static_cast<size_t>(number - kFirstCommand)];
}

int commandForKey(int functionKey) {
    // Keys outside F1–F9 give 0 without a search, so entries with key 0 never match; the first
    // entry with the key wins, e.g. 8 → 20109 and 1 → 20147.
    if (functionKey < 1 || functionKey > 9) return 0;
    for (const auto& c : kCommands) {
        if (c.key == functionKey) return c.number;
    }
    return 0;
}

std::string menuLabel(const CommandInfo& c) {
    std::string s(c.menuText);
    // "&Najdi ... \b F6" becomes "&Najdi ...": the text before '\b' with trailing blanks removed;
    // without '\b' the text is returned whole.
    const size_t b = s.find('\b');
    if (b == std::string::npos) return s;
    s.resize(b);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string commandHint(int number) {
    // The string-table text cut to at most 99 bytes; a shorter text is returned whole.
    return std::string(stringTable(number)).substr(0, 99);
}

std::string commandTooltip(int number) {
    // The same text cut to 63 bytes for the tool tip.
    return std::string(stringTable(number)).substr(0, 63);
}

void fillApplicationState(CommandState& s, const APLIKACE& app) {
    s.mode = app.runMode;
    s.runConditions = app.runConditionsHold();
    s.loggedIn = app.loggedIn;
    s.panelType = app.panels.chosenType();
    s.hasDecoder = app.device != nullptr;
    // Without a reader, the two reader fields keep whatever s already held; paused, historyEmpty
    // and fullLogWindowOpen are not filled here.
    if (app.device && app.device->reader()) {
        s.hardwareBufferReader = app.device->reader()->isHardwareBuffer();
        s.continuousReading = app.device->reader()->isContinuous();
    }
    s.onlineExporter = app.exporter != nullptr;
}

Refusal checkCommand(int number, const CommandState& s) {
    const CommandInfo* c = commandInfo(number);
    // A number with no description is not refused.
    if (!c) return {};
    // The flag checks run in this order, so a paused command is ignored before viewing mode or run
    // conditions are looked at; e.g. 20114 while paused returns Ignore, which presentRefusal
    // neither beeps for nor shows.
    if ((c->flags & kIgnoredWhilePaused) && s.paused) return Refusal{Refusal::Ignore};
    if ((c->flags & kRefusedInViewing) && s.mode == RunMode::Viewing) {
        return message("Informace", "Funkce není k dispozici\nv režimu prohlížeč"_cz, platform::Icon::Warning);
    }
    if ((c->flags & kNeedsRunConditions) && !s.runConditions) {
        // The text is the entry's own: kRunPlain for the filter commands, kRunFull for 20118.
        return message("Chyba", c->runConditionsText, platform::Icon::Warning);
    }
    // Without a historyEmpty callback the history counts as not empty, so the emptiness checks
    // pass.
    const auto empty = [&] { return s.historyEmpty && s.historyEmpty(); };
    switch (number) {
        case 20102:
            if (!s.loggedIn) return Refusal{Refusal::Beep};
            break;
        case 20106:
        case 20107:
            // Card users and readers only beep unless the chosen panel is one of the four
            // attendance families.
            if (!attendancePanel(s.panelType)) return Refusal{Refusal::Beep};
            break;
        case 20109:
            // Batch export is refused first on empty history, then while an online exporter
            // exists.
            if (empty()) return message("Informace", "Tabulka historie je prázdná"_cz, platform::Icon::Warning);
            if (s.onlineExporter) {
                return message("Informace",
                               "Nelze provádět dávkový export pokud probíhá online export.\n"
                               "Zastavte nejdříve online export."_cz,
                               platform::Icon::Warning);
            }
            break;
        case 20118:
            if (empty()) {
                return message("Informace", "Úplný provozní deník je prázdný"_cz, platform::Icon::Information);
            }
            break;
        case 20125:
        case 20126:
            // The hardware-buffer commands need, in this order, a decoder, a hardware-buffer
            // reader, and continuous reading switched off; the first check that fails gives its
            // message.
            if (!s.hasDecoder) {
                return message("Informace",
                               "Není nastavena ústředna. Nastavení se provádí v menu Nastavení/Ústředna"_cz,
                               platform::Icon::Warning);
            }
            if (!s.hardwareBufferReader) {
                return message("Informace",
                               "Není nastaven HW-buffer. Nastavení se provádí v menu Nastavení/Sériový port"_cz,
                               platform::Icon::Warning);
            }
            if (s.continuousReading) {
                return message("Informace", "Vypněte průběžné čtení HW-bufferu v menu Nastavení/Sériový port"_cz,
                               platform::Icon::Warning);
            }
            break;
        case 20127:
            // The full operating log needs its window open; otherwise the run-conditions message
            // is returned.
            if (!s.fullLogWindowOpen) {
                return message("Chyba", "Nejsou splněny podmínky pro běh programu."_cz, platform::Icon::Warning);
            }
            break;
        default:
            break;
    }
    return {};
}

void presentRefusal(const Refusal& r) {
    // Beep and Message both beep; only Message shows a box, and Ignore or an empty refusal does
    // nothing.
    if (r.kind == Refusal::Beep || r.kind == Refusal::Message) platform::messages().beep();
    if (r.kind == Refusal::Message) platform::messages().show(r.caption, r.text, r.icon);
}

}  // namespace vrx::app
