#pragma once

#include <QByteArray>
#include <QObject>

namespace qev {

class Client;
class MainViews;
class ServerProtocol;

// The "Last Proof of Life" frame in the right column: hidden until the server
// reports a first stamp (at start-up, "NPOLUPDATE", or later, "SETNEWPOL"),
// then shown with the latest stamp for the rest of the run, with the search
// frame and the recordings list moved down beneath it.
class ProofOfLife : public QObject {
    Q_OBJECT
public:
    ProofOfLife(Client& client, ServerProtocol& protocol, MainViews& views, QObject* parent = nullptr);
    ~ProofOfLife() override;

    // Shows `stamp` (as the server sent it) in the frame; a stamp ending in
    // "(None)" changes nothing.
    void ActivatePOL(const QByteArray& stamp);

    // The start-up answer, which also marks that answer as arrived, and a new
    // proof of life.
    void NPOLUPDATE(const QByteArray& message);
    void SETNEWPOL(const QByteArray& message);

private:
    Client& client_;
    ServerProtocol& protocol_;
    MainViews& views_;
};

} // namespace qev
