// The access level decides when work goes out, not when its window opened.
// Through the station main() builds, joined to the demo event with editing
// access: a window whose work needs editing is open, the operator lowers the
// station's level, and the user then does that window's work. Nothing of it
// reaches the server, the user is told, what they typed stays to be copied,
// and the records lock goes back with nothing keeping it alive.
#include "app/DemoJoinedStation.h"

#include "records/AddPersonRoad.h"
#include "records/DataEntryForm.h"
#include "records/PersonRecords.h"
#include "shell/MainMenus.h"
#include "shell/MainWindow.h"
#include "shell/StatusPanels.h"
#include "team/AttachDESC.h"
#include "team/AttachFORM.h"
#include "team/MembersAssignments.h"

#include <QAction>
#include <QLineEdit>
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

class AccessDrop : public test::DemoJoinedStation {
protected:
    int lostLinkBoxes() const
    {
        return int(std::count_if(station->outside.boxes.shown.begin(), station->outside.boxes.shown.end(),
                                 [](const BoxRequest& b) { return b.text == u"Connection with HOST was lost!"_s; }));
    }

    // The operator lowers the level; returns once its change has run.
    void drop(const QByteArray& order)
    {
        const int before = accessBoxes();
        server.sendTo(link, order);
        ASSERT_TRUE(waitUntil([&] { return accessBoxes() > before; }, 10000));
    }

    // The record editor on the screen, if any (closed ones linger until deleted).
    DataEntryForm* openEditor()
    {
        for (DataEntryForm* editor : s().client.Main().findChildren<DataEntryForm*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    void selectFirstRecord()
    {
        s().views.buttons.Command14->click();
        QTreeWidget* list = s().views.centre.LV1;
        ASSERT_TRUE(waitUntil([&] { return list->topLevelItemCount() > 0 && s().views.centre.Command17->isEnabled(); },
                              20000));
        list->setCurrentItem(list->topLevelItem(0));
    }
};

struct Opened {
    // What the user typed is still in the window, which only shows it now.
    bool kept = true;
};

// What each window would send, the order that lowers the level under it,
// and how the user opens it, lowers nothing, and then does its work.
struct Row {
    const char* window;
    std::vector<QByteArray> work;
    QByteArray order;
    // Gives back the records lock.
    bool holdsLock;
    // The line the user is told (empty: the level's own box says all).
    QString told;
    std::function<Opened(const QByteArray& order, qsizetype& mark)> run;
};

TEST_F(AccessDrop, NothingOfAnOpenWindowsEditingWorkGoesOutAtALowerLevel)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());

