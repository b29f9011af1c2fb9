#include "commands/clipboardcommands.h"

#include "commands/commandops.h"
#include "geo/corners.h"
#include "network/netdraw.h"
#include "picture/bitmaps.h"
#include "picture/clipboard.h"
#include "picture/mousetools.h"
#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/numbertext.h"   // LocaleSigned
#include "platform/numeric.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/interfacealive.h"
#include "runtime/operation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QClipboard* Clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A number with five decimals, "-" before a negative value, in the system's
// decimal separator.
QString Corner(float v)
{
    return LocaleSigned(double(v), QStringLiteral("0.00000"));
}

float ReadCorner(const QString& field)
{
    // Written in the writer's regional format: a text copied under one locale and
    // pasted under another still reads. A value a corner cannot hold (beyond the
    // float range, which would turn into an infinity) does not convert either.
    const std::optional<double> v = ReadRegionalNumber(field);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    return float(*v);
}

void ClearOverlays()
{
    if (CommandOps.clearPictureOverlays)
        CommandOps.clearPictureOverlays();
    else
        ClearPictureOverlays();
}

// A paste refused for a reason the memory message has not told already.
void TellPasteRefused(const QString& why)
{
    if (!why.isEmpty())
        CurrentFeedback().Ask(why, MsgStyle::Exclamation);
}

}  // namespace

QString NoPasteWindowText()
{
    return QStringLiteral("Немає вікна зображення, у яке вставити. Відкрийте зображення або виберіть "
                          "«Вставити як нове зображення».");
}

QString PastedPictureSource()
{
    return QStringLiteral("Вставлене зображення");
}

QString SelectionSource()
{
    return QStringLiteral("Вибір");
}

QString ClipboardPictureText(const ClipboardPicture& p)
{
    QString t;
    const QChar tab = QLatin1Char('\t');
    for (int i = 0; i < 4; ++i)
        t += Corner(p.lon[size_t(i)]) + tab + Corner(p.lat[size_t(i)]) + tab;
    t += FormatSigned(p.kind, QStringLiteral("0")) + tab;
    t += p.source + tab;
    return t;
}

QStringList ClipboardFields(const QString& text)
{
    QStringList fields(10, QString());
    qsizetype pos = 0;
    for (int i = 0; i < 10 && pos <= text.size(); ++i) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), pos);
        if (tab < 0)
            break;   // no TAB left: the scan ends, later fields stay empty
        fields[i] = text.mid(pos, tab - pos);
        pos = tab + 1;
    }
    return fields;
}

