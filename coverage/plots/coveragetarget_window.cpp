// Binding of the coverage target to the picture windows (widget code).
#include "coverage/plots/coveragetarget.h"

#include "picture/picwindow.h"
#include "picture/savepicture.h"
#include "render/drawmap.h"
#include "render/legend.h"

#include <QFileInfo>

namespace {

CoverageTarget TargetOf(frmPic* w)
{
    CoverageTarget t;
    if (w == nullptr)
        return t;
    QPointer<frmPic> p(w);
    t.box = w->Picture1;
    t.values = w;
    t.caption = w->Caption();
    t.picSet = [p] { if (p) p->PicSet(); };
    t.picCls = [p] { if (p) p->PicCls(); };
    t.dimSig = [p](int16_t a, int16_t b, int16_t c) { if (p) p->DimSig(a, b, c); };
    t.setSig = [p](const SignalGrid& g) { if (p) p->SetSig(g); };
    t.drawLegend = [p] { if (p) DrawLegend(p); };
    t.drawMap = [p] { return p ? DrawMap(p) : false; };
    t.refresh = [p] { if (p) p->RefreshView(); };
    t.toFront = [p] { if (p) { p->show(); p->raise(); } };
    t.selection = [p](double& l, double& tp, double& wd, double& h) {
        if (!p || !p->Shape2.Visible)
            return false;
        l = p->Shape2.Left; tp = p->Shape2.Top; wd = p->Shape2.Width; h = p->Shape2.Height;
        return true;
    };
    t.savePicture = [p](const QString& file) {
        if (!p)
            return false;
        SavePicture(p, file, true);
        return QFileInfo::exists(file);
    };
    return t;
}

}  // namespace

void BindCoverageTarget()
{
    CurrentCoverageTarget = [] { return TargetOf(SourcePicture.data()); };
}
