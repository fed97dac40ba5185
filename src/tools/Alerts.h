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
// instance: its first showing loads it (topmost, its sound played from the
// program folder), and a click closes it. Showing the emergency alert again
// while it is open changes nothing; a general alert that comes while one is
// open replaces the text, plays its sound again and comes to the front, so
// no alert's text goes unseen.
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
