// The project's pictures: the picture files a save lists (each a picture window's
// own file, by the path that opens it again) and the pictures a load could not
// show, which the project keeps in its list.
#pragma once

#include <QString>
#include <QStringList>

// The file names the project lists: the own files of the open map picture
// windows except the world map, in the order of the application's window list
// (a file two windows show is listed once), with the project's pictures no window
// could show at their places among them. A window whose picture has no file of
// its own (never saved: its generated name is no file's) is not listed; its name
// goes to *unlisted when given.
QStringList ProjectPictureFiles(QStringList* unlisted = nullptr);

// Tells the pictures a save left out of the project because they have no file.
void TellUnlistedPictures(const QStringList& unlisted);

// A file name a project stores, where the project means it: a relative name (a
// bare file name, or one with folders) in the project's folder (absolute, with
// or without its "/"), never in whatever folder is current; an absolute name,
// or none, as it stands. The quotes and blanks a list may bring go.
QString ProjectNameIn(const QString& name, const QString& folder);

// Opens the project's pictures in map picture windows, each in the drawing frame
// again (the caller ends it), their relative names opened in the project's
// folder (ProjectNameIn) and kept as the project spells them (the working folder
// is the project's by then). A picture no window can show (its file away or
// damaged) stays in the project's list. Answers those, as the project names them,
// but for a picture whose open the user stopped.
QStringList OpenProjectPictures(const QStringList& pictures, const QString& folder);

// Names the project's pictures the load could not show, in one message.
void TellPicturesNotOpened(const QStringList& pictures);
