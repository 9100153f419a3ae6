#include "ui/MediaBaseLookUp.h"

#include <utility>

MediaBaseLookUp::MediaBaseLookUp(Found found, Job job, QObject* parent)
    : QObject(parent), found_(std::move(found)), job_(std::move(job)) {}

MediaBaseLookUp::~MediaBaseLookUp() {
    Stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void MediaBaseLookUp::Start(const std::string& name, const kwgen::MediaBaseOptions& options) {
    Stop();
    if (worker_.joinable()) {
        worker_.join();  // asked to stop, it ends within one block read
    }
    running_ = true;
    // The thread gets copies of all it works on; its result comes back as a
    // queued call, which this object's thread runs.
    worker_ = std::jthread(
        [this, job = job_, name, options, generation = ++generation_](std::stop_token stop) {
            kwgen::MediaBase base = job(name, options, stop);
            if (stop.stop_requested()) {
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, generation, base = std::move(base)] { Deliver(generation, base); },
                Qt::QueuedConnection);
        });
}

void MediaBaseLookUp::Stop() {
    ++generation_;
    running_ = false;
    worker_.request_stop();
}

MediaBaseLookUp::Job MediaBaseLookUp::DefaultJob() {
    return [](const std::string& name, const kwgen::MediaBaseOptions& options,
              std::stop_token stop) { return kwgen::PreviewMediaBase(name, options, stop); };
}

void MediaBaseLookUp::Deliver(std::uint64_t generation, const kwgen::MediaBase& base) {
    if (generation != generation_) {
        return;
    }
    running_ = false;
    found_(base);
}
