/*
 * Fills the join hooks with lambdas that capture a raw pointer to the views. The MainViews must
 * therefore outlive every call of those hooks. Each hook either switches a control's enabled state
 * or forwards to a views operation.
 */
#include "views/ViewsJoin.h"

#include "shell/ServerJoin.h"
#include "views/MainViews.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace qev {

void attachViewsToJoin(MainViews& views, JoinHooks& hooks)
{
    MainViews* v = &views;
    // Command24 (NOC) is left out here; setNocButtonShown(true) enables it.
    hooks.enableViewButtons = [v] {
        // The NOC button comes only with the server's leave.
        for (ViewButton* b : {v->buttons.Command11, v->buttons.Command12, v->buttons.Command13, v->buttons.Command14})
            b->setEnabled(true);
    };
    hooks.enableAutoUpdate = [v] { v->centre.Check3->setEnabled(true); };
    hooks.setLiveStreamEnabled = [v](bool enabled) { v->player.Check4->setEnabled(enabled); };
    hooks.setRecordingsListEnabled = [v](bool enabled) { v->right.LV->setEnabled(enabled); };
    // Both record-edit buttons are always switched together.
    hooks.setRecordEditEnabled = [v](bool enabled) {
        v->centre.Command16->setEnabled(enabled);
        v->centre.Command17->setEnabled(enabled);
    };
    hooks.setAddNotationEnabled = [v](bool enabled) { v->centre.Command2->setEnabled(enabled); };
    hooks.enablePlayerFrame = [v] { v->player.Frame3->setEnabled(true); };
    hooks.EnableCTLS = [v] { v->EnableCTLS(); };
    hooks.ShowCurrentView = [v] { v->ShowCurrentView(); };
    hooks.showNocButton = [v](bool shown) { v->buttons.setNocButtonShown(shown); };
    hooks.setAdminReloadCaption = [v] { v->centre.Command9->setText(u"Reload the Full ADMIN COMM Log File"_s); };
    hooks.Command13_Click = [v] { v->Command13_Click(); };
}

} // namespace qev
