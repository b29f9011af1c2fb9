/*
 * Describes the main window's menus as one flat list of rows, in menu order. BuildTable runs one
 * function per menu on a shared TableBuilder, which stamps the current parent and help topic on
 * the rows it adds, so the order of the calls sets both order and nesting. MainMenuTable keeps the
 * result, and the lookup and the list of handler names read it from there. Two converters
 * translate the ampersands of captions to Qt's form and back.
 */
#include "shell/menutable.h"

#include "runtime/commandindex.h"

#include <set>

// Top menus, submenus and separators have no handler. The index is left out, so items that share a
// name share a handler: mnuCov 0 and mnuCov 6 both give mnuCov_Click.
QString MenuItemSpec::Handler() const
{
    if (kind != Item && kind != BarItem)
        return {};
    return name + QStringLiteral("_Click");
}

// Writes an item with an index like an array element, such as mnuCov(3); below 0 the plain name is
// used.
QString MenuItemSpec::Label() const
{
    return index >= 0 ? QStringLiteral("%1(%2)").arg(name).arg(index) : name;
}

// For menus and submenus this equals the string that TableBuilder stores as parent, so rows can be
// matched to their container by it. Menu 3 gives menu3, and mnuCov with index 3 gives mnuCov3.
QString MenuItemSpec::ObjectName() const
{
    if (kind == TopMenu)
        return QStringLiteral("menu%1").arg(index);
    return index >= 0 ? name + QString::number(index) : name;
}

int MenuHelpTopic(int menuIndex)
{
    // Entry 0 is never read, as the range check starts at 1. Menu 4 gives topic 25, and a number
    // outside 1 to 7 gives 0.
    static const int topics[8] = {0, 1, 2, 3, 25, 26, 4, 5};
    return menuIndex >= 1 && menuIndex <= 7 ? topics[menuIndex] : 0;
}

namespace {

// One row per item; `parent` and the help topic come from the menu being filled.
class TableBuilder {
public:
    std::vector<MenuItemSpec> rows;

