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

class LogSnapshot;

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
    std::array<RichTextBox*, kKeys> wRTB{};
    std::array<int, kKeys> EntryCount{};
    int SelectedHotKey = 0;
    // The shown report's text without highlights: what a double click reads.
    QString nRTB;

    // Builds every report from a snapshot of the Main Log and shows the first.
    void load(const RichTextBox& mainLog);
    bool BuildHotKeyReports(const LogSnapshot& working);
    void HKOP_Click(int index);
    void RTB_DblClick();

protected:
    QString entryStatus() const override;
    QString printTitle() const override { return QStringLiteral("Print HotKEY Report"); }

private:
    void resetButtons();

    QStringList names_;
    PlayNotation playNotation_;
};

} // namespace qev
