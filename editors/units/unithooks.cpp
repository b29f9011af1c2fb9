/*
 * Holds the shared UnitEditorHooks record and two picture helpers that pass over null windows and
 * an unset hook.
 */
#include "editors/units/unithooks.h"

#include "picture/picdoc.h"

UnitEditorHooksRecord UnitEditorHooks;

void ClearAllPictures()
{
    for (PicDoc* doc : PictureWindows())
        if (doc)
            doc->PicCls();
}

void DrawUnitsOnPictures(int unit, int mode)
{
    if (UnitEditorHooks.DrawUnits)
        UnitEditorHooks.DrawUnits(unit, mode);
}
