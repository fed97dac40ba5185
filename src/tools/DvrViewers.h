#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace qev {

class Client;
class DvrLegacyViewer;
class DvrLogonInfo;
class ProcessCopies;
struct BulkContentsFlags;

// The View menu's three DVR items: the logon information with the stored
// address, the DVR's page in the user's web browser, and the legacy viewer.
// Each window is one instance, modeless; closing it releases it until the
// next opening.
class DvrViewers : public QObject {
    Q_OBJECT
public:
    // The legacy viewer reads its pages in copies of this process, from
    // `copies`.
    DvrViewers(Client& client, const BulkContentsFlags& received, ProcessCopies& copies, QObject* parent = nullptr);
    ~DvrViewers() override;

    // True while the start-up data load runs; the legacy viewer's item then
    // does nothing.
    std::function<bool()> dataLoadRunning;

    // The legacy viewer is loaded.
    bool DVRMainOpen = false;

    void mnuDVR_Click();
    void mnuDVRLI_Click();
    void mnuLDV_Click();

    // The shell closes the legacy viewer when the link is lost or access is
    // withdrawn.
    void closeLegacyViewer();

    // The windows while they are open, else null.
    DvrLogonInfo* logonInfo() const;
    DvrLegacyViewer* legacyViewer() const;

private:
    bool mayShowDvr() const;

    Client& client_;
    const BulkContentsFlags& received_;
    ProcessCopies& copies_;
    std::unique_ptr<DvrLogonInfo> logonInfo_;
    std::unique_ptr<DvrLegacyViewer> legacyViewer_;
};

} // namespace qev
