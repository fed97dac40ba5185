#pragma once

#include "app/JoiningStation.h"

#include "demoserver/DemoEvent.h"
#include "demoserver/DemoResponder.h"
#include "demoserver/DemoServing.h"
#include "platform/Wait.h"
#include "views/RichTextBox.h"

#include <QDateTime>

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

    void TearDown() override
    {
        station.reset();
        serving.reset();
    }

    void joinTheEvent()
    {
        ASSERT_TRUE(start(*station));
        serving = std::make_unique<demo::DemoServing>(server, responder, demo::DemoPace{600000, 600000, 0, 300});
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
    bool boxShown(const QString& title, const QString& textStart = {}) const
    {
        for (const BoxRequest& b : station->outside.boxes.shown)
            if (b.title == title && b.text.startsWith(textStart))
                return true;
        return false;
    }
};

} // namespace qev::test
