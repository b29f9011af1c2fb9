// The File menu's open-map and save-map commands.
#pragma once

class QWidget;

// Asks for a map file ("Відкрити карту") and opens it, then reports the outcome:
// the path, the grid size and "Дані про висоти успішно завантажено" (style 64), or
// "Збій при завантаженні " and the path (style 48).
void OpenMapCommand(QWidget* owner = nullptr);

// Asks where to save the map ("Зберегти карту"), proposing MapFileName, and saves it.
void SaveMapCommand(QWidget* owner = nullptr);
