#pragma once

#include "notations/HKReportFRM.h"
#include "notations/NoteRepGenFORM.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace qev {

class Client;
class FileDialogs;
class GlobalParameters;
class LogLinks;
class MainViews;
class Printers;
struct HotKeyTable;

// The View menu's two report windows over the Main Log.
class LogReports : public QObject {
    Q_OBJECT
public:
    LogReports(Client& client, MainViews& views, GlobalParameters& globals, HotKeyTable& hotKeys, LogLinks& links,
               Printers& printers, FileDialogs& dialogs, QObject* parent = nullptr);
    ~LogReports() override;

    // "Hot Key Report Generator": opens the window, or brings the open one
    // forward as it is.
    void mnuHKG_Click();
    // "Notation Explorer and Report Generator": the modal window.
    void mnuNe_Click();

    HKReportFRM* hotKeyReport() const { return hotKeyReport_; }
    NoteRepGenFORM* notationReport() const { return notationReport_; }

private:
    ReportContext context() const;

    Client& client_;
    MainViews& views_;
    GlobalParameters& globals_;
    HotKeyTable& hotKeys_;
    LogLinks& links_;
    Printers& printers_;
    FileDialogs& dialogs_;
    QPointer<HKReportFRM> hotKeyReport_;
    QPointer<NoteRepGenFORM> notationReport_;
};

} // namespace qev
