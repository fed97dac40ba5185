// The operator lowers the station's level while one of its uploads holds the
// link, the server slow to answer the upload's announcement. The station
// handles the change after the upload; meanwhile the level the server sent
// already decides what goes out; or the link is lost before what waited got
// its turn. Through the station main() builds, joined to the demo event with
// editing access: the user is told what the server holds and what was
// refused or lost, and nothing is dropped without a word.
#include "app/DemoJoinedStation.h"

#include "notations/AddNote.h"
#include "notations/MainLogHotKeys.h"
#include "protocol/BlockUpload.h"
#include "records/DataEntryForm.h"
#include "shell/MainMenus.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "team/MembersAssignments.h"
#include "team/TeamRoster.h"
#include "views/LogSearch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class DropDuringUpload : public test::DemoJoinedStation {
protected:
    QTemporaryDir files;

    void SetUp() override
    {
        DemoJoinedStation::SetUp();
        pace.announcementAnswerMs = 1500;
    }

    // Runs `act` once, from the event loop, when the server has read `word`
    // (`times` times).
    void whenServerReads(const QByteArray& word, std::function<void()> act, int times = 1)
    {
        auto* poll = new QTimer(&s().client);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, &s().client, [this, poll, word, act, times] {
            if (received().count(word) < times)
                return;
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start();
    }

    // Adds a file of the user's from the Attachments window; returns once
    // the add has ended.
    void addAnAttachment()
    {
        DemoJoinedStation::addAnAttachment(files.filePath(u"scene.txt"_s), QByteArray(9000, 'j'));
    }

    // A right click in the Main Log on a notation's header.
    void rightClickANotation()
    {
        RichTextBox& log = *s().views.centre.RTB1;
        const qsizetype header = log.text().indexOf(u"Notation By"_s, 30);
        ASSERT_GT(header, 0);
        log.setSelStart(int(header) + 20);
        QTest::mousePress(log.viewport(), Qt::RightButton, {}, QPoint(5, 5));
        s().search.mnuMLPop->hide();
    }

    // The record editor open on the event's first person, ready to save.
    void editTheFirstRecord(QPointer<DataEntryForm>& editor)
    {
        s().views.buttons.Command14->click();
        QTreeWidget* list = s().views.centre.LV1;
        ASSERT_TRUE(waitUntil(
            [&] { return list->topLevelItemCount() > 0 && s().views.centre.Command17->isEnabled(); }, 20000));
        list->setCurrentItem(list->topLevelItem(0));
        s().views.centre.Command17->click();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (DataEntryForm* e : s().client.Main().findChildren<DataEntryForm*>())
                    if (e->isVisible())
                        editor = e;
                return editor && s().records.handOver.EditorOpen && editor->Command1[2]->isEnabled()
                    && !editor->FinishLoadTim.enabled() && !editor->PauseTIM.enabled()
                    && editor->windowTitle() != u"Edit Record Data"_s && s().client.WS1.bytesToWrite() == 0;
            },
            20000));
        QTest::qWait(200);
    }

    // Whether the server's attachment list names `name`.
    bool serverLists(const QByteArray& name) const
    {
        const AttachmentTable& list = responder.attachmentList();
        for (int i = 1; i <= std::min(list.AttachCount, AttachmentTable::kMaxEntries); ++i)
            if (list.Attachments[size_t(i)].FileName == name)
                return true;
        return false;
    }

    std::string shownBoxes() const
    {
        std::string all;
        for (const BoxRequest& b : station->outside.boxes.shown)
            all += (b.title + u": "_s + b.text + u"\n"_s).toStdString();
        return all + test::printable(received().right(300)).toStdString();
    }

    bool anyBoxSays(const QString& text) const
    {
        const auto& shown = station->outside.boxes.shown;
        return std::any_of(shown.begin(), shown.end(), [&](const BoxRequest& b) { return b.text.contains(text); });
    }

    const BoxRequest* box(const QString& title) const
    {
        const auto& shown = station->outside.boxes.shown;
        const auto found =
            std::find_if(shown.begin(), shown.end(), [&](const BoxRequest& b) { return b.title == title; });
        return found == shown.end() ? nullptr : &*found;
    }
};

