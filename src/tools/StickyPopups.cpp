/*
 * Keeps the open received-note windows in a fixed array of QPointers. ShowStickyPopup puts each
 * new note in the lowest free slot, parented to a hidden owner widget. Each popup's unloaded
 * signal clears its slot through release, and a deleted window also reads null through its
 * QPointer.
 */
#include "tools/StickyPopups.h"

#include "platform/Cp1252.h"
#include "tools/StickyPopup.h"

#include <QWidget>

namespace qev {

StickyPopups::StickyPopups(QObject* parent)
    : QObject(parent)
{
}

// The owner takes the open notes with it.
StickyPopups::~StickyPopups() = default;

void StickyPopups::ShowStickyPopup(const QByteArray& text)
{
    int slot = 0;
    // A slot is free when its QPointer is null, whether it was released or its window was deleted.
    while (slot < kSlots && StickyWindows[slot])
        ++slot;
    if (slot == kSlots)
        return;
    // The hidden owner is created only when the first note arrives.
    if (!owner_)
        owner_ = std::make_unique<QWidget>();
    auto* popup = new StickyPopup(slot, cp1252::decode(text), owner_.get());
    StickyWindows[slot] = popup;
    connect(popup, &StickyPopup::unloaded, this, &StickyPopups::release);
    popup->show();
}

StickyPopup* StickyPopups::window(int slot) const
{
    // A slot outside 0 to 500 reads as null.
    return slot >= 0 && slot < kSlots ? StickyWindows[slot].data() : nullptr;
}

int StickyPopups::openCount() const
{
    int count = 0;
    for (const QPointer<StickyPopup>& popup : StickyWindows)
        count += popup ? 1 : 0;
    return count;
}

void StickyPopups::closeAll()
{
    for (QPointer<StickyPopup>& popup : StickyWindows) {
        // Each close passes through the popup's closeEvent, which emits unloaded and so frees the
        // slot.
        if (popup)
            popup->close();
    }
}

void StickyPopups::release(int slot)
{
    // Slots outside the range are ignored.
    if (slot >= 0 && slot < kSlots)
        StickyWindows[slot] = nullptr;
}

} // namespace qev

#include "moc_StickyPopups.cpp"
