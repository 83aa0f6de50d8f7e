#pragma once
// The service tool's main window "VORAX - servisní nástroje": the menu groups "Systém",
// "Nastavení", "Servis" and "Nápověda", the accelerators F1 and F2, and the dispatch of the commands
// 20101 to 20118. Every command from 20103 to 20116 needs the login first.
#include <QMainWindow>
#include <functional>
#include <map>

class QAction;
class QDialog;

namespace vrx::gui {

class DedadoWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit DedadoWindow(QWidget* parent = nullptr);

    // Runs a command; a refusal or a failure is shown.
    void command(int number);
    QAction* menuAction(int number) const;

    // Each dialog is shown through this hook (modal by default); tests and screenshots replace it.
    using DialogRunner = std::function<void(QDialog& dialog)>;
    void setDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }
    // The help file "HELP/DEDADO.HLP" at a context.
    void help(int context);

  private:
    void buildMenu();
    void run(QDialog* dialog);
    void directory(int number);

    std::map<int, QAction*> actions_;
    DialogRunner runner_;
};

}  // namespace vrx::gui
