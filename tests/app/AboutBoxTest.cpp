// The about box names the station's address from the chosen adapter, which
// outlives the link: after the link closes it still reads "My IP: ...".
#include "app/StartedStation.h"

#include "shell/AboutBox.h"

#include <QLabel>

namespace qev {
namespace {

using namespace Qt::StringLiterals;

class AboutBoxAddress : public test::StartedStation {};

TEST_F(AboutBoxAddress, ShowsTheChosenAdapterAfterTheLinkCloses)
{
    ASSERT_TRUE(start(*station));
    s().client.WS1.abort();
    ASSERT_TRUE(s().client.localAddress().isEmpty());

    QString shown;
    whenShown([this] { return static_cast<QWidget*>(s().client.frmAbout()); }, [&] {
        shown = s().client.frmAbout()->Label2->text();
        s().client.frmAbout()->close();
    });
    s().client.mnuAbout_Click();
    EXPECT_EQ(shown, u"My IP: "_s + test::kStation);
}

} // namespace
} // namespace qev
