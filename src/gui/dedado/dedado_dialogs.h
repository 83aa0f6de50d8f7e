#pragma once
// The service tool's own dialogs: the login (401), the initialization of tables (404) and the about
// box.
#include <QDialog>

#include "gui/backup/backup_dialogs.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vrx::gui {

// "Přihlášení do systému": "Jméno :", "Heslo :", "Ano", "Zpět", "Nápověda". Only "system" with its
// password is let in; anything else is told "Nejste oprávněn vstoupit do programu.". The dialog
// closes after every attempt (accepted when the login took place).
class ServiceLoginDialog : public QDialog {
    Q_OBJECT
  public:
    ServiceLoginDialog(HelpFn help, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* passwordField() const { return password_; }
    void confirm();

  private:
    QLineEdit* name_;
    QLineEdit* password_;
};

// "Inicializace databází": the tables to create anew, the progress list, "Spustit", "Zpět",
// "Nápověda". The dialog stays open after a run.
class InitializationDialog : public QDialog {
    Q_OBJECT
  public:
    InitializationDialog(HelpFn help, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    // The check box of a table by its caption's object name ("filtry", "audit", "ctecky", "hesla",
    // "historie", "kody").
    QCheckBox* box(const char* objectName) const;
    void start();

  private:
    QListWidget* list_;
    QPushButton* run_;
};

// "O programu" of the service tool.
class ServiceAboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ServiceAboutDialog(QWidget* parent = nullptr);
};

}  // namespace vrx::gui
