#pragma once

#include "platform/Wait.h"
#include "shell/AboutBox.h"
#include "shell/Client.h"
#include "shell/MainWindow.h"
#include "shell/NetworkSelector.h"
#include "shell/StandBy.h"
#include "shell/StatusPanels.h"
#include "support/RecordingMessageBoxes.h"
#include "support/RecordingShellOpener.h"
#include "support/ScriptedAdapterLister.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace qev::test {

// Addresses of the test namespace (scripts/netns-run): the station end and
// the server end of its veth pair.
inline const QString kStation = QStringLiteral("10.213.13.2");
inline const QString kServerEnd = QStringLiteral("10.213.13.1");

// Builds the client with test doubles on a clean data folder, and plays the
// user while start-up's modal windows are open.
class ClientFixture : public ::testing::Test {
protected:
    RecordingMessageBoxes boxes;
    ScriptedAdapterLister adapters;
    RecordingShellOpener shellOpener;
    std::unique_ptr<Client> client;
    int connectDialogs = 0;
    int disableCtls = 0;

    void SetUp() override
    {
        QDir(dataRoot() + QStringLiteral("/CorvelTechnologies")).removeRecursively();
        QDir(QDir::homePath() + QStringLiteral("/Desktop")).removeRecursively();
        adapters.adapters = {ScriptedAdapterLister::adapter(QStringLiteral("lo"), 1, QStringLiteral("127.0.0.1")),
                             ScriptedAdapterLister::adapter(QStringLiteral("qevnet0"), 2, kStation)};
        client = std::make_unique<Client>(ClientSeams{boxes, adapters, shellOpener});
        client->hooks.showConnectDialog = [this] { ++connectDialogs; };
        client->hooks.DisableCTLS = [this] { ++disableCtls; };
    }

    void TearDown() override { client.reset(); }

    static QString dataRoot()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    static QString appData() { return dataRoot() + QStringLiteral("/CorvelTechnologies/Qevarin"); }
    static QString stickies() { return dataRoot() + QStringLiteral("/CorvelTechnologies/Stickies"); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Runs `act` as soon as the adapter choice window is open (start-up shows
    // it modally, so the test can only act from inside its loop).
    void whenSelectorOpens(std::function<void(NetworkSelector&)> act)
    {
        auto* poll = new QTimer(client.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, client.get(), [this, poll, act] {
            if (NetworkSelector* selector = client->networkSelector(); selector && selector->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(*selector);
                // A test that leaves the modal window open would hang start-up.
                if (client->networkSelector() && client->networkSelector()->isVisible()) {
                    ADD_FAILURE() << "the adapter choice window was left open";
                    client->networkSelector()->close();
                }
            }
        });
        poll->start();
    }

    // Clicks the splash away as soon as it shows, as an impatient user does.
    void clickSplashAway() { clickSplashAwayOf(*client); }
    static void clickSplashAwayOf(Client& target)
    {
        // Owned by the client, so it goes when the client does.
        auto* poll = new QTimer(&target);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, &target, [&target, poll] {
            if (AboutBox* about = target.frmAbout(); about && about->isVisible()) {
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(about->Label3, Qt::LeftButton);
            }
        });
        poll->start();
    }

    // Double-clicks the adapter row showing `address`.
    static void doubleClickRow(NetworkSelector& selector, const QString& address)
    {
        const QList<QTreeWidgetItem*> rows = selector.LV1->findItems(address, Qt::MatchExactly, 0);
        ASSERT_EQ(rows.size(), 1) << address.toStdString();
        // Synthesised mouse double-clicks depend on QTest's click timing, so
        // the row is selected and its double-click signal given directly.
        selector.LV1->setCurrentItem(rows.front());
        Q_EMIT selector.LV1->itemDoubleClicked(rows.front(), 0);
    }

    QString panel(int n) { return client->Main().StBar1->panelText(n); }
    QString caption() { return client->Main().windowTitle(); }

    std::vector<QString> boxTitles() const
    {
        std::vector<QString> titles;
        for (const BoxRequest& b : boxes.shown)
            titles.push_back(b.title);
        return titles;
    }
};

} // namespace qev::test