    // Has to come before the rows of its menu, because it sets the parent and topic that Add
    // copies. Its own row gets no parent.
    void Menu(int index, const char* caption)
    {
        MenuItemSpec s;
        s.kind = MenuItemSpec::TopMenu;
        s.name = QStringLiteral("menu");
        s.index = index;
        s.caption = QString::fromUtf8(caption);
        s.helpTopic = MenuHelpTopic(index);
        rows.push_back(s);
        topic_ = s.helpTopic;
        parent_ = top_ = QStringLiteral("menu%1").arg(index);
    }
    // The returned reference is good only until the next row is added, since push_back may move
    // the vector's contents; callers change fields at once. A button of -1 means that the row has
    // no toolbar button.
    MenuItemSpec& Add(const char* name, const char* caption, const char* key = "", int button = -1,
                      int index = -1)
    {
        MenuItemSpec s;
        s.name = QString::fromLatin1(name);
        s.index = index;
        s.parent = parent_;
        s.caption = QString::fromUtf8(caption);
        s.shortcut = QString::fromLatin1(key);
        s.helpTopic = topic_;
        s.button = button;
        rows.push_back(s);
        return rows.back();
    }
    MenuItemSpec& Bar(const char* name)
    {
        MenuItemSpec& s = Add(name, "-");
        s.kind = MenuItemSpec::Separator;
        return s;
    }
    // The row itself goes under the current parent; only the rows after it belong to the submenu.
    void Sub(const char* name, const char* caption)
    {
        MenuItemSpec& s = Add(name, caption);
        s.kind = MenuItemSpec::Submenu;
        parent_ = s.name;
    }
    // Goes back to the top menu, not one level up, so this serves a single level of submenus.
    void EndSub() { parent_ = top_; }

private:
    QString parent_, top_;
    int topic_ = 0;
};

// The file menu (1).
void AddFileMenu(TableBuilder& t)
{
    t.Menu(1, "&Файл");
    // The last number is the toolbar button, counted as in ToolbarPicture: 0 is the mark with the
    // green plus.
    t.Add("mnuFileNewNet", "&Нові мережі", "", 0);
    t.Add("mnuFileOpenNet", "&Відкриті мережі", "Ctrl+O", 1);
    t.Add("mnuFileSaveAll", "&Зберегти мережі", "Ctrl+S", 2);
    t.Add("mnuFileSaveNet", "Зберегти мережі як...", "", 3);
    t.Add("mnuFileNet", "&Властивості мережі", "Ctrl+N", 4);
    t.Add("mnuFileUnit", "&Властивості станції", "Ctrl+U", 5);
    t.Bar("mnuFileBar1");
    t.Add("mnuFileOpenMap", "Відкрити карту", "", 6);
    t.Add("mnuFileSaveMap", "Зберегти карту як...", "", 7);
    t.Add("mnuFileMap", "Властивості карти", "F8", 8);
    t.Add("mnuFileMapPrev", "Попередня карта", "", 9).enabled = false;
    t.Add("mnuFileMapNext", "Наступна карта", "", 10).enabled = false;
    t.Bar("mnuFileBar2");
    t.Add("mnuFileNewPic", "Нова картинка", "", 11);
    t.Add("mnuFileOpenPic", "Відкрити картинку", "", 12);
    t.Add("mnuFileSavePic", "Зберегти зображення як...", "", 13);
    t.Add("mnuFilePic", "Властивості зображення", "Ctrl+I", 14);
    t.Bar("mnuFileBar3");
    t.Add("mnuFilePrint", "&Друк", "Ctrl+P", 15);
    t.Bar("mnuFileBar5");
    for (int i = 0; i < 8; ++i) {
        MenuItemSpec& s = t.Add("mnuFileMRU", "", "", -1, i);
        // 0, 1, 2 and 7 start hidden; 3 to 6 start visible with an empty caption and have their
        // help topic cleared.
        s.visible = !(i <= 2 || i == 7);
        if (i >= 3 && i <= 6)
            s.helpTopic = 0;
    }
    t.Bar("mnuFileBar6");
    t.Add("mnuFileExit", "&Вихід");
}

// The edit menu (2): the picture tools.
void AddEditMenu(TableBuilder& t)
{
    t.Menu(2, "&Редагувати");
    t.Add("mnuEditCopy", "&Копіювати", "Ctrl+C", 16);
    t.Add("mnuEditPaste", "&Вставити", "", 17);
    t.Add("mnuEditPasteNew", "Вставити як &нове зображення", "Ctrl+V", 18);
    t.Bar("mnuEditBar1");
    t.Add("mnuEditMerge", "&Об’єднати зображення...", "F7", 19);
    t.Bar("mnuEditBar3");
    t.Add("mnuGRll", "Малювати &сітку...", "", 20);
    t.Add("mnuCircle", "Малювати кільця...", "", 21);
    t.Sub("mnuObj", "Малювати &об’єкти");
    t.Add("mnuObjects", "&Залиті області", "", -1, 1);
    t.Add("mnuObjects", "&Лінії", "", -1, 2);
    t.Add("mnuObjects", "&Текстові мітки", "", -1, 3);
    t.Add("mnuObjects", "&Назви міст", "", -1, 4);
    // Of the five rows named mnuObjects only this one has a toolbar button; the index tells them
    // apart.
    t.Add("mnuObjects", "&Усе", "", 22, 5);
    t.EndSub();
    t.Bar("mnuEditbar40").helpTopic = 0;
    t.Add("mnuImpTxt", "&Імпортувати з текстового файлу").helpTopic = 0;
    t.Bar("mnuEditbar5");
    t.Add("mnuFitpic", "Вмістити у вікно");
    t.Add("mnuRot", "Повернути/розтягнути", "", 23);
    t.Add("mnuFlood", "Заливка", "", 24);
    t.Add("mnuStrat", "Розшарування", "", 25);
    t.Add("mnuContour", "Контур висот", "", 26);
    t.Add("mnuGrey", "У сірих відтінках", "", 27);
    t.Add("mnuShadow", "Тіні", "", 28);
    t.Bar("mnuEditbar6");
    t.Add("mnuLegend", "Перемалювати останню легенду");
    t.Add("mnuPicScale", "Шкала відстані", "", 29);
    t.Add("mnuCorners", "Координати кутів", "", 30);
    t.Bar("mnuEditbar7");
    t.Add("mnuFixmap", "Підігнати карту до зображення/вибору", "F9", 31);
    t.Add("mnuFitMapUnits", "Підігнати карту до станцій", "", 32);
    t.Add("mnuOrtho", "Орторектифікувати");
    t.Add("mnuProject", "Проекція");
}

// The view menu (3).
void AddViewMenu(TableBuilder& t)
{
    t.Menu(3, "&Переглянути");
    {
        MenuItemSpec& g = t.Add("mnuViewGrid", "Висота & сітка", "", 33);
        g.checkable = g.checked = true;
    }
    t.Add("mnuViewWorld", "&Карта світу", "Ctrl+W", 34);
    t.Add("mnuSwapWmap", "Поміняти карту світу").enabled = false;
    t.Bar("mnuViewBar0");
    t.Add("mnuPeak", "&Знайти пікову висоту", "Ctrl+F", 35);
    t.Add("mnuLow", "&Знайти найнижче заглиблення", "", 36);
    t.Bar("mnuViewBar1");
    t.Sub("mnuViewShowNet", "&Показати мережі");
    t.Add("mnuShowNet", "Усе", "", 37, 0);
    t.Add("mnuShowNet", "Станції", "", 38, 1);
    t.Add("mnuShowNet", "Лінії зв'язку", "", -1, 2);
    t.EndSub();
    t.Add("mnuViewHideNet", "&Сховати мережі", "", 39);
    t.Add("mnuViewAutoRedraw", "&Автоперемальовування мереж").checkable = true;
    t.Bar("mnuViewBar2");
    t.Add("mnuViewFlight", "Політ", "", 40);
    t.Bar("mnuViewBar3");
    for (const char* n : {"mnuViewToolbar", "mnuViewStatusBar", "mnuMouseCoor"}) {
        // n[7] is the first letter after mnuView, T or S. In mnuMouseCoor it is an e, so that name
        // falls through to the last caption.
        const char* caption = n[7] == 'T' ? "Панель інструментів"
                              : n[7] == 'S' ? "Рядок стану" : "Координати миші";
        MenuItemSpec& s = t.Add(n, caption);
        s.checkable = s.checked = true;
    }
    t.Bar("mnuViewBar4");
    t.Add("mnuViewFull", "Повний екран", "", 41);
}

// The tools menu (4): links, coverage and the radio tools.
void AddToolsMenu(TableBuilder& t)
{
    t.Menu(4, "&Інструменти");
    t.Add("mnuRadioLink", "Радіо &канал", "F2", 42);
    t.Sub("mnuRadioCoverage", "&Радіопокриття");
    t.Add("mnuCov", "&В полярних координатах", "F3", 43, 0);
    t.Add("mnuCov", "&В декартових координатах", "F4", 44, 1);
    t.Add("mnuCov", "&Інтерференція", "", 45, 2);
    t.Add("mnuCov", "&Зона Френеля", "", 46, 3);
    {
        // Made with Add instead of Bar because it takes index 4 within mnuCov, and Bar sets no
        // index.
        MenuItemSpec& s = t.Add("mnuCov", "-", "", -1, 4);
        s.kind = MenuItemSpec::Separator;
    }
    t.Add("mnuCov", "Знайти &найкращі місця", "F5", 47, 5);
    t.Add("mnuCov", "&Маршрут", "F6", 48, 6);
    t.EndSub();
    t.Add("mnuVisualCoverage", "&Візуальне покриття", "F11", 49);
    t.Add("mnuHorizon", "Візуальний &горизонт", "F12", 50);
    t.Add("mnuFox", "Полювання на лисиць", "", 51);
    t.Add("mnuHaat", "HAAT", "", 52);
    t.Bar("mnuToolBar0");
    t.Add("mnuManager", "Менеджер мережі", "", 53);
    t.Add("mnuObject", "Редактор об’єктів", "", 54);
    t.Add("mnuAntenna", "Переглядач спрямованості антени", "", 55);
    t.Add("mnuReport", "Звіт про мережу", "", 56);
    t.Add("mnuOvxProf", "OvxProf");
    t.Add("mnuMonitor", "Груповий монітор", "", 57);
    t.Bar("mnuToolBar1");
    t.Add("mnuMetric", "Переведення в метричну систему", "Ctrl+M", 58);
}

// The options menu (5).
void AddOptionsMenu(TableBuilder& t)
{
    t.Menu(5, "&Параметри");
    t.Add("mnuGPS", "&GPS", "", 59);
    t.Add("mnuAPRS", "&APRS", "", 60);
    t.Add("mnuPreferences", "&Інтернет", "", 61);
    t.Add("mnuData", "&Дані про висоту", "", 62);
    t.Add("mnuSunit", "&S-Unit");
    t.Add("mnuTool", "&Панель інструментів");
    t.Add("mnuCoor", "&Координати");
    t.Sub("mnuLang", "&Language");
    // rows.back() is the submenu just added, as Sub returns nothing, so this must stand before the
    // next Add.
    t.rows.back().visible = false;
    t.Add("mnuLanguage", "eng", "", -1, 1);
    t.EndSub();
}

// The window menu (6).
void AddWindowMenu(TableBuilder& t)
{
    t.Menu(6, "&Вікно");
    t.Add("mnuWindowCascade", "&Каскад");
    t.Add("mnuWindowTileHorizontal", "Розкласти горизонтально");
    t.Add("mnuWindowTileVertical", "Розкласти вертикально");
    t.Add("mnuWindowArrangeIcons", "&Упорядкувати значки");
}

// The help menu (7).
void AddHelpMenu(TableBuilder& t)
{
    t.Menu(7, "&Допомога");
    t.Add("mnuHelpContents", "&Зміст");
    t.Add("mnuHelpSearch", "&Пошук");
    t.Bar("mnuHelpBar1");
    t.Add("mnuHelpCheck", "Перевірити чи є &оновлення");
    t.Add("mnuDonate", "** Donate **").helpTopic = 0;
    t.Bar("mnuHelpBar2");
    t.Add("mnuHelpAbout", "&Про програму");
}

// Stop, last on the bar.
void AddStopItem(TableBuilder& t)
{
    // Built by hand, because Add would give it the help menu's parent and topic. It has no parent,
    // as it stands on the bar itself, and it starts disabled.
    MenuItemSpec stop;
    stop.kind = MenuItemSpec::BarItem;
    stop.name = QStringLiteral("mnuStop");
    stop.caption = QStringLiteral("&Стій");
    stop.enabled = false;
    stop.button = 63;
    t.rows.push_back(stop);
}

std::vector<MenuItemSpec> BuildTable()
{
    TableBuilder t;
    AddFileMenu(t);
    AddEditMenu(t);
    AddViewMenu(t);
    AddToolsMenu(t);
    AddOptionsMenu(t);
    AddWindowMenu(t);
    AddHelpMenu(t);
    AddStopItem(t);
    return t.rows;
}

}  // namespace

