#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/job/MediaBase.h"

// Looks a file's media base up through its media lines on a thread of its
// own, so that reading a large file never holds up the window. One look-up
// at a time: a new one, or Stop, stops the one before, whose result then
// never arrives. The thread is joined before the next one starts and when
// this is destroyed.
class MediaBaseLookUp final : public QObject {
    Q_OBJECT

public:
    using Job = std::function<kwgen::MediaBase(
        const std::string& name, const kwgen::MediaBaseOptions& options, std::stop_token stop)>;
    using Found = std::function<void(const kwgen::MediaBase& base)>;

    // found runs on this object's thread with each result that arrives; job
    // is the look-up itself, run on the thread.
    explicit MediaBaseLookUp(Found found, Job job = DefaultJob(), QObject* parent = nullptr);
    ~MediaBaseLookUp() override;

    void Start(const std::string& name, const kwgen::MediaBaseOptions& options);
    void Stop();
    // True from Start until its result has arrived or it was stopped.
    bool Running() const { return running_; }

    static Job DefaultJob();

private:
    void Deliver(std::uint64_t generation, const kwgen::MediaBase& base);

    Found found_;
    Job job_;
    // Counts the look-ups started; a result of an earlier one is dropped.
    std::uint64_t generation_ = 0;
    bool running_ = false;
    std::jthread worker_;
};
