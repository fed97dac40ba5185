#include "StationFixture.h"

#include "notations/AddNote.h"
#include "shell/StatusPanels.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>

using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kDelin(1, char(25));

QByteArray qa(int hk, const QByteArray& text)
{
    return "QA" + kDelin + "12" + kDelin + QByteArray::number(hk) + kDelin + text;
}

class AddNoteTest : public StationFixture {
protected:
    // The script's start: the event's hot key list.
    Script& start(const QByteArray& list = kHotList) { return server.script().send(bulkTransfer(list, "HOT")); }

    // Joins at editing access, waits for the event's hot keys, then opens
    // the notation window with the main window's button.
    void openEditor()
    {
        join(3);
        ASSERT_TRUE(QTest::qWaitFor([this] { return hotKeys()[3].Name == u"Weapons"_s; }, 5000));
        clickAddNotation();
        ASSERT_TRUE(editor() && editor()->isVisible());
        settle();
    }

    // The window's 50 ms start (an empty box with the focus) and the bold
    // clean-up after a Backspace have run: on a loaded machine that takes
    // longer than their intervals.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !editor()->Timer1.enabled() && !editor()->RemoveBoldTIM.enabled(); }, 5000));
    }

    void clickAddNotation() { QTest::mouseClick(station->views.centre.Command2, Qt::LeftButton); }
    AddNote* editor() { return station->notations.addNote(); }
    RichTextBox& note() { return *editor()->RTB2; }
    // Types as the keyboard does, one key press per character.
    void type(const QString& text)
    {
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(&note(), &press);
            QCoreApplication::sendEvent(&note(), &release);
        }
    }
    void key(Qt::Key k) { QTest::keyClick(&note(), k); }

    // The server's side of a file upload that holds the link: it takes the
    // announcement and the first block header, and answers nothing yet.
    Script& expectHoldingUpload() { return start().expect("RECIVEATTkept.bin,").expect("4096QB"); }

    // The notation window open with "Weapons" (F3) heading the note "kept".
    void openWithKeptNote()
    {
        ASSERT_NO_FATAL_FAILURE(openEditor());
        key(Qt::Key_F3);
        type(u"kept"_s);
    }

    // A file upload holds the link while its body waits for the server's
    // answer to the first block header; `during` runs 50 ms in, while it
    // holds. The body never goes out whole here: the server ends the upload
    // or the link.
    void uploadHoldingTheLink(const std::function<void()>& during)
    {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(QByteArray(5000, 'x'));
        file.flush();
        bool ran = false;
        QTimer::singleShot(50, editor(), [&] {
            ran = true;
            EXPECT_TRUE(station->protocol.sender.uploadUnderWay());
            during();
        });
        std::optional<PacedSocketWriter::Unit> unit = station->protocol.blockUpload.Announce("RECIVEATTkept.bin,");
        ASSERT_TRUE(unit);
        EXPECT_FALSE(station->protocol.blockUpload.SendFileBody(*unit, file.fileName(), "ATT", 5000));
        EXPECT_TRUE(ran);
    }

    // The messages the server got that begin with "QA".
    QList<QByteArray> notations() const
    {
        QList<QByteArray> found;
        const QByteArray all = received();
        for (qsizetype at = all.indexOf("QA" + kDelin); at >= 0; at = all.indexOf("QA" + kDelin, at + 1))
            found.append(all.mid(at));
        return found;
    }
};

} // namespace

