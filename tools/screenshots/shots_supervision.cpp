// The supervision rules dialog with a rule of each kind.
#include <QListWidget>

#include "db/tables.h"
#include "gui/supervision/supervision_dialog.h"
#include "shots.h"
#include "supervision/rules.h"
#include "text/cz.h"

namespace {

using namespace vrx;

VRX_SHOT("490_pravidla_dozoru") {
    ctx.station.rights = operators::fullRights();
    TABFILTRY f;
    shots::must(f.create() && f.open(0, 1, 0), "FILTRY");
    // Both masks are filters the rules below name as their action filter, so each rule refers to
    // an existing filter.
    for (const char* mask : {"POPLACH", "DOZOR"}) {
        f.clearRecord();
        setText(f.rec.Maska, mask);
        f.rec.Denik = 2;
        shots::must(f.save(1), "filter");
    }
    TABAUDIT a;
    shots::must(a.create(), "AUDIT");
    supervision::Rule line;
    line.kind = supervision::RuleKind::LineSilence;
    line.name = "Linka ústředny"_cz;
    // Fifteen minutes: 15 * 60 = 900 seconds.
    line.limitSeconds = 15 * 60;
    line.actionFilter = "DOZOR";
    supervision::Rule test;
    test.kind = supervision::RuleKind::FilterSilence;
    test.name = "Denní test spojení"_cz;
    // A day plus an hour: 25 * 3600 = 90000 seconds.
    test.limitSeconds = 25 * 3600;
    test.maskA = "TEST*OK";
    test.typeA = 1;
    test.actionFilter = "DOZOR";
    supervision::Rule mains;
    mains.kind = supervision::RuleKind::MissingRestore;
    mains.name = "Výpadek sítě bez obnovy"_cz;
    // Thirty seconds between the two masks.
    mains.limitSeconds = 30;
    mains.maskA = "VYPADEK SITE";
    mains.maskB = "OBNOVA SITE";
    mains.actionFilter = "POPLACH";
    std::string error;
    // Stored in the order line, test, mains, so mains is third. Each store, like each step above,
    // goes through shots::must with a label.
    for (supervision::Rule* r : {&line, &test, &mains}) shots::must(supervision::storeRule(*r, error), "rule");
    // The dialog is built only after the rights, filters and rules exist.
    gui::DLGDOZOR dialog(ctx.station);
    // The restore rule chosen in the list, its fields below.
    if (auto* list = dialog.findChild<QListWidget*>(QStringLiteral("49001"))) list->setCurrentRow(2);
    ctx.save(&dialog, "490_pravidla_dozoru");
}

}  // namespace
