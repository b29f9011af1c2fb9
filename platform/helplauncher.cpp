#include "platform/helplauncher.h"

#include "platform/launcher.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {
QString helpFile;
bool recording = false;
QList<HelpCall> recorded;

bool Hand(const HelpCall& call)
{
    if (recording) {
        recorded.append(call);
        return true;
    }
    if (helpFile.isEmpty() || !QFileInfo::exists(helpFile)) {
        qInfo().noquote() << QStringLiteral("no help file to show");
        return false;
    }
    // A help file in HTML opens at the topic's anchor; any other opens as a whole.
    QUrl url = QUrl::fromLocalFile(helpFile);
    if (call.kind == HelpCall::Topic && helpFile.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
        url.setFragment(QStringLiteral("topic%1").arg(call.topic));
    return OpenAddress(url.toString());
}
}  // namespace

void SetHelpFile(const QString& path) { helpFile = path; }
QString HelpFile() { return helpFile; }
bool ShowHelpContents() { return Hand({HelpCall::Contents, 0}); }
bool ShowHelpSearch() { return Hand({HelpCall::Search, 0}); }
bool ShowHelpTopic(int topic) { return Hand({HelpCall::Topic, topic}); }
void SetHelpRecording(bool on) { recording = on; }
QList<HelpCall> RecordedHelpCalls() { return recorded; }
void ClearRecordedHelpCalls() { recorded.clear(); }
