// Shared set-up of the merge tests: georeferenced pictures without windows,
// picture files with ".dat" companions, a recording operation frame and pixel reads.
#pragma once

#include "imagery/settings_vars.h"
#include "picture/bitmaps.h"
#include "picture/picdoc.h"
#include "picture/settings_vars.h"
#include "pictureread/picturedecoder.h"
#include "platform/promptsink.h"
#include "render/keep.h"
#include "runtime/operation.h"
#include "testing/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

struct GeoBox {
    float west, east, north, south;
};

class MergeTest : public ::testing::Test {
protected:
    // The operation frame's window: each status label text into labels.
    class RecordingFrame : public OperationWindow {
    public:
        explicit RecordingFrame(MergeTest* t) : t_(t) {}
        int MenuCount() const override { return 0; }
        void SetMenuEnabled(int, bool) override {}
        void SetStopEnabled(bool) override {}
        int ToolbarButtonCount() const override { return 0; }
        void SetToolbarButtonVisible(int, bool) override {}
        bool ToolbarButtonSelected(int) const override { return false; }
        bool LandCoverSwitchSelected() const override { return false; }
        void SetLandCoverSwitchVisible(bool) override {}
        void SetBevelLinesVisible(bool) override {}
        bool StatusBarVisible() const override { return false; }
        int ProgressFrameWidth() const override { return 0; }
        bool ProgressFrameVisible() const override { return false; }
        int ProgressBarWidth() const override { return 0; }
        void SetProgressBarWidth(int) override {}
        void SetProgressBarVisible(bool) override {}
        QString PercentLabel() const override { return {}; }
        void SetPercentLabel(const QString&) override {}
        void SetStatusLabel(const QString& text) override
        {
            t_->labels << text;
            if (t_->onLabel)
                t_->onLabel(text);
        }
        void SetPictureWindowsBusy(bool) override {}
        void SetLinkWindowsBusy(bool) override {}
        void Relayout() override {}

    private:
        MergeTest* t_;
    };

    void SetUp() override
    {
        savedHost = OperationHost;
        savedHooks = OperationHooks;
        OperationHost = &frame;
        RunLevel = 0;
        ClearPrompts();
        KeepChoice = 0;
        KeepWithoutAsking = false;
        MergeContrast = 1.0;
        MergeBrightness = 1.0;
        PicSaveOptions.PngWhiteTrans = false;
        folder = testsupport::scratchDir();
    }
    void TearDown() override
    {
        for (PicDoc* d : PictureWindows())
            d->CloseWindow(1);
        UseOwnDecoder();
        OperationHost = savedHost;
        OperationHooks = savedHooks;
        RunLevel = 0;
        ClearPrompts();
    }

    // A picture of kind `kind` showing image over the box.
    static PicDoc* GeoPicture(const QImage& image, int16_t kind, GeoBox b)
    {
        PicDoc* d = NewPictureDoc();
        d->WithFreeImage = true;
        d->dib = ImageToDib(image);
        d->PicCls();
        d->Pictype = kind;
        d->lon1 = d->lon4 = b.west;
        d->lon2 = d->lon3 = b.east;
        d->lat1 = d->lat2 = b.north;
        d->lat3 = d->lat4 = b.south;
        return d;
    }
    static QImage Flat(int w, int h, QRgb colour)
    {
        QImage i(w, h, QImage::Format_RGB32);
        i.fill(colour);
        return i;
    }
    // A picture file with a companion of kind `kind` (none when kind < 0).
    void WriteGeoFile(const QString& name, const QImage& image, int kind, GeoBox b)
    {
        ASSERT_TRUE(image.save(folder + "/" + name));
        if (kind < 0)
            return;
        const QString dat = folder + "/" + name.left(name.lastIndexOf('.')) + ".dat";
        const QString text = QStringLiteral("%1\r\n%2,%3\r\n%4,%3\r\n%4,%5\r\n%2,%5\r\n")
                                 .arg(kind).arg(b.west).arg(b.north).arg(b.east).arg(b.south);
        ASSERT_TRUE(testsupport::writeBytes(dat, text.toUtf8()));
    }
    // From now on in the test, every picture the decoder process reads goes to
    // a stand-in that reads its request and then ends by the shell line end
    // ("kill -SEGV $$": as a decoder ends that crashed on the file); the
    // program's own decoder again at the test's end.
    static void UseStandInDecoder(const QByteArray& end)
    {
        const QString decoder = testsupport::scratchDir() + "/decoder";
        ASSERT_TRUE(testsupport::writeBytes(decoder, "#!/bin/sh\nhead -c 32 >/dev/null\nulimit -c 0\n" + end + "\n"));
        QFile::setPermissions(decoder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EndIdlePictureDecoders();
        PictureDecoderProgramHook = [decoder] { return decoder; };
    }
    static void UseOwnDecoder()
    {
        if (!PictureDecoderProgramHook)
            return;
        PictureDecoderProgramHook = nullptr;
        EndIdlePictureDecoders();
    }
    static PixelArray Screen(PicDoc* d)
    {
        PixelArray p;
        PictureToPixels(*d->Picture1, p, false);
        return p;
    }
    static PixelArray Bitmap(PicDoc* d)
    {
        PixelArray p;
        DibToPixels(d->dib, p, false);
        return p;
    }
    static bool Asked(const QString& question)
    {
        for (const PromptRequest& r : AskedPrompts())
            if (r.text == question)
                return true;
        return false;
    }

    RecordingFrame frame{this};
    OperationWindow* savedHost = nullptr;
    OperationHooksRecord savedHooks;
    QStringList labels;
    std::function<void(const QString&)> onLabel;
    QString folder;
};