const std::vector<MenuItemSpec>& MainMenuTable()
{
    // Built on the first call and not changed after, so pointers into it, such as those from
    // FindMenuItem, stay valid while the program runs.
    static const std::vector<MenuItemSpec> table = BuildTable();
    return table;
}

// Name and index must both match: mnuCov with 3 finds a row, with -1 it gives null. Rows added
// without an index have -1.
const MenuItemSpec* FindMenuItem(const QString& name, int index)
{
    for (const MenuItemSpec& s : MainMenuTable())
        if (s.name == name && s.index == index)
            return &s;
    return nullptr;
}

QString MenuCaptionToQt(const QString& caption)
{
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        out += c;
        // Qt reads an ampersand as the mark of a shortcut letter, so one before a space or at the
        // end is doubled: "Висота & сітка" becomes "Висота && сітка", while "&Файл" stays. The
        // size test comes first and keeps the look ahead inside the string.
        if (c == u'&' && (i + 1 == caption.size() || caption[i + 1].isSpace()))
            out += u'&';
    }
    return out;
}

// Undoes the doubling; a single ampersand before a letter is not touched.
QString MenuCaptionFromQt(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return out;
}

QStringList MenuHandlerNames()
{
    // The set sorts the names and drops duplicates, so the rows of mnuCov yield one name, even if
    // a toolbar button has the same handler.
    std::set<QString> names;
    for (const MenuItemSpec& s : MainMenuTable())
        if (!s.Handler().isEmpty() && s.kind != MenuItemSpec::Separator)
            names.insert(s.Handler());
    for (int k = 0; k < 64; ++k) {
        const QString h = ToolbarCommandOf(k).handler;
        if (!h.isEmpty())
            names.insert(h);
    }
    return QStringList(names.begin(), names.end());
}
