// The backup dialogs of vorax and the service tool Dedado with its window and dialogs.
#include <QDir>
#include <QListWidget>
#include <cstdio>

#include <QCheckBox>
#include "backup/backup.h"
#include "gui/backup/backup_dialogs.h"
#include "gui/dedado/dedado_dialogs.h"
#include "gui/dedado/dedado_window.h"
#include "service/initialization.h"
#include "service/restore.h"
#include "service/service_tool.h"
#include "settings/inisoubor.h"
#include "shots.h"
#include "text/cz.h"

namespace {

using namespace vrx;

// The demo station's tables and a backup directory beside them.
std::string prepare(shots::ShotContext& ctx) {
    // Only these five tables are initialized, which gives the backup, indexing and restore dialogs
    // real tables to work on.
    service::initializeTables({service::InitTable::Kody, service::InitTable::Filtry, service::InitTable::Hesla,
                               service::InitTable::Ctecky, service::InitTable::Histor},
                              nullptr);
    // The two subdirectories give the directory dialogs entries to list.
    std::string backupDir = ctx.env.dir.path() + "/zalohy";
    QDir().mkpath(QString::fromStdString(backupDir + "/leden"));
    QDir().mkpath(QString::fromStdString(backupDir + "/unor"));
    // All four backup directory keys point at the same directory. A failed write is reported, and
    // the picture is still taken.
    for (const char* key : {"SpolZaloha", "PrivZaloha", "ZalohaHist", "ZalohaAudit"}) {
        if (!settings().writeString("ADRESARE", key, backupDir)) std::fprintf(stderr, "cannot write %s\n", key);
    }
    return backupDir;
}

}  // namespace

VRX_SHOT("424_zaloha_spolecnych_tabulek") {
    prepare(ctx);
    std::unique_ptr<gui::ProgressDialog> d(gui::makeTablesBackupDialog(true, 26, nullptr, nullptr));
    // The dialog is started before the grab, so the picture shows it after its run began rather
    // than untouched.
    d->start();
    ctx.save(d.get(), "424_zaloha_spolecnych_tabulek");
}

VRX_SHOT("420_zaloha_upd") {
    // The log and audit backup pictures need no tables, so prepare() is not called for them.
    std::unique_ptr<gui::ConfirmDialog> d(gui::makeLogBackupDialog(30, nullptr, nullptr));
    ctx.save(d.get(), "420_zaloha_upd");
}

VRX_SHOT("420_zaloha_auditu") {
    std::unique_ptr<gui::ConfirmDialog> d(gui::makeAuditBackupDialog(24, nullptr, nullptr, nullptr));
    ctx.save(d.get(), "420_zaloha_auditu");
}

VRX_SHOT("407_adresar_zalohy") {
    prepare(ctx);
    gui::DirectoryDialog d(gui::sharedBackupDirectory(27), nullptr);
    ctx.save(&d, "407_adresar_zalohy");
}

VRX_SHOT("439_adresar_zalohy_upd") {
    prepare(ctx);
    // The setting is written before the dialog is constructed, so the dialog is built with the
    // switched-on value.
    if (!settings().writeNumber("UPD", "AutoZalohaUPD", 1)) std::fprintf(stderr, "cannot write AutoZalohaUPD\n");
    gui::DirectoryDialog d(gui::logArchiveDirectory(29), nullptr);
    ctx.save(&d, "439_adresar_zalohy_upd");
}

VRX_SHOT("dedado_hlavniokno") {
    gui::DedadoWindow w;
    ctx.save(&w, "dedado_hlavniokno");
}

VRX_SHOT("dedado_401_prihlaseni") {
    gui::ServiceLoginDialog d(nullptr);
    ctx.save(&d, "dedado_401_prihlaseni");
}

VRX_SHOT("dedado_402_adresar_tabulek") {
    prepare(ctx);
    gui::DirectoryDialog d(gui::sharedTablesDirectory(6), nullptr);
    ctx.save(&d, "dedado_402_adresar_tabulek");
}

VRX_SHOT("dedado_403_indexovani") {
    prepare(ctx);
    gui::ProgressDialog d("Indexování"_cz, 14, nullptr,
                          [](const backup::ProgressLine& line) { service::indexTables(line); });
    d.start();
    ctx.save(&d, "dedado_403_indexovani");
}

VRX_SHOT("dedado_403_obnova") {
    prepare(ctx);
    (void)backup::backupSharedTables(nullptr);
    gui::ProgressDialog d("Obnova společných tabulek"_cz, 9, nullptr, [&](const backup::ProgressLine& line) {
        (void)service::restoreTables(service::RestoreKind::Shared, ctx.env.shared, line);
    });
    d.start();
    ctx.save(&d, "dedado_403_obnova");
}

VRX_SHOT("dedado_404_inicializace") {
    prepare(ctx);
    gui::InitializationDialog d(nullptr);
    // Two tables are ticked before start() so the run has tables to initialize.
    d.box("kody")->setChecked(true);
    d.box("filtry")->setChecked(true);
    d.start();
    ctx.save(&d, "dedado_404_inicializace");
}

VRX_SHOT("dedado_o_programu") {
    gui::ServiceAboutDialog d;
    ctx.save(&d, "dedado_o_programu");
}
