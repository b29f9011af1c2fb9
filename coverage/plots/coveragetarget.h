// The picture a coverage computation draws on, as the computations see it: the
// drawing surface, the window's public values (corners, map mode), its signal
// layer and the few window operations they call. The picture window fills one
// (coveragetarget_window.cpp); tests make one from a free picture box.
#pragma once
#include "platform/hookslot.h"

#include "geo/corners.h"
#include "picture/picturebox.h"
#include "picture/picvalues.h"
#include "picture/signalgrid.h"
#include "platform/numeric.h"

#include <QString>

#include <functional>

struct CoverageTarget {
    PictureBox* box = nullptr;      // Picture1
    PicValues* values = nullptr;    // corners, Pictype, Mapmode, PicIsNew
    QString caption;                // window caption (log entries)
    std::function<void()> picSet;   // the window's PicSet
    std::function<void()> picCls;   // the window's PicCls
    std::function<void(int16_t, int16_t, int16_t)> dimSig;
    std::function<void(const SignalGrid&)> setSig;
    std::function<void()> drawLegend;   // DrawLegend on the window
    std::function<bool()> drawMap;      // DrawMap into the window; true on success
    // Keeps or drops the drawing (CommitOverlay on the box); true when kept in this
    // picture. Unset: CommitOverlay(box, what).
    std::function<bool(const QString& what)> commit;
    std::function<void()> refresh;      // repaint the window
    std::function<void()> toFront;      // bring the window to the front
    // The selection rectangle in pixels; false when the window has none.
    std::function<bool(double& left, double& top, double& width, double& height)> selection;
    // Saves the window's picture (and its companions) without questions.
    std::function<bool(const QString& file)> savePicture;

    bool valid() const { return box != nullptr && values != nullptr && box->HasSurface(); }
    // The corner frame of the picture for the corner model.
    PictureFrame frame() const;
    bool Commit(const QString& what) const;
};

// The keep question at the end of a plot: kept, the window's signal layer is
// emptied; dropped, the map record's Mapmode goes back to savedMapmode and a new
// current picture (the drawing copied into a new window) has its layer emptied.
// True when kept.
bool KeepCoverageDrawing(const CoverageTarget& target, const QString& what, int16_t savedMapmode);

// The current map picture (SourcePicture) as a target; unset or an empty answer
// when there is none. Set by BindCoverageTarget (the program) or by tests.
inline Hook<CoverageTarget()> CurrentCoverageTarget{"CurrentCoverageTarget"};

// Binds CurrentCoverageTarget to SourcePicture and the legend, refresh and save
// services of the picture window. Called by the program at start-up.
void BindCoverageTarget();
// The target of one picture (empty for null), its window services guarded
// against the picture closing.
class PicDoc;
CoverageTarget CoverageTargetOf(PicDoc* window);

// Removes overlay lines, icons and labels from every picture window (unset:
// the long-operation frame's hook).
inline Hook<void()> CoverageClearOverlays{"CoverageClearOverlays"};
void ClearCoverageOverlays();

// The status line of a plot stopped once it had begun to draw: the stop's words
// (or the refusal's reason), then that what stays in the picture, uncommitted,
// is only part of the coverage.
QString CoverageStoppedPartlyText();
// Says it on the status line when the plot drew anything on the target before
// its stop (drewAny: the plot's own count of what it painted, where it keeps
// one); else the stop's words stand alone.
void SayCoverageStoppedPartly(const CoverageTarget& target, bool drewAny = true);

// The start of a plot that offers the grey redraw: the overlays of every picture
// cleared (ClearCoverageOverlays), then ask (the offer, with the redraw when
// taken; unset: none). False when the user pressed Стій while the map was
// redrawn: every picture shows again what it showed before the plot, and the
// plot draws nothing.
bool ClearOverlaysAndOfferGreyRedraw(const CoverageTarget& target,
                                     const std::function<void(const CoverageTarget&)>& ask);

// The area the picture shows, km²: the ground distance from its first to its
// last pixel across the middle row times that down the middle column (latitude
// and longitude differences on a 6367 km sphere, the longitude shrunk by the
// cosine of the mean latitude); 0 when a position cannot be had.
double PictureAreaKm2(const CoverageTarget& target);

// Why a plot around a point was not drawn: the point (a unit, by its name, or
// the cursor) lies off the map picture, at latitude lat and longitude lon.
QString PlotCentreOffPictureText(const QString& plot, const QString& who, double lat, double lon);

// Earth radius of the coverage distances, km, and degrees to radians.
inline constexpr double kCoverageEarthKm = num::kEarthRadiusKm;
inline constexpr double kCoverageDeg = num::kDegToRadMap;