TEST_F(AddNoteTest, EachHeadKindIsSentWithItsExactBytes)
{
    Script& s = start(kHotList + ",Extra");
    s.expect(qa(0, "Plain words, caf\xe9\r\nsecond line"));
    s.expect(qa(3, "Weapons\r\nHe has a rifle"));
    s.expect(qa(11, "Proof Of Life\r\nVoice heard"));
    s.expect(qa(10, "SWAT\r\nteam ready"));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    QFile hot(client->shell.AppDataPath + u"/HOT.dat"_s);
    ASSERT_TRUE(hot.open(QIODevice::ReadOnly));
    EXPECT_EQ(hot.readAll(), kHotList + ",Extra") << "the list is stored byte for byte";

    client->debugLog.setStartUp(client->shell.DeskTopPath, QDateTime::currentDateTime());
    client->debugLog.TestModeLogging = true;

    editor()->Option2->click(); // "Next Line" for the two-line note
    type(u"Plain words, caf\u00e9"_s);
    key(Qt::Key_Return);
    type(u"second line"_s);
    editor()->Command3->click();
    EXPECT_TRUE(note().text().isEmpty());

    editor()->Option1->click(); // "Insert Text": ENTER sends
    key(Qt::Key_F3);
    type(u"He has a rifle"_s);
    key(Qt::Key_Enter);

    type(u"Voice heard"_s);
    editor()->InsertPOL->click();
    key(Qt::Key_Return);

    key(Qt::Key_F12);
    type(u"team ready"_s);
    key(Qt::Key_F10);
    key(Qt::Key_F11);
    editor()->Command1->click(); // "Done" sends and closes
    EXPECT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(editor()->NoteHotKey, 0);

    QFile log(client->debugLog.DebugLogPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(" -:- SEND: [QA12Weapons\r\nHe has a rifle\r\n]"))
        << "the send line holds keyword, size and text";
}

TEST_F(AddNoteTest, AHeaderIsReplacedAndTheBodyKeptExactly)
{
    start();
    ASSERT_NO_FATAL_FAILURE(openEditor());
    key(Qt::Key_F1);
    EXPECT_EQ(note().text(), u"Demands\r\n"_s);
    EXPECT_TRUE(note().boldAt(0));
    EXPECT_EQ(note().selStart(), 9) << "the caret on the second line";
    type(u"Threats were made\r\n"_s.chopped(2));
    key(Qt::Key_F3);
    EXPECT_EQ(note().text(), u"Weapons\r\nThreats were made"_s) << "a body starting with a hot key keeps it";
    EXPECT_TRUE(note().boldAt(0));
    EXPECT_FALSE(note().boldAt(9));
    EXPECT_TRUE(hotKeys()[1].Used);
    EXPECT_TRUE(hotKeys()[3].Used);
    EXPECT_EQ(editor()->NoteHotKey, 3);

    editor()->InsertPOL->click();
    EXPECT_EQ(note().text(), u"Proof Of Life\r\nThreats were made"_s);
    EXPECT_EQ(editor()->NoteHotKey, 11);

    // Typed text that begins with a hot key's name is no header: the new one goes above it.
    key(Qt::Key_Escape);
    EXPECT_TRUE(note().text().isEmpty());
    EXPECT_FALSE(hotKeys()[11].Used) << "Esc clears the flag of the note's hot key";
    EXPECT_EQ(editor()->NoteHotKey, 0);
    type(u"Weapons found"_s);
    key(Qt::Key_F2);
    EXPECT_EQ(note().text(), u"Threats\r\nWeapons found"_s);

    // A header whose line break the user deleted loses only the name.
    note().setText(QString());
    key(Qt::Key_F1);
    note().setSelStart(9);
    key(Qt::Key_Backspace); // a line break goes with one key
    type(u"X"_s);
    ASSERT_EQ(note().text(), u"DemandsX"_s);
    key(Qt::Key_F3);
    EXPECT_EQ(note().text(), u"Weapons\r\nX"_s);
}

TEST_F(AddNoteTest, AnEmptiedBoxTypesPlainAgain)
{
    start();
    ASSERT_NO_FATAL_FAILURE(openEditor());
    key(Qt::Key_F1);
    for (int i = 0; i < 9; ++i)
        key(Qt::Key_Backspace);
    ASSERT_TRUE(note().text().isEmpty());
    settle();
    type(u"plain"_s);
    EXPECT_EQ(note().text(), u"plain"_s);
    EXPECT_FALSE(note().boldAt(0));
}

