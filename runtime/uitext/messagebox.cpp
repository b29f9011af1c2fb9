// The program's one message box, asked through the prompt sink.
#include "runtime/uitext/uitext.h"

#include "platform/promptsink.h"

#include <QCoreApplication>
#include <QTimer>

// Shows messages through the prompt sink, at once or queued for the event loop, and builds some
// message texts. Posted messages wait in one queue, which a zero timer drains in posting order,
// one box at a time. While a MessagesHeld object lives nothing is drained; the end of the last one
// schedules delivery again. Posting, holding and delivery share plain globals, so they belong on
// one thread.
int MsgBoxU(const QString& text, int style)
{
    // An open splash window would cover the box: close it first.
    if (CloseSplashHook)
        CloseSplashHook();
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.title = AppTitle;
    r.text = text;
    r.style = style;
    const PromptAnswer a = Prompt(r);
    return a.button > 0 ? a.button : DefaultPromptAnswer(r).button;
}

namespace {

struct PostedMessage {
    QString text;
    int style = 0;
};
QList<PostedMessage> gPosted;
int gHolds = 0;
bool gDeliveryPosted = false;

// Shows the posted messages unless a hold lives (its end posts this again). A
// message posted while one is up waits for a delivery of its own.
void DeliverPosted()
{
    // Cleared before a box opens, so a message posted meanwhile can schedule a timer again.
    gDeliveryPosted = false;
    while (gHolds == 0 && !gPosted.isEmpty()) {
        // Taken off the queue before its box opens, so a delivery run inside that box's event loop
        // cannot show it twice.
        const PostedMessage m = gPosted.takeFirst();
        MsgBoxU(m.text, m.style);
    }
}

void PostDelivery()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no event loop to fire the timer, so the messages are
    // shown within this call.
    if (!app) {
        DeliverPosted();
    } else if (!gDeliveryPosted) {
        gDeliveryPosted = true;
        QTimer::singleShot(0, app, DeliverPosted);
    }
}

}  // namespace

void PostMsgBoxU(const QString& text, int style)
{
    gPosted.append({text, style});
    PostDelivery();
}

MessagesHeld::MessagesHeld() { ++gHolds; }

MessagesHeld::~MessagesHeld()
{
    // Holds nest: when the inner of two ends, the count goes from 2 to 1 and nothing is delivered
    // yet.
    if (--gHolds == 0 && !gPosted.isEmpty())
        PostDelivery();
}

QString NotEnoughMemoryText(const QString& what)
{
    const QString text = QStringLiteral("Недостатньо пам'яті");
    // The name follows "для", so callers pass it in the genitive case.
    return what.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(" для ") + what + QLatin1Char('.');
}

QString PictureReaderMissingText()
{
    return QStringLiteral("Програма читання зображень ovxpicdecode відсутня або не запускається, тому жодне "
                          "зображення не можна відкрити.\r\nПеревстановіть програму, щоб відновити її.");
}

QString PictureReaderStoppedText(const QString& path)
{
    return QStringLiteral("Програму читання зображень ovxpicdecode зупинено ззовні, поки вона читала зображення.\r\n%1\r\n"
                          "Файл не перевірено; відкрийте його ще раз.")
        .arg(path);
}

QString FileLookFailedText(const QString& path, int error)
{
    return QStringLiteral("Не вдалося перевірити файл: %1.\r\n%2").arg(qt_error_string(error), path);
}

QString PictureReadTimedOutText(const QString& path)
{
    return QStringLiteral("Читання зображення перервано через час: програма читання зображень довго не "
                          "просувалася або читання тривало довше за відведений час.\r\n%1\r\nФайл може бути "
                          "цілим; спробуйте відкрити його ще раз.")
        .arg(path);
}
