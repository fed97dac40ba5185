#include "shell/ConnectPlaceholder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qev {

void showConnectPlaceholder(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(u"ConnectFormNEW"_s);
    dialog.setWindowTitle(u"Connect to VORN Tessivane Server"_s);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"Connecting to the server is not available in this build."_s, &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace qev
