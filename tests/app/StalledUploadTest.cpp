// A file upload on a link that stops taking data, through the station a user
// joins: what the station accepted to send behind it, and what it sends
// after it, never lands inside the file's announced length on the server,
// and nothing the user typed is lost without a word.
#include "app/JoiningStation.h"

#include "platform/PacedSocketWriter.h"
#include "platform/Wait.h"
#include "protocol/BlockUpload.h"
#include "protocol/SendFile.h"
#include "views/RichTextBox.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

// Far more than the network's buffers on the way hold once the server stops
// reading, so the upload cannot finish.
constexpr qsizetype kFileSize = 16 * 1024 * 1024;

class StalledUpload : public test::JoiningStation {
protected:
    QTemporaryDir files;
    QString photo;
    int link = -1;

    void SetUp() override
    {
        JoiningStation::SetUp();
        ASSERT_TRUE(files.isValid());
        photo = files.filePath(u"photo.jpg"_s);
        QFile out(photo);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(kFileSize, 'u'));
    }

    // Joined with editing access; then the server stops reading, and the
    // station's own send buffer is small, as on a congested link.
    void joinAndStall()
    {
        ASSERT_TRUE(start(*station));
        joined("FULL");
        connectAsDana();
        ASSERT_TRUE(server.waitFinished()) << server.failure().toStdString();
        link = server.connectionCount() - 1;
        ASSERT_TRUE(waitUntil([&] { return s().views.centre.Command10->isEnabled(); }, 10000));
        server.holdReads(link);
        s().client.WS1.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    }

    void typeAndSend(const QString& text)
    {
        s().views.centre.RTBC2->setText(text);
        s().views.centre.Command10->click();
    }

    bool shown(const QString& text) const
    {
        const std::vector<BoxRequest>& boxes = station->outside.boxes.shown;
        return std::any_of(boxes.begin(), boxes.end(), [&](const BoxRequest& b) { return b.text.contains(text); });
    }

    // Everything the server got once it reads again and the link has closed.
    QByteArray receivedAfterClose()
    {
        server.resumeReads(link);
        EXPECT_TRUE(waitUntil([&] { return !server.connection(link).open; }, 10000));
        // What was still on its way when the link closed.
        QTest::qWait(100);
        server.resumeReads(link);
        return server.connection(link).received;
    }
};

// An upload that gives up part way closes the link: the server would take
// the next messages as the rest of the file. A note sent next is refused and
// stays in the box, and the station shows the link as lost, saying that it
// ended the link itself because the server stopped taking the file.
TEST_F(StalledUpload, AnUploadThatGivesUpEndsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(joinAndStall());
    s().protocol.upload.SendCompleteLimitMs = 300;
    EXPECT_EQ(s().protocol.upload.SendFile(photo, "PIC"), UploadResult::TimedOut);
    typeAndSend(u"hello"_s);

    EXPECT_EQ(s().views.centre.RTBC2->text(), u"hello"_s);
    EXPECT_TRUE(waitUntil([&] { return shown(BlockUpload::SilentServerText()); }, 10000));
    EXPECT_FALSE(shown(u"Connection with HOST was lost!"_s));
    EXPECT_EQ(s().client.Main().StBar1->panelText(6), u"Not Connected"_s);

    const QByteArray received = receivedAfterClose();
    const QByteArray header = SimpleUpload::SdatHeader(kFileSize);
    const qsizetype at = received.indexOf(header);
    ASSERT_GE(at, 0);
    const QByteArray inside = received.mid(at + header.size());
    EXPECT_LT(inside.size(), kFileSize);
    EXPECT_EQ(inside.count('u'), inside.size()) << "only the file's own bytes follow its header";
    EXPECT_FALSE(received.contains("ADCOMM"));
}

// How the link ends while a note waits behind an upload, and which note.
struct LinkEnd {
    const char* name;
    // The server goes away; otherwise the upload gives up.
    bool serverDrops;
    // A sticky note typed in its box; otherwise an ADMIN COMM message.
    bool sticky = false;
};

class NoteBehindUpload : public StalledUpload, public ::testing::WithParamInterface<LinkEnd> {};

// A note accepted while an upload holds the link waits behind it; when the
// link ends before its turn, the user is told and gets the text back.
TEST_P(NoteBehindUpload, IsReportedAndKeptWhenTheLinkEnds)
{
    ASSERT_NO_FATAL_FAILURE(joinAndStall());
    const bool serverDrops = GetParam().serverDrops;
    const bool sticky = GetParam().sticky;
    RichTextBox* input = sticky ? s().views.centre.InText : s().views.centre.RTBC2;
    const int beeps = outside().boxes.beeps;
    s().protocol.upload.SendCompleteLimitMs = serverDrops ? 60000 : 300;
    // The note is typed and sent while the upload's pieces wait.
    QTimer noteDuringUpload;
    noteDuringUpload.setInterval(10);
    QObject::connect(&noteDuringUpload, &QTimer::timeout, [&] {
        if (s().protocol.sender.writer().pending() == 0)
            return;
        noteDuringUpload.stop();
        if (sticky) {
            input->setText(u"Perimeter is set"_s);
            s().views.centre.Command22->click();
        } else {
            typeAndSend(u"Perimeter is set"_s);
        }
        EXPECT_TRUE(input->text().isEmpty()) << "accepted";
        if (serverDrops)
            server.drop(link);
    });
    noteDuringUpload.start();
    EXPECT_EQ(s().protocol.upload.SendFile(photo, "PIC"),
              serverDrops ? UploadResult::SocketLost : UploadResult::TimedOut);

    // The sticky note strip tells with a beep, as for a note refused at once.
    if (sticky)
        EXPECT_TRUE(waitUntil([&] { return outside().boxes.beeps > beeps; }, 10000));
    else
        EXPECT_TRUE(waitUntil([&] { return shown(u"was lost before your message went out"_s); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return input->text() == u"Perimeter is set"_s; }, 10000)) << input->text().toStdString();
    if (!serverDrops)
        EXPECT_FALSE(receivedAfterClose().contains("ADCOMM"));
}

INSTANTIATE_TEST_SUITE_P(Ways, NoteBehindUpload,
                         ::testing::Values(LinkEnd{"ServerDrops", true}, LinkEnd{"UploadGivesUp", false},
                                           LinkEnd{"StickyNoteServerDrops", true, true}),
                         [](const ::testing::TestParamInfo<LinkEnd>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qev