int ClipboardKind(const QString& field)
{
    // The leading number, "." as decimal point.
    const QString t = field.trimmed();
    qsizetype n = 0;
    if (n < t.size() && (t[n] == QLatin1Char('-') || t[n] == QLatin1Char('+')))
        ++n;
    const qsizetype digitsFrom = n;
    while (n < t.size() && t[n].isDigit() && t[n].unicode() < 128)
        ++n;
    bool digits = n > digitsFrom;
    if (n < t.size() && t[n] == QLatin1Char('.')) {
        qsizetype m = n + 1;
        while (m < t.size() && t[m].isDigit() && t[m].unicode() < 128)
            ++m;
        digits = digits || m > n + 1;
        n = m;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = t.left(n).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0;
    const double held = std::max(0.0, std::min(20.0, v));
    return int(RoundEven(held));
}

ClipboardPicture ParseClipboardPicture(const QString& text)
{
    const QStringList f = ClipboardFields(text);
    ClipboardPicture p;
    for (int i = 0; i < 4; ++i) {
        p.lon[size_t(i)] = ReadCorner(f[2 * i]);
        p.lat[size_t(i)] = ReadCorner(f[2 * i + 1]);
    }
    p.kind = ClipboardKind(f[8]);
    p.source = f[9].left(kClipboardSourceLength);
    return p;
}

ClipboardPicture PictureForCopy(PicDoc* window, int& x, int& y, int& w, int& h)
{
    ClipboardPicture p;
    x = y = w = h = 0;
    if (!window)
        return p;
    const bool area = window->Shape2.Visible && SelectionHasArea(window->Shape2.Width, window->Shape2.Height);
    if (window->Shape2.Visible) {
        window->Shape2.Visible = false;
        window->Line3.Visible = false;
        window->Line5.Visible = false;
        window->RefreshView();
    }
    // A selection without area (a drag along one row) copies the whole picture
    // with its own corners, as without a selection: a width or height of 0 would
    // stand for the whole picture under the selection's corners.
    if (area) {
        x = CInt(window->Shape2.Left);
        y = CInt(window->Shape2.Top);
        w = CInt(window->Shape2.Width);
        h = CInt(window->Shape2.Height);
        const PictureFrame frame = FrameOfPicture(window);
        const float px[4] = {float(x), float(x + w - 1), float(x + w - 1), float(x)};
        const float py[4] = {float(y), float(y), float(y + h - 1), float(y + h - 1)};
        for (int i = 0; i < 4; ++i)
            PixelToLatLon(frame, px[i], py[i], p.lon[size_t(i)], p.lat[size_t(i)]);
        p.source = SelectionSource();
        // A part of a map picture is a picture of its own corners; a part of a
        // plain picture stays plain (it has no corners to give).
        p.kind = window->Pictype == 1 || window->Pictype == 2 ? 2 : 0;
        return p;
    }
    p.lon = {window->lon1, window->lon2, window->lon3, window->lon4};
    p.lat = {window->lat1, window->lat2, window->lat3, window->lat4};
    p.source = window->Source;
    p.kind = window->Pictype;
    return p;
}

void CopyPictureCommand(PicDoc* window)
{
    QClipboard* cb = Clipboard();
    if (cb)
        cb->clear();
    if (window && window->Picture1 && cb) {
        int x = 0, y = 0, w = 0, h = 0;
        const ClipboardPicture p = PictureForCopy(window, x, y, w, h);
        // One entry: the text first, the image joins it.
        auto* data = new QMimeData;
        data->setText(ClipboardPictureText(p));
        cb->setMimeData(data);
        CopyPictureToClipboard(*window->Picture1, int16_t(x), int16_t(y), int16_t(w), int16_t(h));
    }
    RunLevel = 0;
}

bool ClipboardHasPicture()
{
    QClipboard* cb = Clipboard();
    if (!cb)
        return false;
    // Another program's clipboard on X is known only by its read, off this
    // thread, which says so when it holds no picture: asking the toolkit
    // would hold this thread on the owner.
    if (ClipboardRouteFor(QGuiApplication::platformName(), cb->ownsClipboard()) == ClipboardRoute::XSelection)
        return true;
    const QMimeData* data = cb->mimeData();
    return data && data->hasImage();
}

bool TakeClipboardPicture(PicDoc* window, PastedPicture picture)
{
    if (!window || !window->Picture1 || !picture)
        return false;
    // The text read with the picture (another program's on X), else the
    // clipboard's own.
    std::optional<QString> text = picture.Text();
    TakePastedPicture(*window, std::move(picture));
    window->Pictype = 2;
    window->Source = PastedPictureSource();
    window->lon1 = window->lon2 = window->lon3 = window->lon4 = 0;
    window->lat1 = window->lat2 = window->lat3 = window->lat4 = 0;
    if (text && text->isEmpty())
        return true;   // none came with it
    if (!text) {
        QClipboard* cb = Clipboard();
        const QMimeData* data = cb ? cb->mimeData() : nullptr;
        if (!data || !data->hasText())
            return true;
        text = data->text();
    }
    const ClipboardPicture p = ParseClipboardPicture(*text);
    window->lon1 = p.lon[0], window->lat1 = p.lat[0];
    window->lon2 = p.lon[1], window->lat2 = p.lat[1];
    window->lon3 = p.lon[2], window->lat3 = p.lat[2];
    window->lon4 = p.lon[3], window->lat4 = p.lat[3];
    window->Pictype = int16_t(p.kind);
    window->Source = p.source;
    return true;
}

bool GeoreferenceFromClipboard(PicDoc* window, QString* why)
{
    if (!window || !window->Picture1)
        return false;
    // A picture the window could not take (past the limits, or no memory for
    // it) brings no position either: the window keeps its picture, corners,
    // kind and source.
    WorkCommand command;
    const bool taken = TakeClipboardPicture(window, ReadClipboardPicture(why));
    if (taken)
        command.Done();
    return taken;
}

void PastePictureCommand(PicDoc* active)
{
    if (!ClipboardHasPicture()) {
        TellPasteRefused(NoClipboardPictureText());
        return;
    }
    if (!active || !PictureIsOpen(active)) {
        TellPasteRefused(NoPasteWindowText());
        return;
    }
    // The picture is read, and taken or refused, before any window is
    // touched; the overlays (unit markers, the cursor cross) go only once the
    // picture is in: a paste that fails leaves every window whole and says why.
    // Its read and the making of its surface are one paste on the status line.
    WorkCommand command;
    QString why;
    PastedPicture picture = ReadClipboardPicture(&why);
    if (!picture) {
        TellPasteRefused(why);
        return;   // the window as it was, its signal layer with it
    }
    // The windows served their events while the picture was read.
    if (!PictureIsOpen(active)) {
        TellPasteRefused(NoPasteWindowText());
        return;
    }
    TakeClipboardPicture(active, std::move(picture));
    ClearOverlays();
    active->DimSig(0, 0, 0);
    active->Relayout();
    active->PicIsNew = true;   // not in its file: offered for saving
    command.Done();
}

PicDoc* PasteNewPictureCommand()
{
    if (!ClipboardHasPicture()) {
        TellPasteRefused(NoClipboardPictureText());
        return nullptr;
    }
    // The picture is read, and taken or refused, before a window is made: a
    // refused paste leaves the windows where they were, the active one too.
    WorkCommand command;
    QString why;
    PastedPicture picture = ReadClipboardPicture(&why);
    if (!picture) {
        TellPasteRefused(why);
        return nullptr;
    }
    PicDoc* doc = OpenPicture(QString(), 2, false);
    if (!doc)
        return nullptr;
    ShowMadePicture(doc);
    TakeClipboardPicture(doc, std::move(picture));
    doc->DimSig(0, 0, 0);
    doc->Relayout();
    doc->PicIsNew = true;   // in no file yet: offered for saving
    command.Done();
    return doc;
}
