// The server at a busy event's pace: live Main Log entries 40 ms apart with
// ADMIN and NOC entries (ended as their writers end them), deadlines, notices and alerts between them, each its
// own write, for as long as QEV_FAST_PACE_SECONDS says (20 s when unset; a
// long run is the same test with a larger figure). Whenever the station reads
// late the network joins the writes (the test holds the station's thread up
// now and then to make sure it does); every entry still reaches its log once.
#include "records/RecordsStationFixture.h"

#include "views/RichTextBox.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <set>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// A live entry, ended as its writers end it: the rich text control with its
// closing brace and a line break, some writers with a NUL behind, some at
// the brace (`number` picks one in turn).
QByteArray liveEntry(QByteArrayView keyword, const QByteArray& text, int number)
{
    static const QByteArray lineEnds[] = {"\r\n", QByteArray("\r\n\0", 3), {}};
    return keyword.toByteArray() + "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + text + " \\{ok\\}\\par}"
        + lineEnds[number % 3];
}

// The numbers of the entries of one kind a log shows, each as often as it shows.
std::multiset<int> shownNumbers(const QString& log, const QString& kind)
{
    std::multiset<int> numbers;
    const QRegularExpression entry(kind + uR"( (\d+) \{ok\})"_s);
    for (const QRegularExpressionMatch& m : entry.globalMatch(log))
        numbers.insert(m.captured(1).toInt());
    return numbers;
}

// What a run sent, and to which log.
struct Sent {
    int mainLog = 0;
    int admin = 0;
    int noc = 0;
    int messages = 0;
};

class FastPaceTest : public RecordsStationFixture {};

TEST_F(FastPaceTest, EveryEntryReachesItsLogOnce)
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QEV_FAST_PACE_SECONDS", &ok);
    const qint64 runMs = (ok && seconds > 0 ? seconds : 20) * qint64(1000);
    ASSERT_NO_FATAL_FAILURE(start());

    // One message every 40 ms on the clock: a tick that comes late (the
    // station's thread was busy) sends every message that fell due
    // meanwhile, each as its own write, and the station reads them joined.
    Sent sent;
    QElapsedTimer clock;
    clock.start();
    auto messageAt = [&sent](int slot) -> QByteArray {
        switch (slot % 10) {
        case 1:
        case 5: return liveEntry("ADDUP", "admin " + QByteArray::number(sent.admin), sent.admin++);
        case 3: return liveEntry("NOCUP", "noc " + QByteArray::number(sent.noc), sent.noc++);
        case 7: return "CDTIME" + QByteArray::number(slot % 100000).rightJustified(7, '0');
        case 9:
            switch (slot / 10 % 10) {
            case 3: return "RHBU";
            case 6: return "EACCCRoad closed at the north gate";
            case 9: return "EATRR";
            default: return "OKEALL";
            }
        default: return liveEntry("LGUP", "entry " + QByteArray::number(sent.mainLog), sent.mainLog++);
        }
    };
    QTimer pace;
    pace.setInterval(40);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const qint64 due = std::min(clock.elapsed(), runMs) / 40;
        for (; sent.messages <= due; ++sent.messages)
            server.sendNow(0, messageAt(sent.messages));
        if (clock.elapsed() >= runMs)
            pace.stop();
    });
    pace.start();
    // Now and then the station's thread is held up for a while, as a long
    // log or a busy machine holds it: what fell due meanwhile goes out at once.
    QTimer busy;
    busy.setInterval(1000);
    int holdUps = 0;
    QObject::connect(&busy, &QTimer::timeout, [&] { QThread::msleep(60 + 50 * (holdUps++ % 4)); });
    busy.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pace.isActive(); }, int(runMs) + 600000));
    busy.stop();
    // Then the station catches up with what the server wrote.
    server.sendNow(0, "CaseNumberC-99");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->shell.CaseNumber == u"C-99"_s; }, 600000));

    struct Log {
        const char* name;
        QString kind;
        const RichTextBox* box;
        int sent;
    };
    const Log logs[] = {
        {"Main Log", u"entry"_s, centre().RTB1, sent.mainLog},
        {"ADMIN", u"admin"_s, centre().RTBC1, sent.admin},
        {"NOC", u"noc"_s, centre().RTBNOC, sent.noc},
    };
    for (const Log& log : logs) {
        const std::multiset<int> shown = shownNumbers(log.box->toPlainText(), log.kind);
        std::vector<int> missing;
        for (int n = 0; n < log.sent; ++n)
            if (!shown.contains(n))
                missing.push_back(n);
        EXPECT_TRUE(missing.empty()) << log.name << ": " << missing.size() << " of " << log.sent
                                     << " entries missing, the first " << missing.front();
        EXPECT_EQ(int(shown.size()), log.sent) << log.name << ": entries shown, counting each time one shows";
    }
    EXPECT_GT(sent.mainLog, 0);
}

} // namespace
