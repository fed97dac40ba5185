#include "records/RecordsStationFixture.h"

#include "records/FixedRecordFile.h"
#include "shell/Client.h"
#include "shell/Stuff324.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTreeWidget>


using namespace qev;
using namespace qev::test;
using namespace Qt::StringLiterals;

namespace {

// An event record file of one subject, laid out by hand.
QByteArray recordFile(const QByteArray& firstName)
{
    QList<QByteArray> texts{"150", "1", "", "", "", "", "", "", "", "", "Subject"};
    for (int i = 0; i < 33; ++i)
        texts.append(i == 1 ? firstName : QByteArray());
    texts.append("END OF FILE");
    return fixedRecords(150, texts);
}

// The station as the client program builds it, its work folder in a
// temporary home; the server's transfers arrive through its dispatcher.
class RecordsStationTest : public RecordsStationFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RecordsStationFixture::SetUp());
        client->shell.ClientVersion = u"6.61"_s;
    }

    void receive(const QByteArray& payload, const QByteArray& code) { fromServer(bulkTransfer(payload, code)); }
};

TEST_F(RecordsStationTest, ServersFilesFillTheStores)
{
    receive("\"Hostage\",\"Victim\",Witness,Family,Other,Suspect,Officer", "CAT");
    EXPECT_EQ(records().types.RecTypeName(1), "Hostage");
    EXPECT_EQ(records().types.RecTypeName(7), "Officer");
    EXPECT_EQ(boxes.beeps, 0);

    station->views.centre.Command20->setEnabled(false);
    records().IncidentRecs.RecordPath = work + u"/A7_Records.rmq"_s;
    receive(recordFile("Dana"), "REC");
    EXPECT_EQ(records().IncidentRecs.RecordDATA.cell(0, 1, 1, 1), "Dana");
    EXPECT_EQ(records().types.RecTypeName(0), "Subject");
    ASSERT_EQ(station->views.centre.LV1->topLevelItemCount(), 1);
    EXPECT_EQ(station->views.centre.LV1->topLevelItem(0)->text(1), u"Dana"_s);
    EXPECT_TRUE(station->views.centre.Command20->isEnabled());
    EXPECT_FALSE(flags().RecDataCorrupt);
    EXPECT_FALSE(station->protocol.receiver.view().barShown());

    MasterRecord_CLS blank;
    blank.RecordPath = home.path() + u'/';
    blank.MasterREC.set(1, 0, "1");
    blank.MasterREC.set(1, 1, "Dana");
    ASSERT_EQ(blank.RecordSave(), recordfile::Success);
    receive(readFile(home.filePath(u"MasterREC.rmq"_s)), "MRF");
    EXPECT_TRUE(flags().MRLoaded);
    EXPECT_EQ(records().MR.MasterREC.cell(1, 1), "Dana");
    EXPECT_EQ(records().MR.RecordPath, work + u'/');
    // The header a save from this station writes carries its version.
    ASSERT_EQ(records().MR.RecordSave(), recordfile::Success);
    EXPECT_EQ(records().MR.MasterREC.cell(0, 5), "Software Revision 6.61");
}

// A record file that arrives whole but cannot be loaded is a damaged
// transfer: flagged, and the partial table is never saved over the file.
TEST_F(RecordsStationTest, DamagedRecordFileIsFlaggedAndNeverSavedBack)
{
    records().IncidentRecs.RecordPath = work + u"/A7_Records.rmq"_s;
    receive(recordFile("Dana"), "REC");
    ASSERT_FALSE(flags().RecDataCorrupt);

    const QByteArray damaged = recordFile("Eve").first(150 * 20);
    receive(damaged, "REC");
    EXPECT_TRUE(flags().RecDataCorrupt);
    EXPECT_TRUE(records().IncidentRecs.damaged());
    EXPECT_EQ(records().IncidentRecs.RecordSave(), recordfile::Failure);
    EXPECT_EQ(readFile(records().IncidentRecs.RecordPath), damaged);

    // A master file that cannot be loaded reports it to the waiting window.
    receive("not a master file", "MRF");
    EXPECT_FALSE(flags().MRLoaded);
}

// A photo that cannot be decoded, or an empty one, never replaces the one
// already stored.
TEST_F(RecordsStationTest, CorruptPhotoKeepsTheGoodOne)
{
    OpenRequests<QByteArray>& asked = flags().photoRequests;
    asked.asked("A7_112.jpg");
    receive(Stuff324::Encode("\xFF\xD8 good photo"), "PIC");
    ASSERT_TRUE(flags().RecPicArrived);
    const QString photo = work + u"/A7_112.jpg"_s;
    ASSERT_EQ(readFile(photo), "\xFF\xD8 good photo");

    // An empty transfer brings nothing: the photo stays, and the window
    // that asks is told neither of an arrival nor of a failure.
    flags().RecPicArrived = false;
    asked.asked("A7_112.jpg");
    receive("", "PIC");
    EXPECT_FALSE(flags().RecPicArrived);
    EXPECT_FALSE(flags().RecPicSaveFailed);
    EXPECT_EQ(boxes.beeps, 0);
    EXPECT_EQ(readFile(photo), "\xFF\xD8 good photo");

    asked.asked("A7_112.jpg");
    receive("0123456789", "PIC"); // not a multiple of four
    EXPECT_TRUE(flags().RecPicSaveFailed);
    EXPECT_FALSE(flags().RecPicArrived);
    EXPECT_EQ(readFile(photo), "\xFF\xD8 good photo");
    EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList{u"A7_112.jpg"_s});
}

} // namespace
