// The main window's menu tree as data: every item with its name, caption, shortcut,
// initial state, help topic and toolbar button. The main window builds its menu bar
// from this table (mainwindow_menus.cpp); tests read it without widgets.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

struct MenuItemSpec {
    enum Kind { Item, Separator, Submenu, TopMenu, BarItem };
    Kind kind = Item;
    QString name;        // "mnuFileOpenNet", "mnuCov", "menu"
    int index = -1;      // control-array index, -1 when the item is no array member
    QString parent;      // "menu1".."menu7" or a submenu's name; empty for the bar
    QString caption;     // decoded; "&" marks the access key
    QString shortcut;    // "Ctrl+O", "F2", or empty
    bool enabled = true;
    bool visible = true;
    bool checkable = false;
    bool checked = false;
    int helpTopic = 0;   // 0: no help number
    int button = -1;     // toolbar button that runs the same handler, -1 none

    // "mnuCov_Click", the name RunMainCommand knows; empty for separators and submenus.
    QString Handler() const;
    // "mnuCov(3)" for array members, else the name.
    QString Label() const;
    // The object name of the built widget: "mnuCov3" for array members, else the name.
    QString ObjectName() const;
};

// Help topic of each top-level menu (index 1..7).
int MenuHelpTopic(int menuIndex);

// The whole tree in menu order: the seven top-level menus, each followed by its
// items (a submenu's items follow the submenu), then mnuStop on the bar.
const std::vector<MenuItemSpec>& MainMenuTable();

// The row of a named item (and index), or null.
const MenuItemSpec* FindMenuItem(const QString& name, int index = -1);

// Captions: "&" alone before a blank or at the end is a plain ampersand; Qt needs it doubled.
QString MenuCaptionToQt(const QString& caption);
QString MenuCaptionFromQt(const QString& text);

// Every handler name the menu table and the toolbar run (each once, sorted).
QStringList MenuHandlerNames();

// The messages of the help items when the help cannot be shown: no help file (its
// name), or no program on this desktop that opens the help document.
QString HelpFileMissingText(const QString& helpFile);
QString HelpViewerMissingText(const QString& document);
