// The plain widget back end of the prompt sink, used in an interactive run when no
// other back end is installed.
#include "platform/promptsink.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget* owner() { return QApplication::activeWindow(); }

// "Text (*.txt)|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)"; a Qt filter stays.
QString qtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!label.contains(QLatin1Char('(')))
            label += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << label;
    }
    return out.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton toStd(int answer)
{
    switch (answer) {
    case MsgAnswer::Ok: return QMessageBox::Ok;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Abort: return QMessageBox::Abort;
    case MsgAnswer::Retry: return QMessageBox::Retry;
    case MsgAnswer::Ignore: return QMessageBox::Ignore;
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}
}  // namespace

PromptAnswer WidgetPrompt(const PromptRequest& r)
{
    PromptAnswer a;
    switch (r.kind) {
    case PromptKind::Message: {
        QMessageBox box(owner());
        box.setWindowTitle(r.title);
        box.setText(r.text);
        const int icon = r.style & 0x70;
        box.setIcon(icon == MsgStyle::Critical ? QMessageBox::Critical
                    : icon == MsgStyle::Question ? QMessageBox::Question
                    : icon == MsgStyle::Exclamation ? QMessageBox::Warning
                    : icon == MsgStyle::Information ? QMessageBox::Information
                                                    : QMessageBox::NoIcon);
        const QList<int> buttons = MessageButtons(r.style);
        for (int b : buttons)
            box.addButton(toStd(b));
        box.setDefaultButton(toStd(DefaultPromptAnswer(r).button));
        box.exec();
        const auto pressed = box.standardButton(box.clickedButton());
        a.button = buttons.contains(MsgAnswer::Cancel) ? MsgAnswer::Cancel : buttons.last();
        for (int b : buttons)
            if (toStd(b) == pressed)
                a.button = b;
        a.accepted = true;
        break;
    }
    case PromptKind::Input: {
        bool ok = false;
        a.text = QInputDialog::getText(owner(), r.title, r.text, QLineEdit::Normal, r.defaultText, &ok);
        a.accepted = ok;
        if (!ok)
            a.text.clear();
        break;
    }
    case PromptKind::OpenFile:
    case PromptKind::SaveFile: {
        QString start = r.folder;
        if (!r.defaultText.isEmpty())
            start = start.isEmpty() ? r.defaultText : start + QLatin1Char('/') + r.defaultText;
        a.text = r.kind == PromptKind::OpenFile
                     ? QFileDialog::getOpenFileName(owner(), r.title, start, qtFilter(r.filter))
                     : QFileDialog::getSaveFileName(owner(), r.title, start, qtFilter(r.filter));
        a.accepted = !a.text.isEmpty();
        break;
    }
    case PromptKind::Folder:
        a.text = QFileDialog::getExistingDirectory(owner(), r.title, r.folder.isEmpty() ? r.defaultText : r.folder);
        a.accepted = !a.text.isEmpty();
        break;
    case PromptKind::Color: {
        QColor start = r.value.canConvert<QColor>() ? r.value.value<QColor>() : QColor(Qt::white);
        const QColor c = QColorDialog::getColor(start, owner(), r.title);
        a.accepted = c.isValid();
        if (a.accepted)
            a.value = c;
        break;
    }
    case PromptKind::Font: {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, r.value.value<QFont>(), owner(), r.title);
        a.accepted = ok;
        if (ok)
            a.value = f;
        break;
    }
    case PromptKind::Other:
        a = DefaultPromptAnswer(r);
        break;
    }
    return a;
}
