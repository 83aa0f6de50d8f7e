#pragma once
// The dialogs of the backups, shared by the station and the service tool: the progress dialog
// (table backups, restores, indexing), the confirmation dialog (log and audit backups) and the
// directory dialog with its list of subdirectories.
#include <QDialog>
#include <functional>
#include <string>

#include "backup/backup.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace vrx::gui {

// Opens the program's help at a context number.
using HelpFn = std::function<void(int context)>;

// "Průběh" under its own caption: a list of lines, "Spustit", "Zpět", "Nápověda". "Spustit" clears
// the list, is disabled while `run` works and adds every line `run` reports; the dialog stays open.
class ProgressDialog : public QDialog {
    Q_OBJECT
  public:
    using Run = std::function<void(const backup::ProgressLine& line)>;
    ProgressDialog(const std::string& caption, int helpContext, HelpFn help, Run run, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    QPushButton* runButton() const { return run_; }
    void start();

  private:
    Run runFn_;
    QListWidget* list_;
    QPushButton* run_;
};

// "Potvrzení" under its own caption: two lines of text, "Vykonat" and "Zpět". "Vykonat" runs the
// backup with the button disabled; the dialog closes (accepted) when the backup was made.
class ConfirmDialog : public QDialog {
    Q_OBJECT
  public:
    using Run = std::function<backup::Outcome()>;
    ConfirmDialog(const std::string& caption, const std::string& line1, const std::string& line2, int helpContext,
                  HelpFn help, Run run, QWidget* parent = nullptr);
    QPushButton* runButton() const { return run_; }
    void execute();

  private:
    Run runFn_;
    QPushButton* run_;
};

// What a directory dialog sets.
struct DirectorySetting {
    std::string caption;    // "Nastavení adresáře zálohy společných tabulek", ...
    const char* section;    // "ADRESARE"
    const char* key;        // "SpolZaloha", ...
    int maxChars;           // characters stored at most (259, 199 for the log archive)
    std::string auditText;  // entry written on "Zapsat"
    int helpContext;
    bool autoBackup = false;  // the check box "Automaticky zálohovat na konci" ("AutoZalohaUPD")
    // Checked before storing (the table directories of the station): the text of a warning when the
    // chosen directory lacks the table; the key is stored all the same.
    std::string requiredFile;
    std::string missingWarning;
};

// "Nastavení adresáře": the field "Jméno adresáře" and the list of the subdirectories ("[..]",
// "[name]") and tables ("*.DB") of the directory, each sorted by name; a double click on a
// directory moves into it, and so does a path typed into the field and Enter. "Zapsat" stores the
// full path under the key (a typed one as well; a server location as it stands), writes the audit
// entry and closes (accepted); "Zpět" closes.
class DirectoryDialog : public QDialog {
    Q_OBJECT
  public:
    DirectoryDialog(DirectorySetting setting, HelpFn help, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }
    QCheckBox* autoBox() const { return auto_; }
    // The path now in the field.
    QString path() const;
    // Moves into a list entry as a double click does.
    void enter(const QString& entry);
    // Moves into the path typed into the field (Enter); a beep, and the field back at the listed
    // directory, when it names no directory that can be listed.
    void enterTyped();
    // "Zapsat": true when the setting was stored.
    bool store();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Fills the list from `directory`; false when it cannot be read.
    bool fill(const QString& directory);
    // The entry of the field: blanks around it removed; a directory made absolute (from the
    // working directory) and cleaned, a server location as it stands.
    QString typed() const;

    DirectorySetting setting_;
    QLineEdit* field_;
    QListWidget* list_;
    QCheckBox* auto_ = nullptr;
    QString listed_;  // the directory the list shows
};

// The settings of the directory dialogs of both programs.
DirectorySetting sharedBackupDirectory(int helpContext);
DirectorySetting privateBackupDirectory(int helpContext);
DirectorySetting logArchiveDirectory(int helpContext);
DirectorySetting auditArchiveDirectory(int helpContext);
DirectorySetting sharedTablesDirectory(int helpContext);
DirectorySetting privateTablesDirectory(int helpContext);

// The two confirmation dialogs and the two table backups.
ConfirmDialog* makeLogBackupDialog(int helpContext, HelpFn help, QWidget* parent);
// `emptied` runs after the audit was backed up and emptied (the station repaints its audit window).
ConfirmDialog* makeAuditBackupDialog(int helpContext, HelpFn help, std::function<void()> emptied, QWidget* parent);
ProgressDialog* makeTablesBackupDialog(bool shared, int helpContext, HelpFn help, QWidget* parent);

}  // namespace vrx::gui