TEST_F(AddNoteTest, TheEnterModes)
{
    Script& s = start();
    s.expect(qa(0, "one"));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    ASSERT_TRUE(editor()->Option1->isChecked()) << "ENTER sends at start-up";

    key(Qt::Key_Return);
    EXPECT_TRUE(note().text().isEmpty()) << "ENTER on an empty box types nothing";
    editor()->Command3->click();

    // A second ENTER arriving while the first send lets events run is not a second send.
    type(u"one"_s);
    QCoreApplication::postEvent(&note(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s));
    key(Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_EQ(notations().size(), 1);
    EXPECT_TRUE(note().text().isEmpty());

    editor()->Option2->click();
    EXPECT_FALSE(client->shell.EnterKeySends);
    type(u"a"_s);
    key(Qt::Key_Return);
    QTest::keyClick(&note(), Qt::Key_Return, Qt::ShiftModifier);
    type(u"b"_s);
    EXPECT_EQ(note().text(), u"a\r\n\r\nb"_s) << "Next Line types CR LF, with Shift too";

    editor()->Command2->click(); // "Cancel"
    EXPECT_FALSE(editor()->isVisible());
    clickAddNotation();
    EXPECT_TRUE(editor()->Option2->isChecked()) << "the choice stays for the next opening";
    settle();
    EXPECT_TRUE(note().text().isEmpty()) << "Cancel discarded the note";
    EXPECT_EQ(notations().size(), 1);
}

TEST_F(AddNoteTest, ANoteSentDuringAnUploadFollowsItAndOneThatCannotGoOutStays)
{
    // The server ends the upload after its first block header, then takes
    // the note once the upload is over.
    expectHoldingUpload().pause(300).send("TIMEOUT").expect(qa(3, "Weapons\r\nkept"));
    ASSERT_NO_FATAL_FAILURE(openWithKeptNote());

    // The user sends the note while the upload holds the link. (An upload
    // the station gave up itself would end the link instead.)
    ASSERT_NO_FATAL_FAILURE(uploadHoldingTheLink([&] {
        key(Qt::Key_Return);
        EXPECT_TRUE(boxes.shown.empty()) << "the station is connected: the note waits its turn";
        EXPECT_TRUE(note().text().isEmpty());
    }));
    EXPECT_FALSE(station->protocol.sender.uploadUnderWay());
    EXPECT_TRUE(waitScript()) << server.failure().toStdString();

    // The link is lost while the window is open.
    type(u"after the loss"_s);
    client->WS1.abort();
    boxes.shown.clear();
    key(Qt::Key_Return);
    const BoxRequest notConnected{u"No Connection"_s, u"You are not connected to the VORN Tessivane Server."_s,
                                  BoxIcon::Exclamation};
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.back(), notConnected);
    EXPECT_EQ(note().text(), u"after the loss"_s);
    EXPECT_EQ(note().selLength(), 0) << "the next key does not replace the kept note";
    EXPECT_FALSE(client->shell.IsConnected);
    EXPECT_EQ(notations().size(), 1);
}

// Sent while an upload holds the link, the note waits behind it, and the
// link is lost before its turn: it comes back as it went, its bold header
// and its hot key with it, so F3 again heads it once and a send keeps its
// category. Nothing of it reached the server.
TEST_F(AddNoteTest, AHeldNoteLostWithTheLinkComesBackWithItsHeaderAndHotKey)
{
    expectHoldingUpload();
    ASSERT_NO_FATAL_FAILURE(openWithKeptNote());
    bool accepted = false;
    ASSERT_NO_FATAL_FAILURE(uploadHoldingTheLink([&] {
        key(Qt::Key_Return);
        accepted = note().text().isEmpty() && boxes.shown.empty();
        EXPECT_TRUE(QTest::qWaitFor([&] { return received().contains("4096QB"); }, 10000));
        server.drop(0);
    }));
    EXPECT_TRUE(accepted);

    const auto lostBox = [&] {
        for (const BoxRequest& b : boxes.shown)
            if (b.title == u"Note Not Sent"_s)
                return &b;
        return static_cast<const BoxRequest*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lostBox() != nullptr; }, 10000));
    EXPECT_EQ(lostBox()->text, u"The connection to the VORN Tessivane Server was lost before your note went out.\r\n"
                               u"Your note is kept: send it when the station is connected again."_s);
    EXPECT_EQ(note().text(), u"Weapons\r\nkept"_s);
    EXPECT_TRUE(editor()->FirstCharBold());
    EXPECT_FALSE(note().boldAt(9)) << "the body stays plain";
    EXPECT_EQ(editor()->NoteHotKey, 3);
    EXPECT_EQ(note().selLength(), 0);
    EXPECT_EQ(note().selStart(), note().textLength());

    key(Qt::Key_F3);
    EXPECT_EQ(note().text(), u"Weapons\r\nkept"_s) << "one header, not two";
    EXPECT_EQ(editor()->NoteHotKey, 3);
    EXPECT_TRUE(notations().isEmpty());
}

