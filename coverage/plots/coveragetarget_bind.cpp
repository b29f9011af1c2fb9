// Binding of the coverage target to the current picture.
#include "coverage/plots/coveragetarget.h"

#include "picture/picdoc.h"
#include "picture/savepicture.h"
#include "render/drawmap.h"
#include "render/legend.h"

#include <QFileInfo>

namespace {

// A guarded reference: the picture may close while the target is held.
struct Guarded {
    PicDoc* doc;
    PicDoc* get() const { return PictureIsOpen(doc) ? doc : nullptr; }
};

}  // namespace

CoverageTarget CoverageTargetOf(PicDoc* w)
{
    CoverageTarget t;
    if (w == nullptr)
        return t;
    const Guarded g{w};
    t.box = w->Picture1;
    t.values = w;
    t.caption = w->Caption();
    t.picSet = [g] { if (PicDoc* p = g.get()) p->PicSet(); };
    t.picCls = [g] { if (PicDoc* p = g.get()) p->PicCls(); };
    t.dimSig = [g](int16_t a, int16_t b, int16_t c) { if (PicDoc* p = g.get()) p->DimSig(a, b, c); };
    t.setSig = [g](const SignalGrid& grid) { if (PicDoc* p = g.get()) p->SetSig(grid); };
    t.drawLegend = [g] { if (PicDoc* p = g.get()) DrawLegend(p); };
    t.drawMap = [g] { PicDoc* p = g.get(); return p ? DrawMap(p) : false; };
    t.refresh = [g] { if (PicDoc* p = g.get()) p->RefreshView(); };
    t.toFront = [g] { if (PicDoc* p = g.get()) p->BringToFront(); };
    t.selection = [g](double& l, double& tp, double& wd, double& h) {
        PicDoc* p = g.get();
        if (!p || !p->Shape2.Visible)
            return false;
        l = p->Shape2.Left; tp = p->Shape2.Top; wd = p->Shape2.Width; h = p->Shape2.Height;
        return true;
    };
    t.savePicture = [g](const QString& file) {
        PicDoc* p = g.get();
        if (!p)
            return false;
        SavePicture(p, file, true);
        return QFileInfo::exists(file);
    };
    return t;
}

void BindCoverageTarget()
{
    CurrentCoverageTarget = [] { return CoverageTargetOf(SourcePicture.data()); };
}
