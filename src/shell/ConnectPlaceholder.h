#pragma once

class QWidget;

namespace qev {

// Stands where the connect dialog opens until that dialog exists: a modal
// window that only closes again.
void showConnectPlaceholder(QWidget* parent);

} // namespace qev