    const auto editorRow = [this](const QByteArray& order, qsizetype& mark) {
        Opened o;
        selectFirstRecord();
        s().views.centre.Command17->click();
        QPointer<DataEntryForm> editor;
        // Filled from the record, and what its load sent has reached the
        // server: typing before the fill would be overwritten by it.
        EXPECT_TRUE(waitUntil(
            [&] {
                editor = openEditor();
                return editor && s().records.handOver.EditorOpen && editor->Command1[2]->isEnabled()
                    && !editor->FinishLoadTim.enabled() && !editor->PauseTIM.enabled()
                    && editor->windowTitle() != u"Edit Record Data"_s && s().client.WS1.bytesToWrite() == 0;
            },
            20000));
        if (!editor)
            return Opened{false};
        QTest::qWait(200);
        editor->Text1[3]->setText(u"Jr."_s);
        EXPECT_TRUE(editor->changed());
        mark = received().size();
        drop(order);
        editor->Command1[0]->click();
        // Longer than the keep-alive's 3000 ms.
        QTest::qWait(3500);
        if (!editor)
            return Opened{false};
        o.kept = editor->isVisible() && editor->Text1[3]->text() == u"Jr."_s && editor->Text1[3]->isReadOnly()
            && !editor->Command1[0]->isEnabled() && editor->Command1[2]->isEnabled();
        editor->Command1[2]->click();
        EXPECT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); }, 5000)) << "Exit leaves a frozen editor";
        return o;
    };
    const auto bannerRow = [this](bool add) {
        return [this, add](const QByteArray& order, qsizetype& mark) {
            selectFirstRecord();
            // The lock is asked for at editing level.
            const qsizetype asked = received().count("NOEDIT");
            (add ? s().views.centre.Command16 : s().views.centre.Command17)->click();
            EXPECT_TRUE(waitUntil([&] { return received().count("NOEDIT") > asked; }, 10000));
            mark = received().size();
            EXPECT_NE(s().records.road.banner(), nullptr);
            drop(order);
            QTest::qWait(3500);
            EXPECT_EQ(s().records.road.banner(), nullptr);
            EXPECT_EQ(s().records.road.addWindow(), nullptr);
            EXPECT_EQ(openEditor(), nullptr);
            return Opened{};
        };
    };

    const Row rows[] = {
        {"record editor with a change", {"CONFIRMSTAT", "CRCVAL", "SDAT", "NOEDIT"}, "PERMCHNG2", true,
         u"The record was not saved. Its window stays open so you can copy what you typed."_s, editorRow},
        {"record editor with a change", {"CONFIRMSTAT", "CRCVAL", "SDAT", "NOEDIT"}, "PERMCHNG3", true,
         u"The record was not saved. Its window stays open so you can copy what you typed."_s, editorRow},
        {"Add New's banner", {"NOEDIT"}, "PERMCHNG2", true, u"The record was not opened for editing."_s,
         bannerRow(true)},
        {"Edit Selected's banner", {"NOEDIT"}, "PERMCHNG3", true, u"The record was not opened for editing."_s,
         bannerRow(false)},
        {"team roster window", {"SDAT", "EUML", "EUMA"}, "PERMCHNG2", false,
         u"The team assignments were not saved. Their window stays open so you can copy what you typed."_s,
         [this](const QByteArray& order, qsizetype& mark) {
             Opened o{false};
             whenShown([this] { return s().roster.window(); },
                         [&] {
                             MembersAssignments& w = *s().roster.window();
                             w.Text1[0]->setText(u"Chief Ames"_s);
                             mark = received().size();
                             drop(order);
                             w.Command1->click();
                             QTest::qWait(1500);
                             o.kept = w.isVisible() && w.Text1[0]->text() == u"Chief Ames"_s
                                 && w.Text1[0]->isReadOnly() && !w.Command1->isEnabled();
                             w.Command2->click();
                         });
             s().client.Main().menus.mnuTeamAtt->trigger();
             return o;
         }},
        {"attachment description", {"CRCVAL", "RECIVE", "SDAT"}, "PERMCHNG2", false,
         u"The attachment was not added. Its description stays in its window so you can copy it."_s,
         [this, &files](const QByteArray& order, qsizetype& mark) {
             Opened o{false};
             s().client.Main().menus.mnuAttach->trigger();
             AttachFORM* form = nullptr;
             EXPECT_TRUE(waitUntil([&] { return (form = s().attachments.attachForm()) && form->isVisible(); },
                                   10000));
             if (!form)
                 return o;
             const QString path = files.filePath(u"scene.jpg"_s);
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(5000, 'j'));
             file.close();
             outside().fileDialogs.answers = {path};
             whenShown([this] { return s().attachments.descriptionDialog(); },
                         [&] {
                             AttachDESC& d = *s().attachments.descriptionDialog();
                             d.Text1->setText(u"Back door"_s);
                             mark = received().size();
                             drop(order);
                             d.Done->click();
                             o.kept = d.isVisible() && d.Text1->text() == u"Back door"_s && d.Text1->isReadOnly();
                         });
             form->AddAttach->click();
             QTest::qWait(1500);
             if (AttachDESC* d = s().attachments.descriptionDialog())
                 d->reject();
             if (AttachFORM* still = s().attachments.attachForm())
                 still->close();
             return o;
         }},
        {"Main Log hot key popup", {"ADDCHANGEHK"}, "PERMCHNG2", false, QString(),
         [this](const QByteArray& order, qsizetype& mark) {
             s().views.buttons.Command11->click();
             RichTextBox& log = *s().views.centre.RTB1;
             const qsizetype header = log.text().indexOf(u"Notation By"_s, 30);
             EXPECT_GT(header, 0);
             log.setSelStart(int(header) + 20);
             QTest::mousePress(log.viewport(), Qt::RightButton, {}, QPoint(5, 5));
             MainLogHotKeys& hotKeys = s().hotKeyMenu;
             EXPECT_NE(hotKeys.mnuLHK->title(), MainLogHotKeys::kLocate);
             mark = received().size();
             drop(order);
             EXPECT_FALSE(s().search.mnuMLPop->isVisible());
             hotKeys.mnuHK[2]->trigger();
             s().search.mnuMLPop->hide();
             QTest::qWait(500);
             return Opened{};
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.window) + ", " + row.order.toStdString() + " under it");
        ASSERT_NO_FATAL_FAILURE(editingAccess());
        const int toldBefore = boxesTitled(u"Editing Stopped"_s);
        qsizetype mark = 0;
        const Opened opened = row.run(row.order, mark);
        const QByteArray after = received().mid(mark);
        for (const QByteArray& word : row.work)
            EXPECT_FALSE(after.contains(word)) << word.toStdString() << " went out at the lower level";
        EXPECT_TRUE(opened.kept) << "the typed text is not there to copy";
        if (row.told.isEmpty()) {
            EXPECT_EQ(boxesTitled(u"Editing Stopped"_s), toldBefore);
        } else {
            ASSERT_EQ(boxesTitled(u"Editing Stopped"_s), toldBefore + 1);
            const auto told = std::find_if(boxes().shown.rbegin(), boxes().shown.rend(), [](const BoxRequest& b) {
                return b.title == u"Editing Stopped"_s;
            });
            EXPECT_EQ(told->text, u"Your editing access was withdrawn.\r\n"_s + row.told);
        }
        EXPECT_EQ(after.contains("OKEDIT"), row.holdsLock) << "the records lock";
        EXPECT_FALSE(s().protocol.editing.allowed());
        EXPECT_FALSE(s().records.lock.UnLockTIM.enabled()) << "the lock's keep-alive";
    }
}

