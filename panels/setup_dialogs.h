// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The side bar's "Recent", "Open setup" and "Save setup" and their shortcuts:
// the recent setups and the file dialogs, whose chosen paths go to the
// session's setup operations.
#pragma once

namespace vdt {

struct OperatorView;

void chooseSetupToOpen(OperatorView& ui);
// The setups opened or saved lately, to open one: the list opens on the
// first call and is drawn by the second, once a frame.
void showRecentSetups(OperatorView& ui);
void drawRecentSetups(OperatorView& ui);
void chooseWhereToSave(OperatorView& ui);
// Ctrl+S: under the same name, or through the dialog when there is none yet.
void saveSetupAgain(OperatorView& ui);

} // namespace vdt
