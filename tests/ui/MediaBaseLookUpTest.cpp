#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/MediaBaseLookUp.h"

namespace {

// A look-up that names the file it looked at, after waiting until released
// or stopped; counts the threads it ran on.
struct FakeJob {
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> stopped = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> offTheCaller = std::make_shared<std::atomic<bool>>(true);
    std::thread::id caller = std::this_thread::get_id();

    MediaBaseLookUp::Job Job() const {
        return
            [*this](const std::string& name, const kwgen::MediaBaseOptions&, std::stop_token stop) {
                if (std::this_thread::get_id() == caller) {
                    *offTheCaller = false;
                }
                while (!*release && !stop.stop_requested()) {
                    std::this_thread::yield();
                }
                if (stop.stop_requested()) {
                    ++*stopped;
                }
                kwgen::MediaBase base;
                base.base = name;
                base.source = kwgen::MediaBaseSource::MediaPaths;
                return base;
            };
    }
};

}  // namespace

class MediaBaseLookUpTest final : public QObject {
    Q_OBJECT

private slots:
    // The result arrives on the caller's thread, from a look-up run on another.
    void resultArrivesFromAnotherThread() {
        FakeJob fake;
        QStringList found;
        MediaBaseLookUp lookUp(
            [&found](const kwgen::MediaBase& base) { found << QString::fromStdString(base.base); },
            fake.Job());
        lookUp.Start("a.ged", {});
        QVERIFY(lookUp.Running());
        QTRY_COMPARE(found, QStringList{QStringLiteral("a.ged")});
        QVERIFY(!lookUp.Running());
        QVERIFY(*fake.offTheCaller);
    }

    // A look-up for a name typed over is stopped, and its result never shows,
    // whether it was still running or already done and waiting to be taken.
    void resultForAnOlderNameIsDropped() {
        FakeJob fake;
        QStringList found;
        MediaBaseLookUp lookUp(
            [&found](const kwgen::MediaBase& base) { found << QString::fromStdString(base.base); },
            fake.Job());
        *fake.release = false;
        lookUp.Start("running.ged", {});
        *fake.release = true;
        lookUp.Start("done.ged", {});
        // Done and queued before the next name comes; nothing has taken it yet.
        QTest::qSleep(100);
        lookUp.Start("last.ged", {});
        QTRY_COMPARE(found, QStringList{QStringLiteral("last.ged")});
        QTest::qWait(50);
        QCOMPARE(found, QStringList{QStringLiteral("last.ged")});

        lookUp.Start("stopped.ged", {});
        lookUp.Stop();
        QVERIFY(!lookUp.Running());
        QTest::qWait(50);
        QCOMPARE(found.size(), 1);
    }

    // Destroyed while a look-up runs, it stops and joins the thread.
    void destroyedWhileRunning() {
        FakeJob fake;
        *fake.release = false;
        int found = 0;
        {
            MediaBaseLookUp lookUp([&found](const kwgen::MediaBase&) { ++found; }, fake.Job());
            lookUp.Start("a.ged", {});
            QTest::qWait(20);
        }
        QCOMPARE(*fake.stopped, 1);
        QTest::qWait(20);
        QCOMPARE(found, 0);
    }
};

QTEST_GUILESS_MAIN(MediaBaseLookUpTest)
#include "MediaBaseLookUpTest.moc"
