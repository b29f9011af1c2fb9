/*
 * Turns a stored selection text into flags, and those flags into pixel places for a toolbar strip
 * that wraps to the window width. ParseActBut or a caller fills the selection, LayOutToolbar
 * writes places into arrays the caller owns, and ButtonAt tests a point against the same arrays,
 * so a layout has to run before a hit test. The rest splits the status bar into panels, supplies
 * tips and group colours by button index, and finds and numbers unit icons. No function here keeps
 * state between calls except the constant list of tips.
 */
#include "shell/mainwindow_layout.h"

#include <QCollator>
#include <QDir>
#include <algorithm>
#include <cmath>

namespace mainlayout {

ButtonSelection ParseActBut(const QString& stored)
{
    // The length check is what makes the fixed indexes up to 63 valid. Any character other than
    // '1' reads as off.
    const QString text = stored.size() == 64 ? stored : QString::fromLatin1(DefaultActBut);
    ButtonSelection sel{};
    for (int k = 0; k < 63; ++k)
        sel[k] = text[k] == QLatin1Char('1');
    sel[StopButton] = true;
    // Text and array part ways at the end: character 63 belongs to element 64, because element 63,
    // Stop, has no character of its own.
    sel[LandCoverSwitch] = text[63] == QLatin1Char('1');
    return sel;
}

QString BuildActBut(const ButtonSelection& sel)
{
    QString s;
    s.reserve(64);
    for (int k = 0; k <= LandCoverSwitch; ++k) {
        // Skipping Stop moves the land-cover switch to character 63, where ParseActBut looks for
        // it, and keeps the length at 64. With Stop written too, the text would be 65 long and be
        // read back as the default.
        if (k == StopButton)
            continue;
        s += sel[k] ? QLatin1Char('1') : QLatin1Char('0');
    }
    return s;
}

bool StartsGroup(int k)
{
    // These are the first indexes after the bounds in GroupColour, plus Stop, which gets a
    // separator but shares the colour of 59 to 62. A regrouping has to change both.
    switch (k) {
    case 6: case 11: case 15: case 16: case 33: case 42: case 59: case 63:
        return true;
    default:
        return false;
    }
}

ToolbarLayout LayOutToolbar(const ButtonSelection& sel, int runLevel, double innerWidthTwips,
                            double twipsPerPixelX, double twipsPerPixelY, int label4Width,
                            int label4Height, std::array<int, ButtonCount>& buttonLeft,
                            std::array<int, ButtonCount>& buttonTop)
{
    ToolbarLayout out;
    int y = 4, x = 3;
    for (int k = 0; k < ButtonCount; ++k) {
        // The separator is placed before the wrap test, so when its button wraps, the line stays
        // at the end of the old row and the new row starts at x = 0. With buttons 0 to 5 selected,
        // x is 3 + 6 * 23 = 141, the separator stands at 143 and button 6 gets left 149.
        if (StartsGroup(k)) {
            x += 2;
            out.separators.push_back({x, y - 2, y + 18});
            x += 5;
        }
        if ((x + 14) * twipsPerPixelX > innerWidthTwips) {
            y += 21;
            x = 0;
            ++out.rows;
        }
        // Places depend on selection alone, not on the run level, so Stop holds its place while
        // hidden and nothing shifts when a run starts. An unselected button keeps its earlier
        // place.
        if (sel[k]) {
            buttonLeft[k] = x + 1;
            buttonTop[k] = y + 1;
            x += 23;
        }
        out.visible[k] = sel[k] && ((k < StopButton && runLevel == 0) ||
                                    (k == StopButton && runLevel > 0));
    }
    if (sel[LandCoverSwitch] && runLevel == 0) {
        int left = x + 1;
        // Centres the label on the 21-pixel row: with y = 4 and a height of 13 the top is 3 + 4 =
        // 7.
        int top = static_cast<int>(std::nearbyint(y - 1 + (21 - label4Height) / 2.0));
        if ((left + label4Width) * twipsPerPixelX > innerWidthTwips) {
            top += 21;
            left = 1;
            y += 21;
            x = 0;
            ++out.rows;
        }
        out.label4Visible = true;
        out.label4Left = left;
        out.label4Top = top;
    }
    // y is the top of the last row, including one added for the label. A single row gives 4 + 22 =
    // 26 pixels, or 390 twips at 15 twips per pixel.
    out.stripHeightTwips = static_cast<int>(std::nearbyint((y + 22) * twipsPerPixelY));
    return out;
}

int ButtonAt(int x, int y, const std::array<int, ButtonCount>& buttonLeft,
             const std::array<int, ButtonCount>& buttonTop,
             const std::array<bool, ButtonCount>& shown)
{
    for (int k = ButtonCount - 1; k >= 0; --k) {
        // LayOutToolbar places buttons at x + 1 with x never negative, so a left below 1 means no
        // place was given.
        if (!shown[k] || buttonLeft[k] < 1)
            continue;
        const int l = buttonLeft[k], t = buttonTop[k];
        // The strict bounds cover 23 by 21 pixels, the same as the button and row steps, so
        // neighbours meet without a gap or an overlap.
        if (l - 4 < x && x < l + 20 && t - 3 < y && y < t + 19)
            return k;
    }
    return -1;
}

StatusLayout LayOutStatusBar(double outerWidthTwips, bool normalState)
{
    StatusLayout s;
    // The two middle panels share what the lamps, the grip and the 140 margin leave. For 12000
    // twips each gets (12000 - 1930) / 2 = 5035, and panel 2 ends at 11620, exactly where panel 3
    // starts. Below 3930 the floor of 1000 takes over and the panels no longer follow the window.
    const double w = std::nearbyint(
        std::max(1000.0, (outerWidthTwips - 140 - LampPanelWidth - GripPanelWidth) / 2));
    const int wi = std::isfinite(w) ? static_cast<int>(w) : 1000;
    s.gripVisible = normalState && std::isfinite(w);
    s.panel1Left = LampPanelWidth;
    s.panel1Width = wi;
    s.panel2Left = LampPanelWidth + wi;
    s.panel2Width = wi;
    s.panel3Left = static_cast<int>(outerWidthTwips) - GripPanelWidth - 140;
    // Takes off the 480 before the bar and leaves 80 after it; the floor of 1000 keeps the result
    // at 440 or more.
    s.progressWidth = wi - 480 - 80;
    return s;
}

const QStringList& ButtonToolTips()
{
    // The position in the list is the button index, so an entry added or moved here gives every
    // later button the wrong tip.
    static const QStringList tips = {
        QStringLiteral("Нова мережа"),
        QStringLiteral("Відкрити мережі"),
        QStringLiteral("Зберегти мережі"),
        QStringLiteral("Зберегти мережі як"),
        QStringLiteral("Властивості мереж"),
        QStringLiteral("Властивості станцій"),
        QStringLiteral("Відкрити карту"),
        QStringLiteral("Зберегти карту як..."),
        QStringLiteral("Властивості карти"),
        QStringLiteral("Попередня карта"),
        QStringLiteral("Наступна карта"),
        QStringLiteral("Нова картинка"),
        QStringLiteral("Відкрити картинку"),
        QStringLiteral("Зберегти зображення як..."),
        QStringLiteral("Властивості зображення"),
        QStringLiteral("Друк"),
        QStringLiteral("Копіювати"),
        QStringLiteral("Вставити"),
        QStringLiteral("Вставити як нове зображення"),
        QStringLiteral("Поєднати зображення..."),
        QStringLiteral("Малювати сітку"),
        QStringLiteral("Малювати кільця"),
        QStringLiteral("Малювати об'єкти"),
        QStringLiteral("Повернути / Розтягнути"),
        QStringLiteral("Заливка"),
        QStringLiteral("Розшарування"),
        QStringLiteral("Контур висот"),
        QStringLiteral("У сірих відтінках"),
        QStringLiteral("Тіні"),
        QStringLiteral("Шкала відстані"),
        QStringLiteral("Координати кутів"),
        QStringLiteral("Підігнати карту до зображення/вибору"),
        QStringLiteral("Підігнати карту до станцій"),
        QStringLiteral("Висотна сітка"),
        QStringLiteral("Карта світу"),
        QStringLiteral("Знайти пікову висоту"),
        QStringLiteral("Знайти найнижче заглиблення"),
        QStringLiteral("Показати мережі"),
        QStringLiteral("Показати станції"),
        QStringLiteral("Приховати мережі"),
        QStringLiteral("Політ"),
        QStringLiteral("Повний екран"),
        QStringLiteral("Радіоканал"),
        QStringLiteral("Полярне радіопокриття"),
        QStringLiteral("Декартове радіопокриття"),
        QStringLiteral("Покриття радіоперешкод"),
        QStringLiteral("Покриття в зоні Френеля"),
        QStringLiteral("Знайти найкращі місця"),
        QStringLiteral("Покриття маршруту"),
        QStringLiteral("Візуальне покриття"),
        QStringLiteral("Візуальний горизонт"),
        QStringLiteral("Полювання на лисиць"),
        QStringLiteral("HAAT"),
        QStringLiteral("Менеджер мережі"),
        QStringLiteral("Редактор об'єктів"),
        QStringLiteral("Переглядач спрямованості антени"),
        QStringLiteral("Звіт про мережу"),
        QStringLiteral("Груповий монітор"),
        QStringLiteral("Перетворення метричних даних"),
        QStringLiteral("Опції GPS"),
        QStringLiteral("Параметри APRS"),
        QStringLiteral("Параметри інтернету"),
        QStringLiteral("Параметри даних"),
        QStringLiteral("Стій"),
    };
    return tips;
}

unsigned GroupColour(int k)
{
    if (k <= 5) return 0xFFDCDC;
    if (k <= 10) return 0xC8FFDC;
    if (k <= 14) return 0xC8C8FF;
    if (k == 15) return 0xC8FFFF;
    if (k <= 32) return 0xFFFFC8;
    if (k <= 41) return 0xC8E1FF;
    if (k <= 58) return 0xFFC8C8;
    return 0xC8FFFF;
}

static QStringList IcoFilesOf(const QString& folder)
{
    QDir d(folder);
    QStringList names;
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden))
        if (n.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
            names << n;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // Names that differ only in case can coexist in a folder on some file systems; the exact
        // comparison gives them a fixed order, and with it fixed icon numbers.
        return c != 0 ? c < 0 : a < b;
    });
    QStringList out;
    for (const QString& n : names)
        out << d.filePath(n);
    return out;
}

QStringList UnitIconFiles(const QString& programFolder)
{
    // The order matters, since AssignUnitIcons numbers files as they come: an icon added to the
    // program folder shifts the numbers of all that follow.
    return IcoFilesOf(programFolder) + IcoFilesOf(programFolder + QStringLiteral("/icon"));
}

QStringList AssignUnitIcons(const QStringList& files,
                            const std::function<std::pair<int, int>(const QString&)>& sizeOf)
{
    QStringList kept;
    int index = FirstFileIcon;
    for (const QString& f : files) {
        // Stops before measuring another file once the range is full, at 1022 - 89 + 1 = 934
        // icons.
        if (index > LastIconIndex)
            break;
        const auto [w, h] = sizeOf(f);
        // The index moves on only for a kept file, so rejected ones leave no gap: if the second of
        // three is too large, the first and third get 89 and 90. A file that cannot be loaded
        // reports 0, 0 and fails the same test.
        if (w >= 16 && w <= 32 && h >= 16 && h <= 32) {
            kept << f;
            ++index;
        }
    }
    return kept;
}

}  // namespace mainlayout