// Whatever is typed or pasted reaches the server byte for byte, or the user
// is told which characters cannot go and keeps the note as it was: its
// header, its hot key, its window, the caret at its end.
TEST_F(AddNoteTest, ANoteGoesByteForByteOrStaysWithAWord)
{
    struct Case {
        QString pasted;
        QByteArray wire;   // sent as this, or
        QString refused;   // refused naming these
    };
    const Case cases[] = {
        {u"{braces} back\\slash caf\u00e9 \u20ac \u201cquoted\u201d \u0160"_s,
         "{braces} back\\slash caf\xe9 \x80 \x93quoted\x94 \x8a", {}},
        {u"\u041f\u0440\u0438 \u0432\u0445\u043e\u0434\u0435"_s, {},
         u"\u041f  \u0440  \u0438  \u0432  \u0445  \u043e  \u0434  \u0435"_s},
        {u"\u4e2d\u6587"_s, {}, u"\u4e2d  \u6587"_s},
        {u"smile \U0001F600"_s, {}, u"\U0001F600"_s},
        {u"\u0141\u00f3d\u017a, \u0159eka"_s, {}, u"\u0141  \u017a  \u0159"_s},
        {u"exit \u2192 north \u2713"_s, {}, u"\u2192  \u2713"_s},
        {u"QA\u0019field\u0019four"_s, {}, u"code 25"_s},
        {u"line one\nline\ttwo"_s, "line one\r\nline\ttwo", {}},
    };
    Script& s = start();
    for (const Case& c : cases)
        if (c.refused.isEmpty())
            s.expect(qa(3, "Weapons\r\n" + c.wire));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        if (!editor()->isVisible()) {
            clickAddNotation();
            ASSERT_NO_FATAL_FAILURE(settle());
        }
        boxes.shown.clear();
        key(Qt::Key_F3);
        QGuiApplication::clipboard()->setText(c.pasted);
        editor()->mnuJPaste->trigger();
        const QString typed = note().text();
        editor()->Command1->click(); // "Done"
        if (c.refused.isEmpty()) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_FALSE(editor()->isVisible());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0],
                  (BoxRequest{u"Text Not Sent"_s,
                              u"The VORN Tessivane Server cannot take these characters as typed: "_s + c.refused
                                  + u"\r\nYour text is kept: change or remove them, then send it again."_s,
                              BoxIcon::Exclamation}));
        EXPECT_TRUE(editor()->isVisible());
        EXPECT_EQ(note().text(), typed);
        EXPECT_TRUE(editor()->FirstCharBold());
        EXPECT_EQ(editor()->NoteHotKey, 3);
        EXPECT_EQ(note().selLength(), 0);
        key(Qt::Key_Escape);
    }
    EXPECT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_EQ(notations().size(), 2);
    EXPECT_FALSE(received().contains('?'));
}

