#include "terrain/ui/citypicker.h"

#include "geo/coordtext.h"
#include "runtime/operation.h"
#include "runtime/programfolder.h"
#include "runtime/ui/uitext_widgets.h"
#include "terrain/citylist.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

frmCity::frmCity(QWidget* owner, const QString& cityFile) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCity"));
    setWindowTitle(QStringLiteral("Міста"));
    auto* outer = new QVBoxLayout(this);
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumHeight(48);
    Command3 = new QPushButton(QStringLiteral("Гаразд"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command4 = new QPushButton(QStringLiteral("Скасувати"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    outer->addWidget(List1);
    outer->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    outer->addLayout(buttons);
    // A city is chosen by selecting it: the current row the list takes on its own
    // when it first gets the focus chooses nothing.
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { List1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    resize(320, 360);
    Form_Load(cityFile);
}

void frmCity::Form_Load(const QString& cityFile)
{
    TranslateForm(this);
    RunLevel = 1;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString path = cityFile.isEmpty() ? ProgramFolder() + QStringLiteral("/cities.dat") : cityFile;
    const QStringList entries = ReadCityList(path);
    for (const QString& e : entries)
        AddItemU(List1, e);
    QCoreApplication::processEvents();
    List1->setCurrentRow(-1);
    List1->clearSelection();
    Label1->setText(QString::number(List1->count()) + QStringLiteral(" шт."));
    QGuiApplication::restoreOverrideCursor();
    RunLevel = 0;
}

void frmCity::List1_Click()
{
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    QListWidgetItem* item = selected.isEmpty() ? nullptr : selected.first();
    QString name;
    float lon = 0, lat = 0;
    if (!item || !ParseCityListEntry(item->text(), name, lon, lat)) {
        Label1->setText(QString());
        return;
    }
    CityLon = lon, CityLat = lat, CityName = name;
    const QString latText = FormatLat(lat);
    const QString lonText = FormatLon(lon);
    Label1->setText(name + QStringLiteral("\r\n") + latText + QLatin1Char(' ') + lonText + QStringLiteral("\r\n") +
                    FormatLocator(lon, lat));
}

void frmCity::Command3_Click()
{
    if (CityPickedHook)
        CityPickedHook(CityLon, CityLat);
    if (CityNameHook)
        CityNameHook(CityName);
    accept();
}

void frmCity::Command4_Click()
{
    reject();
}

bool ShowCityPicker(QWidget* owner)
{
    frmCity w(owner);
    if (CityPickerOpenedHook) {   // the hook answers the window
        CityPickerOpenedHook(&w);
        return w.result() == QDialog::Accepted;
    }
    return w.exec() == QDialog::Accepted;
}
