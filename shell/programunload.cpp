/*
 * Picks picture windows by run-time type; null or other widgets answer false.
 */
#include "shell/programunload.h"

#include "picture/picdoc.h"

#include <QWidget>

bool UnloadPictureByProgram(QWidget* w)
{
    auto* pic = dynamic_cast<PicDoc*>(w);
    if (!pic)
        return false;
    pic->CloseWindow(1);
    return true;
}
