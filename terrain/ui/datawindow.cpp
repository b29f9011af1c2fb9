#include "terrain/ui/datawindow.h"
#include "platform/numeric.h"   // ToWhole
#include "runtime/ui/uitext_widgets.h"

#include "engine/lrnew.h"
#include "geo/unitconversion.h"
#include "network/netmodel.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "radio/linkstate.h"
#include "runtime/dialogs.h"
#include "runtime/engine.h"
#include "runtime/ui/helpers_widgets.h"
#include "runtime/operation.h"
#include "runtime/uitext/uitext.h"
#include "terrain/ui/mapprowindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

QPointer<frmData> DataParametersWindow;

namespace {

// Where a page lies while another one is shown.
constexpr int kHiddenPageX = -20000;
// Row spacing of the clutter table: the label height plus 100 twips (in pixels).
constexpr int kRowLabelHeight = 18;
constexpr int kRowGap = 100 / 15;
constexpr int kRowsTop = 100;
// Source types of the combo items from which a row is shown in red.
constexpr int kFirstRedSource = 4;
const QColor kRedText(255, 0, 0);

const char* const kSourceItems[6] = {"Жодного", "SRTM", "DTED", "GTOPO30", "TW", "BIL"};

QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int w = 140)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

QLineEdit* Box(QWidget* parent, const QString& name, int x, int y, int w = 80)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 22);
    return e;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h = 26)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
}

void SetTextColour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

}  // namespace

frmData::frmData(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmData"));
    setWindowTitle(QStringLiteral("Параметри даних"));
    Build();
    Form_Load();
}

