#include "runtime/ui/dialogclose.h"

#include <QDialog>
#include <QPointer>

namespace {

// Set while RejectByClosing's own close() runs.
constexpr char kClosing[] = "ovxRejectClosing";

}  // namespace

void RejectByClosing(QDialog* dialog)
{
    if (!dialog)
        return;
    QPointer<QDialog> d = dialog;
    if (!d->property(kClosing).toBool()) {
        d->setProperty(kClosing, true);
        // Inside a close event already (the title-bar ×) this close does nothing and
        // answers true; a close the dialog refuses answers false.
        const bool closed = d->close();
        if (!d)
            return;
        d->setProperty(kClosing, false);
        if (!closed)
            return;
    }
    // Reached from the close event (QDialog::closeEvent calls reject()), or the close
    // above ran into one already under way: hide it here, and exec returns.
    if (d->isVisible())
        d->done(QDialog::Rejected);
}
