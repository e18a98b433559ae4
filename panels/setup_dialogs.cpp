#include "panels/setup_dialogs.h"

#include "panels/operator_view.h"
#include "session/setup_actions.h"

namespace vdt {

void chooseSetupToOpen(OperatorView& ui) {
    if (setupBusy(ui.session))
        return;
    ui.askForFile({"Open a setup", setupFilterName, setupFilterPatterns, {}, false}, noFileDialogMessage,
                  [](OperatorView& later, const std::string& path) {
                      if (!setupBusy(later.session))
                          openSetupFile(later.session, path);
                  });
}

void chooseWhereToSave(OperatorView& ui) {
    if (setupBusy(ui.session))
        return;
    FileDialog dialog{"Save this setup", setupFilterName, setupFilterPatterns, proposedSetupName(ui.session.setupPath),
                      true};
    ui.askForFile(dialog, "No file dialog is available. Install zenity to choose where the setup goes.",
                  [](OperatorView& later, const std::string& path) { saveChosenPath(later.session, path); });
}

void saveSetupAgain(OperatorView& ui) {
    if (!saveSetupAgain(ui.session))
        chooseWhereToSave(ui);
}

} // namespace vdt