void frmData::Build()
{
    resize(640, 580);
    Command5[0] = Button(this, QStringLiteral("Command5_0"), QStringLiteral("Дані про висоту"), 10, 10, 150);
    Command5[1] = Button(this, QStringLiteral("Command5_1"), QStringLiteral("Рослинність"), 170, 10, 150);
    for (int k = 0; k < 2; ++k) {
        Frame4[size_t(k)] = new QGroupBox(this);
        Frame4[size_t(k)]->setObjectName(QStringLiteral("Frame4_%1").arg(k));
        Frame4[size_t(k)]->setGeometry(10, 44, 620, 490);
        connect(Command5[size_t(k)], &QPushButton::clicked, this, [this, k] { Command5_Click(k); });
    }

    // Page 0: elevation data.
    QWidget* p0 = Frame4[0];
    Option1[0] = new QRadioButton(QStringLiteral("Використовувати дані про висоту з пам’яті, створені з властивостей карти"), p0);
    Option1[0]->setObjectName(QStringLiteral("Option1_0"));
    Option1[0]->setGeometry(10, 20, 600, 22);
    Option1[1] = new QRadioButton(QStringLiteral("Видобувати дані про висоту безпосередньо з бази даних"), p0);
    Option1[1]->setObjectName(QStringLiteral("Option1_1"));
    Option1[1]->setGeometry(10, 44, 600, 22);
    for (QRadioButton* o : Option1)
        connect(o, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    Frame2 = new QGroupBox(QStringLiteral("Правила видобування з бази даних (лише SRTM-DTED-GTOPO30)"), p0);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(10, 72, 600, 300);
    Check1 = new QCheckBox(QStringLiteral("Без даних, не розраховувати канали"), Frame2);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(10, 22, 580, 22);
    Caption(Frame2, QStringLiteral("Верхній шар"), 10, 50);
    Caption(Frame2, QStringLiteral("Висока якість"), 440, 50);
    for (int i = 4; i >= 0; --i) {
        const int y = 74 + (4 - i) * 30;
        Combo1[size_t(i)] = new QComboBox(Frame2);
        Combo1[size_t(i)]->setObjectName(QStringLiteral("Combo1_%1").arg(i));
        Combo1[size_t(i)]->setGeometry(10, y, 100, 24);
        Text7[size_t(i)] = Box(Frame2, QStringLiteral("Text7_%1").arg(i), 115, y, 370);
        Text7[size_t(i)]->setToolTip(QStringLiteral("Диск чи шлях"));
        Command7[size_t(i)] = Button(Frame2, QStringLiteral("Command7_%1").arg(i), QStringLiteral("Огляд..."), 490, y, 100, 24);
        connect(Combo1[size_t(i)], &QComboBox::activated, this, [this, i] { Combo1_Click(i); });
        connect(Command7[size_t(i)], &QPushButton::clicked, this, [this, i] { Command7_Click(i); });
    }
    Caption(Frame2, QStringLiteral("Нижній шар"), 10, 226);
    Caption(Frame2, QStringLiteral("Низька якість"), 440, 226);
    Caption(Frame2, QStringLiteral("Висота, якщо висоти не знайдено (м)"), 10, 262, 300);
    Text8 = Box(Frame2, QStringLiteral("Text8"), 320, 262);
    Caption(p0, QStringLiteral("Максимальна кількість записів для використання з моделлю поширення"), 10, 384, 500);
    Text3 = Box(p0, QStringLiteral("Text3"), 520, 384);
    Command3 = Button(p0, QStringLiteral("Command3"), QStringLiteral("Тест на продуктивність"), 10, 416, 250);

    // Page 1: land cover.
    QWidget* p1 = Frame4[1];
    Option2[0] = new QRadioButton(QStringLiteral("LCV"), p1);
    Option2[0]->setObjectName(QStringLiteral("Option2_0"));
    Option2[0]->setGeometry(10, 20, 60, 22);
    Option2[1] = new QRadioButton(QStringLiteral("IMG"), p1);
    Option2[1]->setObjectName(QStringLiteral("Option2_1"));
    Option2[1]->setGeometry(70, 20, 60, 22);
    for (int k = 0; k < 2; ++k)
        connect(Option2[size_t(k)], &QRadioButton::clicked, this, [this, k] { Option2_Click(k); });
    Text24 = Box(p1, QStringLiteral("Text24"), 135, 20, 370);
    Text24->setToolTip(QStringLiteral("Файл рослинності"));
    Command4 = Button(p1, QStringLiteral("Command4"), QStringLiteral("Огляд..."), 510, 18, 100);
    Check2 = new QCheckBox(QStringLiteral("Врахувати висоту рослинності"), p1);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(10, 46, 300, 22);
    Check3 = new QCheckBox(QStringLiteral("Значок"), p1);
    Check3->setObjectName(QStringLiteral("Check3"));
    Check3->setGeometry(320, 46, 150, 22);
    Caption(p1, QStringLiteral("Висота (м)"), 320, kRowsTop - 24, 80);
    Caption(p1, QStringLiteral("Щільність (%)"), 400, kRowsTop - 24, 90);
    Label4 = new QLabel(p1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(485, kRowsTop, 130, 80);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Command6 = Button(p1, QStringLiteral("Command6"), QStringLiteral("За замовчуванням"), 485, 200, 130);
    Command8 = Button(p1, QStringLiteral("Command8"), QStringLiteral("Завантажити"), 485, 232, 130);
    Command9 = Button(p1, QStringLiteral("Command9"), QStringLiteral("Зберегти"), 485, 264, 130);

    Command1 = Button(this, QStringLiteral("Command1"), QStringLiteral("Гаразд"), 380, 544, 120);
    Command2 = Button(this, QStringLiteral("Command2"), QStringLiteral("Скасувати"), 510, 544, 120);

    connect(Text8, &QLineEdit::textChanged, this, [this] { Text8_Change(); });
    connect(Text3, &QLineEdit::textChanged, this, [this] { Text3_Change(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    Text8->installEventFilter(this);
}

void frmData::Form_Load()
{
    TranslateForm(this);
    const DataDialogValues v = ReadDataDialogValues();
    Option1[size_t(std::clamp<int>(v.srtmUse, 0, 1))]->setChecked(true);
    Option1_Click();
    Check1->setChecked(v.srtmUse > 1);
    for (size_t i = 0; i < 5; ++i) {
        SelectAllText(v.rows[i].folder, Text7[i]);
        Combo1[i]->clear();
        for (const char* item : kSourceItems)
            AddItemU(Combo1[i], QString::fromUtf8(item));
        Combo1[i]->setCurrentIndex(v.rows[i].type);
        Combo1_Click(int(i));
    }
    updatelh();
    SelectAllText(QString::number(v.noData), Text8);
    SelectAllText(QString::number(v.points), Text3);
    Check2->setChecked(v.landCoverMode);
    Command5_Click(std::clamp<int>(DataDialogPage, 0, 1));
    ImgPath = v.imgPath;
    LcvPattern = v.lcvPattern;
    Option2[v.imgChosen ? 1 : 0]->setChecked(true);
    Option2_Click(v.imgChosen ? 1 : 0);
    Check3->setChecked(v.iconShown);
}

void frmData::Command5_Click(int k)
{
    k = std::clamp(k, 0, 1);
    for (int j = 0; j < 2; ++j) {
        QFont f = Command5[size_t(j)]->font();
        f.setBold(j == k);
        Command5[size_t(j)]->setFont(f);
        QGroupBox* page = Frame4[size_t(j)];
        page->move(j == k ? Command5[0]->x() : kHiddenPageX, page->y());
    }
    DataDialogPage = int16_t(k);
}

void frmData::Option1_Click()
{
    Frame2->setVisible(Option1[1]->isChecked());
}

void frmData::Combo1_Click(int i)
{
    if (i < 0 || i > 4)
        return;
    const QColor c = Combo1[size_t(i)]->currentIndex() >= kFirstRedSource ? kRedText : palette().color(QPalette::Text);
    SetTextColour(Combo1[size_t(i)], c);
    SetTextColour(Text7[size_t(i)], c);
}

void frmData::Command7_Click(int i)
{
    if (i < 0 || i > 4)
        return;
    BrowseSourceFolder(this, Combo1[size_t(i)], Text7[size_t(i)]);
}

void frmData::Text8_Change()
{
    NoData = ToWhole<int16_t>(CheckRange(kDataNoDataLower, kDataNoDataUpper, Text8));
}

void frmData::Text3_Change()
{
    Points = ToWhole<int32_t>(CheckRange(kDataPointsLower, kDataPointsUpper, Text3));
}

void frmData::Option2_Click(int k)
{
    SelectAllText(k == 1 ? ImgPath : LcvPattern, Text24);
}

void frmData::Command4_Click()
{
    const QString title = QStringLiteral("Відкрити файл про рослинність");
    if (Option2[0]->isChecked()) {
        const QString folder = BrowseForFolder(this, title, 64, FolderOfPath(LcvPattern));
        if (folder.isEmpty())
            return;
        QString f = folder;
        if (!f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
            f += QLatin1Char('/');
        LcvPattern = f + QStringLiteral("*.lcv");
        SelectAllText(LcvPattern, Text24);
    } else {
        const QString path = ShowOpenDialog(this, FolderOfPath(ImgPath), QStringLiteral("Файл рослинності (IMG)"),
                                            QStringLiteral("*.img"), title, QStringLiteral("img"));
        if (path.isEmpty())
            return;
        ImgPath = path;
        SelectAllText(ImgPath, Text24);
    }
}

void frmData::updatelh()
{
    Frame4[1]->setTitle(FileNameOfPath(LandHeightFile));
    ShowRows(ClutterRows());
    Label4->setText(ClutterModelText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void frmData::ShowRows(const std::vector<ClutterRowView>& rows)
{
    for (const ClutterRowView& r : rows) {
        const size_t i = size_t(r.cls);
        if (!Label1[i]) {
            Label1[i] = new QLabel(Frame4[1]);
            Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(r.cls));
            Label1[i]->setAutoFillBackground(true);
            Text1[i] = Box(Frame4[1], QStringLiteral("Text1_%1").arg(r.cls), 320, 0, 70);
            Text2[i] = Box(Frame4[1], QStringLiteral("Text2_%1").arg(r.cls), 400, 0, 70);
            Text1[i]->installEventFilter(this);
        }
        const int y = kRowsTop + r.cls * (kRowLabelHeight + kRowGap);
        Label1[i]->setGeometry(10, y, 300, kRowLabelHeight);
        Text1[i]->move(320, y - 1);
        Text2[i]->move(400, y - 1);
        QPalette pal = Label1[i]->palette();
        pal.setColor(QPalette::Window, QColor(int(r.colour & 255), int((r.colour >> 8) & 255), int((r.colour >> 16) & 255)));
        pal.setColor(QPalette::WindowText, r.whiteText ? QColor(255, 255, 255) : QColor(0, 0, 0));
        Label1[i]->setPalette(pal);
        Label1[i]->setText(r.caption);
        SelectAllText(r.height, Text1[i]);
        SelectAllText(r.density, Text2[i]);
        Label1[i]->setVisible(true);
        Text1[i]->setVisible(true);
        Text2[i]->setVisible(true);
        Text1[i]->setEnabled(r.enabled);
        Text2[i]->setEnabled(r.enabled);
    }
}

std::vector<ClutterRowText> frmData::RowTexts() const
{
    std::vector<ClutterRowText> rows;
    for (size_t i = 0; i < Label1.size(); ++i) {
        if (!Label1[i])
            break;
        rows.push_back({Text1[i]->text(), Text2[i]->text()});
    }
    return rows;
}

void frmData::Command6_Click()
{
    ShowRows(DefaultClutterRows());
    Label4->setText(ClutterModelText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void frmData::Command8_Click()
{
    const QString path = ShowOpenDialog(this, LandHeightFile, QStringLiteral("Файл висоти землі (DAT)"),
                                        QStringLiteral("*.dat"), QStringLiteral("Відкрити файл висоти землі"),
                                        QStringLiteral("dat"));
    if (path.isEmpty())
        return;
    QString why;
    if (LoadClutterTable(path, &why))
        updatelh();
    else
        MsgBoxU(why, 48);
}

void frmData::Command9_Click()
{
    const QString path = ShowSaveDialog(this, LandHeightFile, QStringLiteral("Файл висоти землі (DAT)"),
                                        QStringLiteral("*.dat"), QStringLiteral("Зберегти файл висоти землі"),
                                        QStringLiteral("dat"));
    if (!path.isEmpty())
        SaveClutterTable(path, RowTexts());
}

void frmData::Command1_Click()
{
    DataDialogValues v;
    for (size_t i = 0; i < 5; ++i) {
        v.rows[i].type = int16_t(std::max(0, Combo1[i]->currentIndex()));
        v.rows[i].folder = Text7[i]->text();
    }
    v.noData = NoData;
    v.points = Points;
    v.iconShown = Check3->isChecked();
    v.landCoverMode = Check2->isChecked();
    v.lcvPattern = LcvPattern;
    v.imgPath = ImgPath;
    v.landCoverText = Text24->text();
    ApplyDataDialog(v, !Frame2->isHidden(), Check1->isChecked(), RowTexts());
    accept();
}

void frmData::Command2_Click()
{
    reject();
}

void frmData::Command3_Click()
{
    if (RunLevel != 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunLevel = 1;
    EngineTimingCall engine = TimingEngine;
    if (!engine) {
        auto* fn = reinterpret_cast<EngineLRnewFn>(EngineExport(kEngineExportLRnew));
        engine = [fn](const double* h, double* loss, const double* ch, const double* cf, const std::uint8_t* cls,
                      PropParamsBlock* p) { return fn ? fn(h, loss, ch, cf, cls, p) : -1; };
    }
    const QString text = RunEngineTimingTest(PathProfile.Heights.data(), PathProfile.PointLoss.data(),
                                             PathProfile.PointClass.data(),
                                             LandCoverClassTables.clutterHeight.data(),
                                             LandCoverClassTables.clutterDensity.data(), PropParams, engine,
                                             TimingClock);
    QApplication::restoreOverrideCursor();
    MsgBoxU(text, 0);
    RunLevel = 0;
}

bool frmData::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease &&
        (static_cast<QMouseEvent*>(e)->modifiers() & Qt::ShiftModifier)) {
        bool numeric = watched == Text8;
        for (QLineEdit* t : Text1)
            numeric = numeric || (t && watched == t);
        if (numeric) {
            ConversionKind = 1;
            ShowUnitConverter(static_cast<QLineEdit*>(watched));
        }
    }
    return QDialog::eventFilter(watched, e);
}

void RunDataParametersCommand(QWidget* owner, const std::function<void()>& relayout)
{
    const QString before = LandCoverFile;
    {
        frmData window(owner);
        window.setModal(true);
        DataParametersWindow = &window;
        if (DataWindowOpenedHook)
            DataWindowOpenedHook(&window);   // the test answers the window
        else if (!PromptIsHeadless())
            window.exec();
        DataParametersWindow = nullptr;
    }
    if (relayout)
        relayout();
    QCoreApplication::processEvents();
    const bool force = LandCoverFile != before;
    if (DataRefreshLandCover)
        DataRefreshLandCover(force);
    else
        RefreshLandCover(force);
}
