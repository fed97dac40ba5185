// A station that has never joined a server has no settings file yet; the
// user's preset notes have their own file and stay the user's all the same.
#include "app/StartedStation.h"

#include "tools/StickyEditor.h"
#include "tools/StickyNotes.h"
#include "views/CentrePanel.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {
namespace {

class PresetsAtFirstStart : public test::StartedStation {
protected:
    // Folder under the data root that holds the preset notes file; the test also checks that no
    // settings file appears there.
    static QString stickies() { return dataRoot() + u"/CorvelTechnologies/Stickies"_s; }

    // Whole contents of `path`, or empty bytes while it cannot be opened, so polling before the
    // file exists simply compares unequal.
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PresetsAtFirstStart, AllHundredNotesLoadAndAnEditKeepsTheOthers)
{
    QByteArray notes;
    // Builds 100 CRLF-ended lines, "note 1" through "note 100".
    for (int i = 1; i <= 100; ++i)
        notes += "note " + QByteArray::number(i) + "\r\n";
    ASSERT_TRUE(QDir().mkpath(stickies()));
    const QString ini = stickies() + u"/StickyNotes.ini"_s;
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(notes);
    file.close();

    ASSERT_TRUE(start(*station));
    ASSERT_FALSE(QFile::exists(stickies() + u"/QevaSet.ini"_s));
    StickyNotes& sticky = *s().stickyNotes;
    QTreeWidget* list = s().views.centre.SV1;
    // Row 99 is the hundredth note, so all lines loaded in file order.
    ASSERT_EQ(list->topLevelItemCount(), 100);
    EXPECT_EQ(list->topLevelItem(99)->text(1), u"note 100"_s);

    // Row 2 is "note 3", the line the expected bytes replace.
    list->setCurrentItem(list->topLevelItem(2));
    whenShown([&] { return sticky.editor(); }, [&] {
        StickyEditor* e = sticky.editor();
        e->Text1->setText(u"changed"_s);
        e->Command1->click();
    });
    sticky.mnuEdSticky->trigger();

    QByteArray edited = notes;
    edited.replace("note 3\r\n", "changed\r\n");
    // Polls for up to 10 s; on failure it prints the file's first 80 bytes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(ini) == edited; }, 10000)) << fileBytes(ini).left(80).toStdString();
    // Slot 100 still holds the last note after the edit.
    EXPECT_EQ(sticky.PresetNotes[100], "note 100");
}

} // namespace
} // namespace qev
