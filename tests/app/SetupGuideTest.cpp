// The adapter window's help button opens the setup guide that the build
// writes beside the client.
#include "app/StartedStation.h"

#include "platform/Printers.h"
#include "shell/NetworkSelector.h"

#include <QFile>
#include <QPushButton>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class SetupGuide : public test::StartedStation {};

// The guide must be a readable PDF in the program folder, with at least one page and its title
// stored in it.
TEST_F(SetupGuide, IsAPdfBesideTheClient)
{
    QFile guide(QStringLiteral(QEV_PROGRAM_DIR "/ZORA.pdf"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << guide.fileName().toStdString();
    const QByteArray pdf = guide.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_GE(pdfPageCount(pdf), 1);
    // Its title, as the PDF writer stores it (UTF-16, big-endian).
    const QString title = u"VORN Qevarin: choosing the network adapter"_s;
    QByteArray utf16;
    // Each UTF-16 code unit goes in high byte first, then low byte; for example, 'V' (0x0056)
    // becomes bytes 0x00, 0x56.
    for (const QChar c : title)
        utf16 += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
    EXPECT_TRUE(pdf.contains(utf16));
}

TEST_F(SetupGuide, TheHelpButtonOpensItFromTheProgramFolder)
{
    ASSERT_TRUE(start(*station));
    bool helpShown = false;
    // The selector runs its own loop when opened, so the clicks must be armed before
    // mnuNetIP_Click and fire from inside that loop.
    whenShown([this] { return s().client.networkSelector(); }, [&] {
        NetworkSelector& selector = *s().client.networkSelector();
        helpShown = selector.Command8->isVisible();
        selector.Command8->click();
        selector.Command1->click();
    });
    s().client.mnuNetIP_Click();

    EXPECT_TRUE(helpShown);
    // Exactly one open request must reach the shell, naming the guide by its path in the program
    // folder.
    ASSERT_EQ(outside().shellOpener.opened.size(), 1u);
    EXPECT_EQ(outside().shellOpener.opened[0], Client::programFile(u"ZORA.pdf"_s));
    // Opening the help leaves the client running.
    EXPECT_FALSE(s().client.hasEnded());
}

} // namespace
} // namespace qev
