#include "ui/PassRunner.h"

#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <exception>

PassRunner::PassRunner(QWidget* window)
    : QObject(window), window_(window), indicator_(new QFrame(window)), label_(new QLabel) {
    indicator_->setObjectName(QStringLiteral("BusyIndicator"));
    indicator_->setFrameShape(QFrame::StyledPanel);
    indicator_->setAutoFillBackground(true);
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // no end known: the bar shows motion only
    bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(indicator_);
    layout->addWidget(label_);
    layout->addWidget(bar);
    indicator_->hide();
}

void PassRunner::Run(const QString& stepName, const std::function<void()>& pass) {
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* worker = QThread::create([&pass, &failure] {
        try {
            pass();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, [this, stepName] {
        label_->setText(stepName);
        ShowIndicator();
    });

    busy_ = true;
    const auto done = qScopeGuard([this, worker] {
        worker->wait();
        delete worker;
        indicator_->hide();
        busy_ = false;
    });
    worker->start();
    delay.start(kIndicatorDelayMs);
    // Paint and timers go on; clicks and keys wait for the pass.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void PassRunner::ShowIndicator() {
    indicator_->adjustSize();
    const int width = std::max(indicator_->width(), window_->width() / 2);
    indicator_->resize(width, indicator_->height());
    indicator_->move((window_->width() - width) / 2,
                     (window_->height() - indicator_->height()) / 2);
    indicator_->raise();
    indicator_->show();
}
