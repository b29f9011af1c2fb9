// A picture read while the interface stays alive (runtime/interfacealive.h
// runs it; readpicture.h has the reading itself): the status line of a read
// that lasts.
#pragma once
#include "runtime/interfacealive.h"

#include <QString>

// The status line of a read that lasts.
QString ReadingPictureText(const QString& path);
