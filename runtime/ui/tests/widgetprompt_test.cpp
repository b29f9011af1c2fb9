// The window back end's message box as a window of the program meets it: the
// window that showed the message is in front again and active once it is answered.
#include "runtime/ui/widgetprompt.h"

#include "platform/promptsink.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Answers the message box as soon as it is shown.
void AnswerTheBoxWhenShown(QTimer& watch)
{
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
            box->accept();
    });
    watch.start();
}

}  // namespace

// A window over the main window shows a message while another program holds the
// activation (a file handed to the desktop that failed to open): after OK that
// window, not the main window, is the active one, in front.
TEST(WidgetPrompt, AWindowThatShowedAMessageStaysInFront)
{
    InstallWidgetPrompts();
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(400, 300);
    main.show();
    QWidget link(&main, Qt::Window);
    link.setWindowTitle(QStringLiteral("link"));
    link.resize(200, 150);
    link.show();
    link.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&link, 10000));

    for (bool activationTaken : {false, true}) {
        SCOPED_TRACE(activationTaken ? "activation taken" : "link active");
        if (activationTaken) {
            QApplication::setActiveWindow(nullptr);
            ASSERT_EQ(QApplication::activeWindow(), nullptr);
        }
        QTimer watch;
        AnswerTheBoxWhenShown(watch);
        PromptRequest r;
        r.kind = PromptKind::Message;
        r.text = QStringLiteral("Файл записано, але відкрити його не вдалося:");
        r.style = MsgStyle::Exclamation;
        const PromptAnswer a = WidgetPromptHandler(r);
        watch.stop();
        EXPECT_EQ(a.button, MsgAnswer::Ok);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &link; }, 10000))
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none");
    }
    SetPromptHandler(nullptr);
}
