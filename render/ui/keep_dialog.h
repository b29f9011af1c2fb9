// The modal dialog that asks whether to keep a drawing in its picture.
#pragma once
#include <QString>

void ShowKeepDialog(const QString& caption);
// Makes the keep question show this dialog in a windowed run.
void BindKeepDialog();
