/*
 * Connects a DemoResponder to a FakeServer. The server reports each join, read and close here, and
 * this class passes it to the responder and sends each returned Answer to the stations that answer
 * names. A single-shot timer drives the live entries. It is armed once some station has loaded,
 * and it rearms itself until pace_.liveEntries entries have gone out.
 */
#include "demoserver/DemoServing.h"

#include <QDateTime>

namespace qev::demo {

DemoServing::DemoServing(test::FakeServer& server, DemoResponder& responder, const DemoPace& pace)
    : server_(server)
    , responder_(responder)
    , pace_(pace)
{
    // The timer is single-shot so that live() can decide whether another entry follows, using
    // liveEveryMs after the firstLiveMs wait.
    liveTimer_.setSingleShot(true);
    connect(&liveTimer_, &QTimer::timeout, this, &DemoServing::live);
    server_.setTransferEndPause(pace_.transferEndPauseMs);
    server_.setMessageEndPause(pace_.messageEndPauseMs);
    server_.setResponder(this);
}

void DemoServing::joined(int station, const test::FakeServer::Connection& soFar)
{
    responder_.joined(station, soFar.reads);
}

void DemoServing::received(int station, const QByteArray& read)
{
    // The time is taken when the read arrives, even when the answer goes out later.
    QList<Answer> answers = responder_.received(station, read, QDateTime::currentDateTime());
    // Nothing else comes from the station before this answer: its upload
    // holds the link.
    if (pace_.announcementAnswerMs > 0 && read.startsWith("RECIVE"))
        QTimer::singleShot(pace_.announcementAnswerMs, this,
                           [this, station, answers = std::move(answers)] { deliver(station, answers); });
    else
        deliver(station, answers);
    // This arms the timer only once: after the first live entry nextLive_ is above 0, so later
    // reads never restart it.
    if (responder_.someStationLoaded() && nextLive_ == 0 && !liveTimer_.isActive() && pace_.liveEntries > 0)
        liveTimer_.start(pace_.firstLiveMs);
}

void DemoServing::left(int station)
{
    deliver(station, responder_.left(station));
}

void DemoServing::live()
{
    // -1 means there is no asker: this is not a station's request.
    deliver(-1, responder_.liveEntry(nextLive_, QDateTime::currentDateTime()));
    // With liveEntries 3, entries 0, 1 and 2 are sent, and the timer stops after the third.
    if (++nextLive_ < pace_.liveEntries)
        liveTimer_.start(pace_.liveEveryMs);
}

void DemoServing::deliver(int asker, const QList<Answer>& answers)
{
    // The served stations are read once, before any answer is sent.
    const QList<int> stations = server_.servedStations();
    for (const Answer& answer : answers) {
        switch (answer.to) {
        case Answer::To::Asker:
            server_.sendTo(asker, answer.message);
            break;
        case Answer::To::One:
            server_.sendTo(answer.station, answer.message);
            break;
        case Answer::To::Everyone:
        case Answer::To::Others:
            for (int station : stations)
                if (answer.to == Answer::To::Everyone || station != asker)
                    server_.sendTo(station, answer.message);
            break;
        }
    }
}

} // namespace qev::demo
