// The side bar's "Open setup" and "Save setup" and their shortcuts: the file
// dialogs, whose chosen paths go to the session's setup operations.
#pragma once

namespace vdt {

struct OperatorView;

void chooseSetupToOpen(OperatorView& ui);
void chooseWhereToSave(OperatorView& ui);
// Ctrl+S: under the same name, or through the dialog when there is none yet.
void saveSetupAgain(OperatorView& ui);

} // namespace vdt
