/*
 * Builds the start-up splash and keeps track of the current one in TheSplash. ShowSplash creates
 * or reuses the window and hooks it to the timer, whose ticks run Animate; UnloadSplash takes it
 * down and may be called when none is loaded. A waiting start brackets its polling with ShowWait
 * and EndWait and reads goOnAsked in between. SplashShown follows the window: set by the
 * constructor, cleared on close, destruction and unload.
 */
#include "shell/splash.h"
#include "runtime/ui/widgetprompt.h"

#include "platform/helpers.h"
#include "shell/mainwindow_pictures.h"
#include "runtime/operation.h"
#include "shell/timer.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifndef OVX_PROGRAM_VERSION
// A build that defines this itself must give a quoted string, since QStringLiteral takes only a
// literal.
#define OVX_PROGRAM_VERSION "10.0.1"
#endif

// A QPointer because the window deletes itself on close; the pointer then turns null instead of
// dangling.
static QPointer<SplashWindow> TheSplash;

QString ProgramVersion()
{
    return QStringLiteral(OVX_PROGRAM_VERSION);
}

QString AboutVersionText()
{
    return QStringLiteral("Версія ") + ProgramVersion();
}

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 240, 250));
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 18);
    picLogo = new QLabel(this);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setPixmap(MainWindowIcon().scaled(64, 64));
    picLogo->setAlignment(Qt::AlignCenter);
    lblProductName = new QLabel(this);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont f = lblProductName->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    lblProductName->setFont(f);
    lblProductName->setAlignment(Qt::AlignCenter);
    lblCompany = new QLabel(this);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    lblCompany->setAlignment(Qt::AlignCenter);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cmdGoOn = new QPushButton(QStringLiteral("Не чекати"), this);
    cmdGoOn->setObjectName(QStringLiteral("cmdGoOn"));
    // Without focus the button cannot swallow Space, which keyPressEvent uses for pausing.
    cmdGoOn->setFocusPolicy(Qt::NoFocus);
    cmdGoOn->hide();
    connect(cmdGoOn, &QPushButton::clicked, this, [this] { goOnAsked_ = true; });
    for (QWidget* w : {static_cast<QWidget*>(picLogo), static_cast<QWidget*>(lblProductName),
                       static_cast<QWidget*>(lblCompany), static_cast<QWidget*>(lblVersion),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2)})
        v->addWidget(w);
    v->addWidget(cmdGoOn, 0, Qt::AlignCenter);
    setFixedSize(460, 260);

    // Loading.
    lblProductName->setText(AppTitle);
    TranslateForm(this);
    lblCompany->setText(AboutTexts[1]);
    lblVersion->setText(AboutVersionText());
    lblProductName->setText(IsWine() ? QStringLiteral("Orvanta - Linux / Wine ") : AboutTexts[3]);
    Label1->setText(AboutTexts[2]);
    SplashShown = true;
}

SplashWindow::~SplashWindow()
{
    SplashShown = false;
}

void SplashWindow::Animate()
{
    Label2->setText(Label2->text() + QLatin1Char('.'));
    if (!StatusText.isEmpty() && StatusText != Label1->text())
        Label1->setText(StatusText);
}

void SplashWindow::ShowWait(const QString& text)
{
    // Forgets a click from an earlier wait, which would otherwise end this one at once.
    goOnAsked_ = false;
    Label1->setText(text);
    cmdGoOn->show();
    setFixedSize(460, 320);
}

void SplashWindow::EndWait()
{
    cmdGoOn->hide();
    Label1->setText(AboutTexts[2]);
    setFixedSize(460, 260);
}

void SplashWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && RunLevel > 0) {
        PauseFlag = !PauseFlag;
        WaitWhilePaused(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void SplashWindow::closeEvent(QCloseEvent* e)
{
    SplashShown = false;
    // Closing counts as "go on": deletion is deferred, so a polling start may still find this
    // window and must stop waiting.
    goOnAsked_ = true;
    QWidget::closeEvent(e);
}

SplashWindow* ShowSplash()
{
    if (!TheSplash) {
        TheSplash = new SplashWindow();
        UnloadSplashHook = [](QWidget*) { UnloadSplash(); };
        TimerHooks.animateSplash = [] {
            // The hook stays installed after the splash is gone, so each tick checks for it.
            if (TheSplash)
                TheSplash->Animate();
        };
    }
    if (QScreen* scr = QGuiApplication::primaryScreen()) {
        const QRect g = scr->availableGeometry();
        // Centres by subtracting midpoints: on a free area of 1920 by 1040 at the origin, (959,
        // 519) less (229, 129) puts the corner at (730, 390).
        TheSplash->move(g.center() - TheSplash->rect().center());
    }
    TheSplash->show();
    TheSplash->raise();
    return TheSplash;
}

void UnloadSplash()
{
    if (TheSplash) {
        SplashWindow* s = TheSplash;
        // Cleared before closing, so a nested call finds no splash and cannot delete it twice.
        TheSplash = nullptr;
        s->close();
        // Close only schedules the deletion; deleting here makes the window gone on return and
        // drops the scheduled one.
        delete s;
    }
    SplashShown = false;
}

SplashWindow* CurrentSplash()
{
    return TheSplash;
}