// A hot key change chosen during the upload waits behind it; the level drops
// before its turn, so it does not go out, and the user is told why. The popup
// opened after the drop arrived offers only "Locate HotKey".
TEST_F(DropDuringUpload, AHeldHotKeyChangeIsRefusedWithAWordAndThePopupReadsTheLevelNow)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    s().views.buttons.Command11->click();
    MainLogHotKeys& hotKeys = s().hotKeyMenu;
    QString titleAfterDrop;
    whenServerReads("RECIVEATT", [&] {
        rightClickANotation();
        EXPECT_EQ(hotKeys.mnuLHK->title(), MainLogHotKeys::kAdd);
        hotKeys.mnuHK[2]->trigger();
        server.sendTo(link, "PERMCHNG2");
        // Arrived, and held with everything else until the upload's end.
        EXPECT_TRUE(waitUntil([&] { return !s().protocol.editing.allowed(); }, 5000));
        rightClickANotation();
        titleAfterDrop = hotKeys.mnuLHK->title();
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    EXPECT_EQ(titleAfterDrop, MainLogHotKeys::kLocate);
    ASSERT_TRUE(waitUntil([&] { return box(u"HotKey Not Changed"_s) != nullptr; }, 10000));
    EXPECT_TRUE(box(u"HotKey Not Changed"_s)
                    ->text.startsWith(u"Your editing access was withdrawn before the hot key change went out."_s));
    EXPECT_EQ(box(u"TCP/IP Error"_s), nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(received().contains("ADDCHANGEHK"));
}

// A hot key change chosen during the upload waits behind it, and the link
// is lost before its turn: the user is told, as of a refused one, and the
// change never goes out.
TEST_F(DropDuringUpload, AHeldHotKeyChangeLostWithTheLinkIsTold)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    s().views.buttons.Command11->click();
    MainLogHotKeys& hotKeys = s().hotKeyMenu;
    QString header;
    whenServerReads("RECIVEATT", [&] {
        rightClickANotation();
        EXPECT_EQ(hotKeys.mnuLHK->title(), MainLogHotKeys::kAdd);
        header = hotKeys.NoteHeaderText;
        hotKeys.mnuHK[2]->trigger();
        EXPECT_EQ(box(u"HotKey Not Changed"_s), nullptr) << "accepted, to go out behind the upload";
        server.drop(link);
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    ASSERT_TRUE(waitUntil([&] { return box(u"HotKey Not Changed"_s) != nullptr; }, 10000)) << shownBoxes();
    ASSERT_FALSE(header.isEmpty());
    EXPECT_EQ(box(u"HotKey Not Changed"_s)->text,
              u"The connection to the VORN Tessivane Server was lost before the hot key change went out. The "
              u"notation "_s
                  + header + u" keeps its label as it was."_s);
    EXPECT_EQ(box(u"HotKey Not Changed"_s)->icon, BoxIcon::Exclamation);
    EXPECT_FALSE(received().contains("ADDCHANGEHK"));
}

// "Stamp Log" chosen during the upload waits behind it; the level drops
// before its turn, so it does not go out, and the user is told.
TEST_F(DropDuringUpload, AHeldStampLogRefusedAtItsTurnIsTold)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    whenServerReads("RECIVEATT", [&] {
        s().client.Main().menus.mnuStamp->trigger();
        server.sendTo(link, "PERMCHNG2");
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    ASSERT_TRUE(waitUntil([&] { return box(u"Log Not Stamped"_s) != nullptr; }, 10000));
    EXPECT_EQ(box(u"Log Not Stamped"_s)->text,
              u"Your editing access was withdrawn before the Stamp Log request went out. The log was not stamped "
              u"with the members and assignments."_s);
    QTest::qWait(300);
    EXPECT_FALSE(received().contains("StampLog"));
}

// The level drops while the record's master file is on its way; the server
// stores it and confirms. The user is told the record was saved and editing
// access withdrawn since, not that it was not saved.
TEST_F(DropDuringUpload, ARecordTheServerStoredIsReportedAsSaved)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QPointer<DataEntryForm> editor;
    ASSERT_NO_FATAL_FAILURE(editTheFirstRecord(editor));
    editor->Text1[3]->setText(u"Jr."_s);
    whenServerReads("RECIVEMRF", [&] { server.sendTo(link, "PERMCHNG2"); });

    editor->Command1[0]->click();

    ASSERT_TRUE(waitUntil([&] { return box(u"Record Saved"_s) != nullptr; }, 20000));
    EXPECT_EQ(box(u"Record Saved"_s)->text,
              u"The record was saved on the server. Your editing access was withdrawn since: the record editor was "
              u"closed."_s);
    for (const BoxRequest& b : station->outside.boxes.shown)
        EXPECT_FALSE(b.text.contains(u"not saved"_s)) << b.text.toStdString();
    EXPECT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); }, 5000));
    EXPECT_TRUE(received().contains("ENDMRF"));
}

