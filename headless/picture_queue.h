#ifndef LOBESCOPE_HEADLESS_PICTURE_QUEUE_H
#define LOBESCOPE_HEADLESS_PICTURE_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "headless/image.h"

// Pictures handed from the drawing thread to worker threads that finish them (encode a PNG,
// write a file), so that the next frame draws while the last one is encoded: a GL context
// is current on one thread only, libpng and the file system are not tied to it.
//
// job(index, picture, error) runs on a worker, for each submitted picture, in no particular
// order across workers; it returns false with a one-line error on failure. After the first
// failure no picture still waiting is started (those already started finish), submit refuses
// more, and finish reports the error of the lowest failed index, so that a run that fails
// everywhere names its first file, as one done in order would.
class pictureQueue {
  public:
    using job = std::function<bool(std::size_t index, const rgbImage& picture, std::string& error)>;

    // workers >= 1. At most 2 x workers pictures wait, so memory stays bounded however
    // fast the drawing is.
    pictureQueue(int workers, job work);
    ~pictureQueue();  // finishes, discarding the outcome
    pictureQueue(const pictureQueue&) = delete;
    pictureQueue& operator=(const pictureQueue&) = delete;

    // Queues picture number index, waiting while the queue is full. False once a job has
    // failed: the picture is dropped and the caller should stop drawing.
    bool submit(std::size_t index, rgbImage picture);
    // Waits for every started job and stops the workers. True if every submitted picture's job
    // succeeded; otherwise false and the lowest failed index's error. Called once.
    bool finish(std::string& error);

    // One worker fewer than the cores, at most 3 (encoding takes about as long as drawing,
    // so a few keep up with the drawing thread; more would only take cores from the
    // rasteriser's own threads), at least 1.
    static int defaultWorkers();

  private:
    void run();

    job work_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::size_t, rgbImage>> waiting_;
    bool closing_ = false, failed_ = false, finished_ = false;
    std::size_t failedIndex_ = 0;
    std::string error_;
    std::vector<std::thread> threads_;
};

#endif
