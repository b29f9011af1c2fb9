#include "shell/about.h"

#include "platform/helpers.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "shell/mainwindow.h"
#include "runtime/settings_vars.h"
#include "shell/splash.h"
#include "runtime/ui/uitext_widgets.h"
#include "runtime/uitext/uitext.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The credit line of the author; the translator's name when it differs.
const QString kCreditText = QStringLiteral("Автор програми: ");
const QString kAuthorName = QStringLiteral("команда Orvanta");
const QString kTranslatorName = kAuthorName;
}  // namespace

void AboutLinkLabel::mousePressEvent(QMouseEvent* e)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
    setPalette(pal);
    QLabel::mousePressEvent(e);
}

void AboutLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

AboutWindow::AboutWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Про програму"));
    auto* v = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lblTitle->setFont(f);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    Label1 = new AboutLinkLabel(QStringLiteral("-"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new AboutLinkLabel(QStringLiteral("-"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (AboutLinkLabel* l : {Label1, Label2}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        l->setPalette(pal);
        l->setCursor(Qt::PointingHandCursor);
        connect(l, &AboutLinkLabel::clicked, this, [this, l] { LinkClick(l); });
    }
    auto* ok = new QPushButton(QStringLiteral("Гаразд"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    cmdOK = ok;
    for (QWidget* w : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(lblVersion),
                       static_cast<QWidget*>(lblDescription), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label2), static_cast<QWidget*>(ok)})
        v->addWidget(w);

    // Loading.
    TranslateForm(this);
    if (owner)
        setWindowIcon(owner->windowIcon());
    SetCaptionU(this, windowTitle() + QLatin1Char(' ') + AppTitle);
    const QString crlf = QStringLiteral("\r\n");
    lblVersion->setText(AboutVersionText() + crlf + (IsWine() ? QStringLiteral("Linux") : QStringLiteral("Windows")) +
                        QStringLiteral(" OS") + (UnicodeUi ? QStringLiteral(" (Unicode)") : QString()) +
                        QStringLiteral(" Session codepage=") + QString::number(kSystemCodePage));
    lblTitle->setText(AppTitle);
    QString d = AboutTexts[2] + crlf + QStringLiteral(" Id=") + AppId + crlf + kCreditText + AboutTexts[0];
    if (kTranslatorName != kAuthorName)
        d += crlf + QStringLiteral("Translation by ") + kTranslatorName;
    d += crlf + QStringLiteral("Free Memory:") + crlf + MemoryStatusText();
    lblDescription->setText(d);
    Label2->setText(QString::fromLatin1(MakerWebPage));
}

void AboutWindow::LinkClick(AboutLinkLabel* label)
{
    if (MainForm)
        MainForm->showMinimized();
    // Only web addresses are handed over, and never through a shell.
    const QString address = label->text().toLower();
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        OpenAddress(address);
    close();
}

void ShowAboutWindow(QWidget* owner)
{
    AboutWindow w(owner);
    if (AboutOpenedHook) {
        AboutOpenedHook(&w);
        return;
    }
    if (PromptIsHeadless()) {  // never wait for a click nobody can make
        qInfo().noquote() << QStringLiteral("about window not shown in a headless run");
        return;
    }
    w.exec();
}
