/*
 * Answers each question from one process-wide state behind a mutex, trying sources in a fixed
 * order: a queued answer, then the installed handler, then a computed default that is logged to
 * standard error. Prompt() shows the request to the spy, records it, and then picks the source.
 * Unattended scopes and the platform check decide whether the handler may be used at all. The
 * mutex is held only for short reads and changes of the state, never while the spy or handler
 * runs.
 */
#include "platform/promptsink.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QQueue>
#include <cstdio>

namespace {
struct SinkState {
    QMutex lock;
    QQueue<PromptAnswer> queue;
    QList<PromptRequest> asked;
    PromptHandler handler;
    std::function<void(const PromptRequest&)> spy;   // tests: sees every question as it comes
    // A count and not a flag, so that an inner scope's end leaves the outer one in force.
    int unattended = 0;            // living UnattendedPrompts scopes
    QStringList unattendedTexts;   // asked while one lives, not yet taken
};
SinkState& state()
{
    static SinkState s;
    return s;
}

const char* kindName(PromptKind k)
{
    switch (k) {
    case PromptKind::Message: return "message";
    case PromptKind::Input: return "input";
    case PromptKind::OpenFile: return "open-file";
    case PromptKind::SaveFile: return "save-file";
    case PromptKind::Folder: return "folder";
    case PromptKind::Color: return "colour";
    case PromptKind::Font: return "font";
    case PromptKind::Other: break;
    }
    return "question";
}
}  // namespace

QList<int> MessageButtons(int style)
{
    // The low three bits hold the button set; icon and default-button bits lie above them. Style
    // 292 (256 + 32 + 4) gives 4, Yes and No.
    switch (style & 7) {
    case MsgStyle::OkCancel: return {MsgAnswer::Ok, MsgAnswer::Cancel};
    case MsgStyle::AbortRetryIgnore: return {MsgAnswer::Abort, MsgAnswer::Retry, MsgAnswer::Ignore};
    case MsgStyle::YesNoCancel: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    case MsgStyle::YesNo: return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgStyle::RetryCancel: return {MsgAnswer::Retry, MsgAnswer::Cancel};
    default: return {MsgAnswer::Ok};
    }
}

PromptAnswer DefaultPromptAnswer(const PromptRequest& request)
{
    PromptAnswer a;
    switch (request.kind) {
    case PromptKind::Message: {
        QList<int> buttons = MessageButtons(request.style);
        // The third-button bit is tested first, so it wins if both are set. Style 260 (256 + 4)
        // gives index 1, the answer No.
        int index = (request.style & MsgStyle::DefaultButton3) ? 2
                    : (request.style & MsgStyle::DefaultButton2) ? 1 : 0;
        // A style may name a default button its set lacks: OkOnly with DefaultButton2 falls back
        // to Ok.
        if (index >= buttons.size())
            index = 0;
        a.button = buttons[index];
        a.accepted = true;
        break;
    }
    case PromptKind::Input:
        a.text = request.defaultText;
        a.accepted = true;
        break;
    default:
        a.accepted = false;  // a dialog nobody answers is cancelled
        break;
    }
    return a;
}

bool PromptIsHeadless()
{
    {
        // The mutex is not recursive, so callers must not hold it here.
        QMutexLocker l(&state().lock);
        if (state().unattended > 0)
            return true;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void SetPromptHandler(PromptHandler handler)
{
    QMutexLocker l(&state().lock);
    state().handler = std::move(handler);
}

PromptAnswer Prompt(const PromptRequest& request)
{
    SinkState& s = state();
    std::function<void(const PromptRequest&)> spy;
    {
        QMutexLocker l(&s.lock);
        // Copied out so that the spy runs unlocked and may itself queue an answer, which this same
        // question then takes.
        spy = s.spy;
    }
    if (spy)
        spy(request);
    PromptHandler handler;
    bool unattended = false;
    {
        QMutexLocker l(&s.lock);
        s.asked.append(request);
        unattended = s.unattended > 0;
        if (unattended)
            s.unattendedTexts.append(request.text);
        // Looked at before the handler, so a queued answer wins even in an interactive run.
        if (!s.queue.isEmpty())
            return s.queue.dequeue();
        handler = s.handler;
    }
    // Runs unlocked, since the handler may wait long or ask a further question through Prompt().
    if (!unattended && !PromptIsHeadless() && handler)
        return handler(request);
    PromptAnswer a = DefaultPromptAnswer(request);
    QByteArray line = QStringLiteral("[prompt %1] %2: %3 -> %4\n")
                          .arg(QString::fromLatin1(kindName(request.kind)), request.title,
                               QString(request.text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                               request.kind == PromptKind::Message ? QString::number(a.button)
                               : a.accepted ? a.text : QStringLiteral("(cancelled)"))
                          .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return a;
}

UnattendedPrompts::UnattendedPrompts()
{
    QMutexLocker l(&state().lock);
    ++state().unattended;
}

UnattendedPrompts::~UnattendedPrompts()
{
    QMutexLocker l(&state().lock);
    // Texts not taken before the outermost scope ends are lost.
    if (--state().unattended == 0)
        state().unattendedTexts.clear();
}

QStringList UnattendedPrompts::TakeTexts()
{
    QMutexLocker l(&state().lock);
    QStringList texts;
    texts.swap(state().unattendedTexts);
    return texts;
}

void QueuePromptAnswer(const PromptAnswer& answer)
{
    QMutexLocker l(&state().lock);
    state().queue.enqueue(answer);
}

void QueuePromptButton(int button)
{
    PromptAnswer a;
    a.button = button;
    // Only Cancel counts as not accepted; No and Abort are accepted answers.
    a.accepted = button != MsgAnswer::Cancel;
    QueuePromptAnswer(a);
}

void QueuePromptText(const QString& text, bool accepted)
{
    PromptAnswer a;
    a.text = accepted ? text : QString();
    a.accepted = accepted;
    a.button = accepted ? MsgAnswer::Ok : MsgAnswer::Cancel;
    QueuePromptAnswer(a);
}

int QueuedPromptCount()
{
    QMutexLocker l(&state().lock);
    return int(state().queue.size());
}

void SetPromptSpy(std::function<void(const PromptRequest&)> spy)
{
    QMutexLocker l(&state().lock);
    state().spy = std::move(spy);
}

QList<PromptRequest> AskedPrompts()
{
    QMutexLocker l(&state().lock);
    return state().asked;
}

void ClearPrompts()
{
    // The handler, the spy and the unattended texts stay as they are.
    QMutexLocker l(&state().lock);
    state().queue.clear();
    state().asked.clear();
}
