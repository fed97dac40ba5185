#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace qev {

class Client;
class EmergencyAlertWindow;
class GeneralAlertWindow;
struct FeatureState;

// The two alerts the server raises on this station. Each window is one
// instance: its first showing loads it (topmost, its sound played once from
// the program folder), showing it again while it is open changes nothing,
// and a click closes it. The general alert shows GeneralAlertText as it was
// when the window loaded.
class Alerts : public QObject {
    Q_OBJECT
public:
    Alerts(Client& client, const FeatureState& state, QObject* parent = nullptr);
    ~Alerts() override;

    // Where EAlrt.wav and GAlrt.wav lie: the program's own folder.
    QString soundFolder;

    void showEmergencyAlert();
    void showGeneralAlert();

    // The windows while they are loaded, else null.
    EmergencyAlertWindow* emergency() const;
    GeneralAlertWindow* general() const;

    // Closes the windows as a click does (the way out).
    void closeEmergency();
    void closeGeneral();

private:
    void play(const QString& fileName);

    Client& client_;
    const FeatureState& state_;
    std::unique_ptr<EmergencyAlertWindow> emergency_;
    std::unique_ptr<GeneralAlertWindow> general_;
    bool emergencyLoaded_ = false;
    bool generalLoaded_ = false;
};

} // namespace qev
