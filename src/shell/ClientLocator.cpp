/*
 * Ties the server locator to the client: the constructor points the client's three locator hooks
 * at it and stops it when the client ends, and its window callbacks write status panel 5 and the
 * main window's caption.
 */
#include "shell/ClientLocator.h"

#include "shell/Client.h"
#include "shell/MainWindow.h"

namespace qev {

ClientLocator::ClientLocator(Client& client)
    : locator(client.shell, client.boxes(), *this, client.UPDTIM1, client.HuntTIM)
    , client_(client)
{
    client.hooks.locatorProbe = [this] { locator.UPDTIM1_Timer(); };
    client.hooks.stopLocator = [this] { locator.Stop(); };
    client.hooks.pauseLocator = [this] { locator.Pause(); };
    QObject::connect(&client, &Client::ended, &locator, &ServerLocator::Stop);
}

ClientLocator::~ClientLocator()
{
    // Cleared so a later hook call does nothing.
    client_.hooks.locatorProbe = nullptr;
    client_.hooks.stopLocator = nullptr;
    client_.hooks.pauseLocator = nullptr;
}

void ClientLocator::setSearchPanel(const QString& text)
{
    client_.setPanel(5, text);
}

QString ClientLocator::caption() const
{
    return client_.Main().windowTitle();
}

void ClientLocator::setCaption(const QString& text)
{
    client_.Main().setWindowTitle(text);
}

} // namespace qev
