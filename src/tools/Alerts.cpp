#include "tools/Alerts.h"

#include "platform/MessageBox.h"
#include "platform/SoundPlayer.h"
#include "shell/Client.h"
#include "shell/StandBy.h"
#include "tools/AlertWindows.h"
#include "views/FeatureMessages.h"

#include <QCoreApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qev {

Alerts::Alerts(Client& client, const FeatureState& state, QObject* parent)
    : QObject(parent)
    , soundFolder(QCoreApplication::applicationDirPath())
    , client_(client)
    , state_(state)
{
}

Alerts::~Alerts() = default;

EmergencyAlertWindow* Alerts::emergency() const
{
    return emergencyLoaded_ ? emergency_.get() : nullptr;
}

GeneralAlertWindow* Alerts::general() const
{
    return generalLoaded_ ? general_.get() : nullptr;
}

void Alerts::play(const QString& fileName)
{
    // A sound that cannot be played still makes itself heard: the system's beep
    // stands in, as the default sound would.
    if (!client_.sounds().playAsync(soundFolder + u'/' + fileName))
        client_.boxes().beep();
}

void Alerts::showEmergencyAlert()
{
    if (emergencyLoaded_) {
        emergency_->show();
        return;
    }
    if (!emergency_) {
        emergency_ = std::make_unique<EmergencyAlertWindow>();
        emergency_->onClosed = [this] { emergencyLoaded_ = false; };
    }
    EmergencyAlertWindow& w = *emergency_;
    emergencyLoaded_ = true;
    MakeTopmost(true, &w);
    w.setEdgeColour(0, EmergencyAlertWindow::brightEdge());
    for (int i = 1; i < 4; ++i)
        w.setEdgeColour(i, EmergencyAlertWindow::dimEdge());
    w.ETim.setEnabled(true);
    play(u"EAlrt.wav"_s);
    w.show();
}

void Alerts::showGeneralAlert()
{
    // A newer alert while one is on screen takes its place: left showing the
    // older text, the newer one would be lost once the user clicks it away.
    if (generalLoaded_) {
        GeneralAlertWindow& w = *general_;
        w.Label2->setText(state_.GeneralAlertText);
        play(u"GAlrt.wav"_s);
        w.show();
        w.raise();
        return;
    }
    if (!general_) {
        general_ = std::make_unique<GeneralAlertWindow>();
        general_->onClosed = [this] { generalLoaded_ = false; };
    }
    GeneralAlertWindow& w = *general_;
    generalLoaded_ = true;
    MakeTopmost(true, &w);
    w.Label2->setText(state_.GeneralAlertText);
    play(u"GAlrt.wav"_s);
    w.show();
}

void Alerts::closeEmergency()
{
    if (emergencyLoaded_)
        emergency_->close();
}

void Alerts::closeGeneral()
{
    if (generalLoaded_)
        general_->close();
}

} // namespace qev
