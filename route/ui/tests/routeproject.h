// The route window's test project: the coverage dialogs' project (three stations
// in two nets on a flat 64 x 64 km map with the free-space engine), a map picture
// of 256 x 256 pixels active in the main window, and the window reached from the
// Tools menu.
#pragma once

#include "commands/ui/commands.h"
#include "coverage/plots/ui/tests/dialogproject.h"
#include "geo/corners.h"
#include "network/netmodel.h"
#include "picture/ui/picwindow.h"
#include "radio/linkgeometry.h"
#include "radio/linkwindow.h"
#include "radio/tests/viewer_request.h"
#include "radio/ui/commands.h"
#include "radio/ui/frmlink.h"
#include "route/ui/commands.h"
#include "route/ui/frmroute.h"
#include "runtime/uitext/uitext.h"
#include "shell/tests/shell_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <functional>
#include <memory>


class RouteWindow : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        ASSERT_EQ(Start(), 0);
        RegisterCommandsCommands();
        RegisterRadioCommands();
        RegisterRouteCommands();
        project = std::make_unique<DialogProject>();
        NetFileName = project->folder + "/project/trial.net";
    }
    void TearDown() override
    {
        WindowShownHook = nullptr;
        OperationHooks.ProcessEvents = nullptr;
        ResetWindowRegistry();
        SourcePicture = nullptr;
        delete picture.data();
        project.reset();
        LinkRouteWindowOpenHook = nullptr;
        PatternView.ViewAzimuth = -1;
        PatternViewerOpenings.clear();
        ShellRun::TearDown();
    }

    // A map picture of the project's map, active in the main window.
    void AddPicture(int pictype)
    {
        picture = new frmPic;
        static_cast<PicValues&>(*picture) = project->fx->values;
        picture->Pictype = int16_t(pictype);
        picture->Picture1->Resize(256, 256);
        picture->Picture1->BackColor = 0xFFFFFF;
        picture->Picture1->Cls();
        picture->setWindowTitle("map.bmp");
        auto* area = MainForm->findChild<QMdiArea*>();
        ASSERT_NE(area, nullptr);
        QMdiSubWindow* sub = area->addSubWindow(picture);
        sub->show();
        area->setActiveSubWindow(sub);
    }

    // Opens the route window from the Tools menu; user plays it, then it is closed.
    // Answers the names of the windows shown, in order.
    QStringList Open(const std::function<void(frmRoute*)>& user, const std::function<void(const QString&, QObject*)>& others = {})
    {
        QStringList shown;
        WindowShownHook = [&](const QString& name, QObject* window, WindowShow how) {
            shown << name;
            EXPECT_EQ(how, WindowShow::Modal);
            if (name == QLatin1String("frmAntenna"))
                PatternViewerOpenings.append(PatternViewerRequest());
            if (auto* w = qobject_cast<frmRoute*>(window)) {
                EXPECT_EQ(w->parentWidget(), MainForm.data());
                if (user)
                    user(w);
                w->close();
            } else if (others) {
                others(name, window);
            }
        };
        MainForm->MenuAction("mnuCov6")->trigger();
        WindowShownHook = nullptr;
        return shown;
    }

    // A TAB list route across the map between two pixels of the picture.
    QString RouteFile(float x1, float y1, float x2, float y2)
    {
        const PictureFrame frame = FrameOfPicture(picture.data());
        float lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
        PixelToLatLon(frame, x1, y1, lon1, lat1);
        PixelToLatLon(frame, x2, y2, lon2, lat2);
        const QString path = project->folder + "/trip.txt";
        testsupport::writeBytes(path, QStringLiteral("%1\t%2\t120\r\n%3\t%4\t130\r\n")
                                          .arg(lat1, 0, 'f', 6).arg(lon1, 0, 'f', 6)
                                          .arg(lat2, 0, 'f', 6).arg(lon2, 0, 'f', 6).toLatin1());
        return path;
    }

    // Runs Draw on a route inside the map; the results page shows.
    void DrawRoute(frmRoute* w, int direction = 2)
    {
        w->Text1->setText(RouteFile(48, 48, 160, 120));
        w->Text2->setText("1000");
        w->Option2[size_t(direction)]->setChecked(true);
        w->Command1_Click();
        ASSERT_TRUE(w->ResultsShown());
        ASSERT_GE(w->Route.Count(), 2);
    }

    std::unique_ptr<DialogProject> project;
    QPointer<frmPic> picture;
};

