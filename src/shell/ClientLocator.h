#pragma once

#include "shell/ServerLocator.h"

namespace qev {

class Client;

// The server locator as the client runs it: UPDTIM1 of the main window sends
// its probes, status panel 5 and the caption of the main window show what it
// does, and it stops when the client ends. While this object lives, the
// client's locator hooks lead to it.
class ClientLocator final : public LocatorWindow {
public:
    explicit ClientLocator(Client& client);
    ~ClientLocator() override;

    ClientLocator(const ClientLocator&) = delete;
    ClientLocator& operator=(const ClientLocator&) = delete;

    ServerLocator locator;

    void setSearchPanel(const QString& text) override;
    QString caption() const override;
    void setCaption(const QString& text) override;

private:
    Client& client_;
};

} // namespace qev