// The level drops at a stage of a record save before its master file has
// gone: the user is told what the server holds of it.
struct RecordDrop {
    const char* name;
    // The server has read this (the nth time it appears) when the level drops.
    QByteArray word;
    int times;
    const char* held;
};

class RecordSaveDrop : public DropDuringUpload, public ::testing::WithParamInterface<RecordDrop> {};

TEST_P(RecordSaveDrop, TellsWhatTheServerHolds)
{
    const RecordDrop& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QPointer<DataEntryForm> editor;
    ASSERT_NO_FATAL_FAILURE(editTheFirstRecord(editor));
    editor->Text1[3]->setText(u"Jr."_s);
    whenServerReads(row.word, [this] { server.sendTo(link, "PERMCHNG2"); }, row.times);

    editor->Command1[0]->click();

    ASSERT_TRUE(waitUntil([&] { return box(u"Editing Stopped"_s) != nullptr; }, 20000)) << shownBoxes();
    EXPECT_EQ(box(u"Editing Stopped"_s)->text,
              u"Your editing access was withdrawn.\r\n"_s + QString::fromLatin1(row.held)
                  + u" Its window stays open so you can copy what you typed."_s);
    EXPECT_FALSE(received().contains("ENDMRF"));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, RecordSaveDrop,
    ::testing::Values(
        // The record file's header has reached the server: the file goes
        // whole, and the server's answer is still to come.
        RecordDrop{"RecordFileOnItsWay", "SDAT", 1,
                   "The record file went to the server whole, so the server may hold the record; its master record "
                   "is not saved."}),
    [](const ::testing::TestParamInfo<RecordDrop>& info) { return std::string(info.param.name); });

// The level drops while a roster save's files go up one after the other:
// the user learns which of them the server holds.
struct RosterDrop {
    const char* name;
    // The server has read this (the nth time it appears) when the level drops.
    QByteArray word;
    int times;
    // The line of the "Editing Stopped" box; none when the roster went whole.
    const char* told;
};

class RosterSaveDrop : public DropDuringUpload, public ::testing::WithParamInterface<RosterDrop> {};

TEST_P(RosterSaveDrop, TellsWhichFilesTheServerHolds)
{
    const RosterDrop& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    whenServerReads(row.word, [this] { server.sendTo(link, "PERMCHNG2"); }, row.times);
    whenShown([this] { return s().roster.window(); }, [this] { s().roster.window()->Command1->click(); });
    s().client.Main().menus.mnuTeamAtt->trigger();

    ASSERT_TRUE(waitUntil([&] { return !s().protocol.editing.allowed() && !s().roster.uploading(); }, 20000));
    QTest::qWait(300);
    const BoxRequest* stopped = box(u"Editing Stopped"_s);
    if (row.told) {
        ASSERT_NE(stopped, nullptr);
        EXPECT_TRUE(stopped->text.contains(QString::fromLatin1(row.told))) << stopped->text.toStdString();
    } else {
        EXPECT_FALSE(anyBoxSays(u"could not be sent"_s));
    }
    EXPECT_EQ(received().contains("EUMA"), !row.told);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RosterSaveDrop,
    ::testing::Values(
        // The member list is stored; the assignments have not gone yet.
        RosterDrop{"AfterTheMemberList", "EUML", 1,
                   "Its member list was sent to the VORN Tessivane Server, but its assignments could not be sent"},
        // The assignments are on their way whole: the whole roster goes.
        RosterDrop{"WhileTheAssignmentsGo", "SDAT", 2, nullptr}),
    [](const ::testing::TestParamInfo<RosterDrop>& info) { return std::string(info.param.name); });