// "TERMINATE" while an access box is open ends the link's story: the change
// under whose box it came turns nothing back on.
struct TerminateRow {
    QByteArray before;
    QByteArray change;
};

class TerminateUnderAnAccessBox : public AccessDrop, public ::testing::WithParamInterface<TerminateRow> {};

TEST_P(TerminateUnderAnAccessBox, TurnsNothingBackOn)
{
    ASSERT_NO_FATAL_FAILURE(joinTheEvent());
    const TerminateRow& row = GetParam();
    if (!row.before.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(drop(row.before));
        ASSERT_TRUE(waitUntil([&] { return panel(3) == u"Access Denied"_s; }, 10000));
    }
    bool terminated = false;
    boxes().whileOpen = [&, armed = true](const BoxRequest& b) mutable {
        if (b.title != u"Access Info"_s || !armed)
            return;
        armed = false;
        server.sendTo(link, "TERMINATE");
        terminated = waitUntil([&] { return boxesTitled(u"OffLine"_s) == 1; }, 10000);
    };
    server.sendTo(link, row.change);
    ASSERT_TRUE(waitUntil([&] { return terminated; }, 10000));
    boxes().whileOpen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return lostLinkBoxes() >= 1; }, 10000));
    // Long enough for a restarted watchdog, the Main Log refresh after a
    // denial (2000 ms) and a resumed data load to show.
    QTest::qWait(3000);

    EXPECT_EQ(lostLinkBoxes(), 1) << "the lost link reported again";
    EXPECT_EQ(panel(6), u"Not Connected"_s);
    EXPECT_EQ(panel(3), QString());
    const CentrePanel& c = s().views.centre;
    EXPECT_FALSE(c.Command16->isEnabled()) << "Add New";
    EXPECT_FALSE(c.Command17->isEnabled()) << "Edit Selected";
    EXPECT_FALSE(c.Command2->isEnabled()) << "Add Notation";
    EXPECT_FALSE(s().client.Main().menus.mnuTeamAtt->isEnabled());
    EXPECT_FALSE(s().client.StatusTIM.enabled()) << "the link watchdog";
    EXPECT_FALSE(s().load.running()) << "the data load";
    EXPECT_FALSE(s().join.WasDeniedTIM.enabled());
    EXPECT_FALSE(s().protocol.editing.allowed());
}

INSTANTIATE_TEST_SUITE_P(EachAccessBox, TerminateUnderAnAccessBox,
                         ::testing::Values(TerminateRow{{}, "PERMCHNG3"}, TerminateRow{{}, "PERMCHNG2"},
                                           TerminateRow{{}, "PERMCHNG1"}, TerminateRow{{}, "PERMCHNG7"},
                                           TerminateRow{"PERMCHNG3", "PERMCHNG1"}));

} // namespace
} // namespace qev
