// The updater's three-step wizard without its window: step 0 asks to close the main
// program, step 1 offers the site, step 2 fetches the version file, the archive and
// its digest, checks the archive and installs it. The window shows the state below
// and forwards its buttons here.
#pragma once
#include "updater/commandline.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// The two built-in sites (no scheme), as the build configures them.
QStringList BuiltInUpdateSites();

class UpdaterWizard {
public:
    explicit UpdaterWizard(const UpdaterCommandLine& commandLine);

    // The state the window shows.
    qint16 step() const { return step_; }
    const QString& languageWord() const { return languageWord_; }
    const QString& label() const { return label_; }
    bool backEnabled() const { return backEnabled_; }
    bool nextEnabled() const { return nextEnabled_; }
    bool siteChoicesVisible() const { return siteChoicesVisible_; }
    const QString& finishCaption() const { return finishCaption_; }

    // Called whenever the state above changed (also during a transfer).
    std::function<void()> changed;

    // Shows the step WizardStep names and carries it out.
    void DoStep();
    void Back();
    void Next();
    // A text shown above step 0's (what the start found and did); empty: none.
    void SetNotice(const QString& text) { notice_ = text; }
    const QString& notice() const { return notice_; }
    // A site option was clicked: it becomes the site.
    void ChooseSite(const QString& site);
    // "Скасувати"/"Закінчити": during a transfer asks it to stop and answers false;
    // otherwise starts the main program (program folder + "/ovx" + language word,
    // no arguments) and answers true: the updater ends.
    bool FinishOrCancel();

private:
    QString RunUpdate();
    // Between the tries of the program folder's lock while another process holds
    // it: says so, serves events a moment; false once the user cancelled.
    bool WaitForFolder();
    void ShowProgress(const QString& text);
    void Changed();

    qint16 step_ = 0;
    QString languageWord_;
    QString label_;
    bool backEnabled_ = false;
    bool nextEnabled_ = false;
    bool siteChoicesVisible_ = false;
    QString finishCaption_;
    QString notice_;
    bool installed_ = false;   // files of an update were put into the program folder
};