// The level drops while the attachment's body is on its way; the station
// handles that after the upload, when the whole file has gone, and the
// server stores and confirms it. The user is told it was stored, not that it
// was not added (and so does not add it twice).
TEST_F(DropDuringUpload, AnAttachmentTheServerStoredIsReportedAsStored)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QString name;
    whenServerReads(BlockUpload::BlockHeader(4096), [&] {
        name = s().attachments.AttachNewName;
        server.sendTo(link, "PERMCHNG2");
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return box(u"Attachment Added"_s) != nullptr; }, 20000));
    EXPECT_EQ(box(u"Attachment Added"_s)->text, u"The attachment "_s + name
                                                    + u" was stored on the server and is listed. Your editing access "
                                                      u"was withdrawn since."_s);
    EXPECT_FALSE(anyBoxSays(u"not added"_s));
    EXPECT_TRUE(received().contains("ENDATT"));
    EXPECT_EQ(responder.storedFile(name.toLatin1()), QByteArray(9000, 'j'));
    EXPECT_TRUE(serverLists(name.toLatin1()));
}

// The level drops after the add's list upload put its entry on the server
// and before its body: the body does not go, and the entry comes off the
// server's list again, since taking back the station's own reservation is no
// new editing work.
TEST_F(DropDuringUpload, AnAddsReservationIsTakenBackAfterADropBeforeItsBody)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QByteArray name;
    bool listed = false;
    whenServerReads("ELST", [&] {
        name = s().attachments.AttachNewName.toLatin1();
        listed = waitUntil([&] { return serverLists(name); }, 10000);
        server.sendTo(link, "PERMCHNG2");
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(listed) << "the add's entry went up before its body";
    EXPECT_TRUE(waitUntil([&] { return !serverLists(name); }, 20000)) << "every station would list it with no file";
    EXPECT_GE(received().count("ELST"), 2);
    EXPECT_TRUE(waitUntil([&] { return anyBoxSays(u"The attachment was not added."_s); }, 10000));
    EXPECT_EQ(box(u"Attachment Added"_s), nullptr);
    EXPECT_FALSE(received().contains("ENDATT"));
    EXPECT_TRUE(responder.storedFile(name).isEmpty());
}

// A note sent while the upload holds the link is accepted (its box empties)
// and waits behind it; the level drops meanwhile, so it is refused at its
// turn, and the level's change closes the notation window. The user is told
// why, with the note's text, and the note never goes out.
TEST_F(DropDuringUpload, AHeldNoteRefusedAtItsTurnKeepsItsTextInTheBox)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QTest::mouseClick(s().views.centre.Command2, Qt::LeftButton);
    QPointer<AddNote> note = s().notations.addNote();
    ASSERT_TRUE(note && note->isVisible());
    // The window empties its box once, just after it opens.
    ASSERT_TRUE(waitUntil([&] { return !note->Timer1.enabled(); }, 10000));
    QTest::keyClicks(note->RTB2, u"Door opened"_s);
    ASSERT_EQ(note->RTB2->text(), u"Door opened"_s);
    bool accepted = false;
    whenServerReads("RECIVEATT", [&] {
        ASSERT_TRUE(note);
        note->Command3->click();
        accepted = note && note->RTB2->textLength() == 0;
        server.sendTo(link, "PERMCHNG2");
        EXPECT_TRUE(waitUntil([&] { return !s().protocol.editing.allowed(); }, 5000));
    });

    ASSERT_NO_FATAL_FAILURE(addAnAttachment());

    EXPECT_TRUE(accepted);
    ASSERT_TRUE(waitUntil([&] { return box(u"Note Not Sent"_s) != nullptr; }, 10000));
    EXPECT_EQ(box(u"Note Not Sent"_s)->text,
              u"Your editing access was withdrawn before your note went out.\r\nYour note: Door opened"_s);
    EXPECT_FALSE(anyBoxSays(u"connection"_s));
    EXPECT_TRUE(waitUntil([&] { return !note || !note->isVisible(); }, 10000));
    QTest::qWait(300);
    EXPECT_FALSE(received().contains("Door opened"));
}

} // namespace
} // namespace qev
