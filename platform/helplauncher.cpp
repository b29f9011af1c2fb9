/*
 * Turns requests for help into an address and hands it to the desktop. The three Show functions
 * all go through Hand, which either records the call or finds the document for the path set by
 * SetHelpFile and opens it. Each pass through Hand also sets the fault that LastHelpFault reports.
 */
#include "platform/helplauncher.h"

#include "platform/launcher.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {
QString helpFile;
bool recording = false;
QList<HelpCall> recorded;

HelpFault lastFault = HelpFault::None;

bool Hand(const HelpCall& call)
{
    // Reset first, so a call that succeeds or is recorded leaves no older fault behind.
    lastFault = HelpFault::None;
    // Recording answers before the document is looked up, so it needs no help file.
    if (recording) {
        recorded.append(call);
        return true;
    }
    const QString file = HelpDocument(helpFile);
    if (file.isEmpty()) {
        qInfo().noquote() << QStringLiteral("no help file to show");
        lastFault = HelpFault::NoDocument;
        return false;
    }
    // A help file in HTML opens at the topic's anchor, its keyword index for a
    // search; any other opens as a whole.
    QUrl url = QUrl::fromLocalFile(file);
    if (file.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive)) {
        // Topic 12 opens at "#topic12"; the contents get no fragment and open at the top.
        if (call.kind == HelpCall::Topic)
            url.setFragment(QStringLiteral("topic%1").arg(call.topic));
        else if (call.kind == HelpCall::Search)
            url.setFragment(QStringLiteral("index"));
    }
    if (OpenAddress(url.toString()))
        return true;
    lastFault = HelpFault::NoViewer;
    return false;
}
}  // namespace

HelpFault LastHelpFault() { return lastFault; }

QString HelpDocument(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The HTML pages of the same name in the "help" folder beside the file.
    const QFileInfo named(path);
    // completeBaseName takes off the last suffix alone: "a.b.hlp" leads to "help/a.b.html".
    const QString html = named.absolutePath() + QStringLiteral("/help/") + named.completeBaseName() + QStringLiteral(".html");
    if (!path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) && QFileInfo::exists(html))
        return html;
    return QFileInfo::exists(path) ? path : QString();
}

void SetHelpFile(const QString& path) { helpFile = path; }
QString HelpFile() { return helpFile; }
bool ShowHelpContents() { return Hand({HelpCall::Contents, 0}); }
bool ShowHelpSearch() { return Hand({HelpCall::Search, 0}); }
bool ShowHelpTopic(int topic) { return Hand({HelpCall::Topic, topic}); }
void SetHelpRecording(bool on) { recording = on; }
QList<HelpCall> RecordedHelpCalls() { return recorded; }
void ClearRecordedHelpCalls() { recorded.clear(); }
