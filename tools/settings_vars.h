// Start-up settings of overlay objects and picture tools. Header-only.
#pragma once
#include <QString>
#include <QtGlobal>

struct ObjectEditorStateRecord {
    qint16 ObjectKind = 0;     // 0 track file, 1 label file
    bool AddingPoints = false;
    QString ObjectDrive;       // "ObjectDrive": folder of object files
    QString ColorFile;         // colour file of the elevation palette
    QString ColorFile2;        // second colour file (the coverage level palette)
};
inline ObjectEditorStateRecord ObjectEditorState;
