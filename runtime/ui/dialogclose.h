// One way out of a dialog whose Esc, cancel button and title-bar × all close it.
#pragma once

class QDialog;

// The dialog's reject(): closes the dialog through its close event (so that what its
// closeEvent keeps is kept once, whichever way the user left), hides it and ends its
// exec with Rejected. Safe to reach again from inside that close event (QDialog's own
// closeEvent calls reject()); a close event the dialog ignores leaves it open.
void RejectByClosing(QDialog* dialog);
