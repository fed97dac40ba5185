#pragma once

#include "voicechat/EngineInterfaces.h"

#include <QWidget>

class QLabel;

namespace qev {

class LevelDisplay;
class VoiceEngine;

// The engine's small window, always on top: the status text with its black
// shadow, the level display and the talk hint. A mouse button held on the
// display or the hint is the push-to-talk; the close box asks the engine to
// shut down.
class ZVC_Form : public QWidget, public EngineView {
    Q_OBJECT
public:
    explicit ZVC_Form(VoiceEngine& engine, QWidget* parent = nullptr);

    void setStatus(const QString& text) override;
    QString status() const override;
    void setStatusColour(const QColor& colour) override;
    void setCaption(const QString& caption) override;
    void drawBlock(const qint16* samples, int count, const QColor& colour) override;
    void flatLine() override;
    void showOnTop() override;
    void takeFocus() override;
    void unload() override;

    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QLabel* Label3() const { return label3_; }
    LevelDisplay* LiveGRFX() const { return liveGrfx_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    VoiceEngine& engine_;
    QLabel* label2_;
    QLabel* label3_;
    LevelDisplay* liveGrfx_;
    QLabel* label1_;
    bool unloaded_ = false;
};

} // namespace qev
