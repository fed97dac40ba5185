#pragma once

#include "app/StartedStation.h"
#include "fakeserver/FakeServer.h"
#include "shell/ConnectFormNEW.h"
#include "shell/Version.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qev::test {

// A started station and the fake server it joins as a user joins it: CONNECT
// with a typed user name and the server's address.
class JoiningStation : public StartedStation {
protected:
    FakeServer server;

    // The server's side of a join on its `connection`-th greeting: the
    // greeting, the redirect, the permission request answered with `grant`,
    // the version handshake, the records' edit-lock probe that every first
    // access starts, and "DATAREQ".
    Script& joined(const QByteArray& grant, int connection = 0)
    {
        const QByteArray hello = "10.213.13.2 Dana " + GetVers().remove(u'.').toLatin1();
        return server.script(connection)
            .expect("RD" + hello)
            .redirect()
            .expect("QW" + hello)
            .send(grant)
            .expectMatch(QStringLiteral("QEVARINVERSION\\?[0-9A-F]{3}"))
            .send("QEVVEROK")
            .expect("NEWAREEDITING")
            .expectMatch(QStringLiteral("DATAREQ[0-9A-F]{3}"));
    }

    void connectAsDana() { connectAsDana(*station); }
    void connectAsDana(RecordingStation& target)
    {
        ASSERT_TRUE(server.listen()) << server.failure().toStdString();
        Station& joining = *target;
        whenShown([&joining] { return joining.join.connectFormIfMade(); },
                  [&joining] {
                      ConnectFormNEW& form = joining.join.connectForm();
                      form.Text2->setText(QStringLiteral("Dana"));
                      form.Option2->click();
                      form.Text1->setText(FakeServer::address().toString());
                      form.Command1->click();
                  },
                  &joining.client);
        joining.join.showConnectDialog();
    }

    // Some connection from `firstConnection` on has brought `keyword`.
    bool serverReceived(const QByteArray& keyword, int firstConnection = 0) const
    {
        for (int i = firstConnection; i < server.connectionCount(); ++i)
            if (server.connection(i).received.contains(keyword))
                return true;
        return false;
    }
};

} // namespace qev::test