// The user closes the window while a note just sent lets events run: the
// note went out once, the window opens again with an empty box, and the
// next note goes out from it.
TEST_F(AddNoteTest, ClosedWhileANoteGoesOut)
{
    Script& s = start();
    s.expect(qa(0, "first"));
    s.expect(qa(0, "second"));
    ASSERT_NO_FATAL_FAILURE(openEditor());
    type(u"first"_s);
    bool closedInWait = false;
    // Posted before the click, so it runs in the first events the send lets run.
    QTimer::singleShot(0, editor(), [this, &closedInWait] {
        closedInWait = editor()->isVisible();
        editor()->Command2->click();
    });
    editor()->Command3->click();
    EXPECT_TRUE(closedInWait);
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_EQ(editor()->NoteHotKey, 0);

    clickAddNotation();
    ASSERT_TRUE(editor()->isVisible());
    settle();
    EXPECT_TRUE(note().text().isEmpty());
    type(u"second"_s);
    editor()->Command3->click();
    EXPECT_TRUE(waitScript()) << server.failure().toStdString();
    EXPECT_EQ(notations().size(), 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AddNoteTest, TheOpeningGuard)
{
    ASSERT_NO_FATAL_FAILURE(join(3));
    // A transfer that is arriving, its watchdog running: nothing opens, nothing shows.
    const QByteArray transfer = bulkTransfer(QByteArray(4000, 'x'), "LOG");
    server.sendNow(0, transfer.first(transfer.size() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return station->protocol.state.DatREC; }, 10000));
    ASSERT_TRUE(station->protocol.receiver.SensingTIM.enabled());
    clickAddNotation();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
    // Once its watchdog has run out, the transfer is taken as dead and the window opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !station->protocol.receiver.SensingTIM.enabled(); }, 10000));
    clickAddNotation();
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_FALSE(station->protocol.state.DatREC);

    // Design of the window.
    EXPECT_EQ(editor()->windowTitle(), u" Add a Notation to the Main Log File"_s);
    EXPECT_TRUE(editor()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(editor()->InsertPOL->toolTip(), u"Proof of Life"_s);
    EXPECT_EQ(editor()->RTB2->font().pointSize(), 12);
    EXPECT_EQ(editor()->Timer1.interval(), 50);
    EXPECT_EQ(editor()->RemoveBoldTIM.interval(), 10);
    if (const QString folder = qEnvironmentVariable("QEV_TEST_ARTEFACTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        editor()->grab().save(folder + u"/AddNote.png"_s);
    }
    editor()->Command2->click();

    // Not connected: the user is told, and no window opens.
    client->WS1.abort();
    clickAddNotation();
    EXPECT_FALSE(editor()->isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.back().title, u"No Connection"_s);
    EXPECT_FALSE(client->shell.IsConnected);
}

TEST_F(AddNoteTest, TheProofOfLifeButtonFollowsTheEventSetting)
{
    join(3);
    struct Case {
        QString usePOL;
        bool shown;
    };
    for (const Case& c : {Case{u"1"_s, true}, Case{u"0"_s, false}, Case{u""_s, true}, Case{u"yes"_s, true},
                          Case{u"2"_s, false}}) {
        station->globals.GlobalP.UsePOL = c.usePOL;
        clickAddNotation();
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->InsertPOL->isVisible(), c.shown) << c.usePOL.toStdString();
        editor()->Command2->click();
    }
}

TEST_F(AddNoteTest, NoAccessOrViewOnlyClosesTheWindow)
{
    join(3);
    clickAddNotation();
    ASSERT_TRUE(editor()->isVisible());
    station->join.hooks.closeNotationWindow();
    EXPECT_FALSE(editor()->isVisible());
    clickAddNotation();
    ASSERT_TRUE(editor()->isVisible());
    client->closing.windowClosers.at(u"AddNote"_s)();
    EXPECT_FALSE(editor()->isVisible());
}

TEST_F(AddNoteTest, CopyAndPasteArePlainText)
{
    start();
    ASSERT_NO_FATAL_FAILURE(openEditor());
    key(Qt::Key_F3);
    type(u"on the roof"_s);
    QTest::mouseClick(note().viewport(), Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_TRUE(editor()->mnuJCP->isVisible());
    editor()->mnuJCP->hide();

    QGuiApplication::clipboard()->setText(u"before"_s);
    note().select(0, 9);
    editor()->mnuJCOPY->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Weapons\r\n"_s);
    note().select(0, 0);
    editor()->mnuJCOPY->trigger();
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty()) << "an empty selection copies nothing";

    QGuiApplication::clipboard()->setText(u"<b>two</b>\nlines"_s);
    note().select(9, 3);
    editor()->mnuJPaste->trigger();
    EXPECT_EQ(note().text(), u"Weapons\r\n<b>two</b>\r\nlinesthe roof"_s);
    EXPECT_FALSE(note().boldAt(9)) << "pasted text is plain, markup and all";
}
