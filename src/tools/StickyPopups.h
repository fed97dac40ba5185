#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

class QWidget;

namespace qev {

class StickyPopup;

// The open received notes (`StickyWindows`): up to 501 at a time, each in
// the lowest free slot. A note that arrives while all slots are taken is
// not shown. Nothing closes a note but the user (or the client's end).
class StickyPopups : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 501;

    explicit StickyPopups(QObject* parent = nullptr);
    ~StickyPopups() override;

    // Shows one received note, its text as the server sent it.
    void ShowStickyPopup(const QByteArray& text);

    // The window in `slot`, or null while the slot is free.
    StickyPopup* window(int slot) const;
    int openCount() const;
    // Closes every open note (the client's end).
    void closeAll();

private:
    void release(int slot);

    std::array<QPointer<StickyPopup>, kSlots> StickyWindows;
    // Never shown: the owner of every note window, made with the first note.
    std::unique_ptr<QWidget> owner_;
};

} // namespace qev
