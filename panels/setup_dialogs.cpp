#include "panels/setup_dialogs.h"

#include "panels/operator_view.h"
#include "session/setup_actions.h"

namespace vdt {

void chooseSetupToOpen(OperatorView& ui) {
    if (ui.session.setupBusy())
        return;
    ui.askForFile({"Open a setup", setupFilterName, setupFilterPatterns, {}, false}, noFileDialogMessage,
                  [](OperatorView& later, const std::string& path) {
                      if (!later.session.setupBusy())
                          later.session.openSetup(path);
                  });
}

void chooseWhereToSave(OperatorView& ui) {
    if (ui.session.setupBusy())
        return;
    FileDialog dialog{"Save this setup", setupFilterName, setupFilterPatterns,
                      proposedSetupName(ui.session.setupPath()), true};
    ui.askForFile(dialog, "No file dialog is available. Install zenity to choose where the setup goes.",
                  [](OperatorView& later, const std::string& path) { later.session.saveChosenPath(path); });
}

void saveSetupAgain(OperatorView& ui) {
    if (!ui.session.saveSetupAgain())
        chooseWhereToSave(ui);
}

} // namespace vdt
