#pragma once

#include "app/JoiningStation.h"

#include "demoserver/DemoEvent.h"
#include "demoserver/DemoResponder.h"
#include "demoserver/DemoServing.h"
#include "platform/Wait.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "views/RichTextBox.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

#include <memory>

namespace qev::test {

// The station main() builds, joined by Dana to the demo event on the fake
// server with editing access, its event load ended. The demo server answers
// every request from then on; its own live entries stay away.
class DemoJoinedStation : public JoiningStation {
protected:
    demo::DemoResponder responder{QDateTime::currentDateTime()};
    std::unique_ptr<demo::DemoServing> serving;
    // The station's connection on the server once it is being served.
    int link = -1;
    // The demo's pace: no live entries of its own.
    demo::DemoPace pace{600000, 600000, 0, 300};

    void TearDown() override
    {
        station.reset();
        serving.reset();
    }

    void joinTheEvent()
    {
        ASSERT_TRUE(start(*station));
        serving = std::make_unique<demo::DemoServing>(server, responder, pace);
        demo::scriptDemoJoin(server.script(0));
        connectAsDana();
        ASSERT_TRUE(waitUntil([&] { return !server.servedStations().isEmpty(); }, 20000))
            << server.failure().toStdString();
        link = server.servedStations().constFirst();
        ASSERT_TRUE(waitUntil(
            [&] { return s().views.centre.RTB1->text().contains(QLatin1String(demo::kOpeningLine)); }, 40000));
        ASSERT_TRUE(waitUntil([&] { return !s().load.running(); }, 40000));
    }

    QByteArray received() const { return server.connection(link).received; }
    bool receives(const QByteArray& message, int ms = 10000)
    {
        return waitUntil([&] { return received().contains(message); }, ms);
    }
    RecordingMessageBoxes& boxes() { return outside().boxes; }
    int boxesTitled(const QString& title) const
    {
        return int(std::count_if(station->outside.boxes.shown.begin(), station->outside.boxes.shown.end(),
                                 [&](const BoxRequest& b) { return b.title == title; }));
    }
    int accessBoxes() const { return boxesTitled(QStringLiteral("Access Info")); }
    QString panel(int n) { return s().client.Main().StBar1->panelText(n); }

    // The operator gives editing access, and the grant has settled: a load
    // the grant resumed has ended and the Main Log has been refreshed.
    void editingAccess()
    {
        const int before = accessBoxes();
        server.sendTo(link, "PERMCHNG1");
        ASSERT_TRUE(waitUntil([&] { return accessBoxes() > before; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return panel(3) == QStringLiteral("Editing Permissions") && !s().load.running()
                                           && !s().join.WasDeniedTIM.enabled(); },
                              40000));
    }

    // Adds a file of the user's at `path`, holding `bytes`, from the
    // Attachments window, described "Back door"; returns once the add has
    // ended.
    void addAnAttachment(const QString& path, const QByteArray& bytes)
    {
        s().client.Main().menus.mnuAttach->trigger();
        AttachFORM* form = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (form = s().attachments.attachForm()) && form->isVisible(); }, 10000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        outside().fileDialogs.answers = {path};
        whenShown([this] { return s().attachments.descriptionDialog(); },
                  [this] {
                      AttachDESC& d = *s().attachments.descriptionDialog();
                      d.Text1->setText(QStringLiteral("Back door"));
                      d.Done->click();
                  });
        form->AddAttach->click();
        ASSERT_TRUE(waitUntil([&] { return !s().attachments.adding(); }, 30000));
    }

    bool boxShown(const QString& title, const QString& textStart = {}) const
    {
        for (const BoxRequest& b : station->outside.boxes.shown)
            if (b.title == title && b.text.startsWith(textStart))
                return true;
        return false;
    }
};

} // namespace qev::test
