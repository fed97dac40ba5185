#pragma once

#include "demoserver/DemoEvent.h"
#include "demoserver/DemoResponder.h"
#include "fakeserver/FakeServer.h"

#include <QObject>
#include <QTimer>

namespace qev::demo {

// Puts the demo's responder on the fake server's connections: each read a
// station sends once its join is done goes to the responder, and each answer
// goes out to the stations it is for. From the first finished data load on,
// a live entry goes to every station now and then.
class DemoServing final : public QObject, public test::FakeServer::Responder {
public:
    DemoServing(test::FakeServer& server, DemoResponder& responder, const DemoPace& pace = {});

    void joined(int station, const test::FakeServer::Connection& soFar) override;
    void received(int station, const QByteArray& read) override;
    void left(int station) override;

private:
    void deliver(int asker, const QList<Answer>& answers);
    void live();

    test::FakeServer& server_;
    DemoResponder& responder_;
    DemoPace pace_;
    QTimer liveTimer_;
    int nextLive_ = 0;
};

} // namespace qev::demo
