#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QWidget;

// Runs an engine pass on a worker thread while the window goes on painting.
// Keys, clicks and drops given while the pass runs are dropped, not kept for
// later: kept, they would act on whatever page the pass ends on. A pass that
// takes longer than half a second shows a busy indicator with its step's name
// over the window.
class PassRunner final : public QObject {
    Q_OBJECT

public:
    explicit PassRunner(QWidget* window);

    // Runs pass and returns when it is done; rethrows what it threw, so a
    // failure reaches the caller as if the pass had run right here.
    void Run(const QString& stepName, const std::function<void()>& pass);
    // True while a pass runs; the window must not close meanwhile.
    bool Busy() const { return busy_; }

    // How long a pass runs before the indicator shows.
    static constexpr int kIndicatorDelayMs = 500;

signals:
    // A pass has ended, whether it went through or not.
    void Ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowIndicator();

    QWidget* window_;
    QFrame* indicator_;
    QLabel* label_;
    bool busy_ = false;
};
