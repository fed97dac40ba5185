#pragma once

#include "notations/ReportWindow.h"

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;

namespace qev {

// The notation report: the authors of the Main Log's notations as the
// snapshot taken at opening (once all of the log is in) names them, and a
// report of one author's notations, or of all, built each time a name is
// chosen. The window is modal.
class NoteRepGenFORM final : public ReportWindow {
    Q_OBJECT
public:
    static inline const QString kAll = QStringLiteral("All Notations");
    static inline const QString kSeparator = QStringLiteral(" ----------- ");

    explicit NoteRepGenFORM(ReportContext context, QWidget* parent = nullptr);
    ~NoteRepGenFORM() override;

    QComboBox* Combo1 = nullptr;
    QStringList AuthorNames;
    int count = 0;
    bool loading = false;
    QString chosenName;

    // Takes the snapshot and lists its authors, in steps that let the
    // station answer meanwhile; the list is loading until then.
    void load(RichTextBox& mainLog);
    // Fills the list with the names the snapshot's scan found; false when
    // it found too many.
    bool EnumerateAuthors(const std::optional<QStringList>& names);
    // Writes the title and queues the entries, which go in in steps; the
    // count and the status line follow once they are in.
    bool BuildNotationReport(const QString& name);
    void Combo1_Click(const QString& text);
    // The snapshot's authors are still being looked for.
    bool listing() const { return listing_; }

protected:
    // Until a name is chosen the count holds the names found, and no entry
    // has been located.
    QString entryStatus() const override { return entriesLocated(chosenName.isEmpty() ? 0 : count); }
    QString printTitle() const override { return QStringLiteral("Print Notation Report"); }

private:
    void authorsFound(const std::optional<QStringList>& names);

    QString working_;
    bool listing_ = false;
};

} // namespace qev
