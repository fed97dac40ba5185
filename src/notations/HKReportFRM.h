#pragma once

#include "notations/ReportWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QRadioButton;

namespace qev {

// The hot key report: one report per hot key that labels a notation of the
// Main Log, from the snapshot taken when it opened (once all of the log is
// in). The window stays on top and is not modal; a double click on an
// entry's header plays the notation's recording.
class HKReportFRM final : public ReportWindow {
    Q_OBJECT
public:
    static constexpr int kKeys = 11;

    // `names` are the hot keys 1 to 11; `playNotation` is the Main Log's jump
    // to a notation's recording by its header, asked by this window.
    using PlayNotation = std::function<void(const QString& header, const QObject* report)>;
    HKReportFRM(ReportContext context, QStringList names, PlayNotation playNotation, QWidget* parent = nullptr);
    ~HKReportFRM() override;

    std::array<QRadioButton*, kKeys> HKOP{};
    std::array<int, kKeys> EntryCount{};
    int SelectedHotKey = 0;
    // The shown report's text without highlights: what a double click reads.
    QString nRTB;

    // Takes a snapshot of the Main Log, builds every report from it and
    // shows the first, all in steps that let the station answer meanwhile.
    void load(RichTextBox& mainLog);
    // Shows the hot key's report; its entries go in in steps (reading the
    // shown report puts in the rest at once).
    void HKOP_Click(int index);
    // The reports are still being built: no hot key has its button yet.
    bool building() const { return building_; }
    void RTB_DblClick();

protected:
    QString entryStatus() const override;
    QString printTitle() const override { return QStringLiteral("Print HotKEY Report"); }

private:
    void resetButtons();
    void buildReports(std::shared_ptr<const LogText> working);
    // The reports are built: the hot keys found get their buttons, and the
    // first of them shows its report.
    void reportsBuilt(bool built);

    QStringList names_;
    PlayNotation playNotation_;
    QString date_;
    bool building_ = false;
    // Each hot key's entries, as its scan of the snapshot found them.
    std::array<std::shared_ptr<ReportScans::EntryScan>, kKeys> reports_{};
};

} // namespace qev
