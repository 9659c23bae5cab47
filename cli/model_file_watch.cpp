/*
 * Swaps a changed model file into a running viewer. poll alternates between two states: with no
 * read pending it compares the file's stamp with the last one seen and starts a background read on
 * a difference; with one pending it collects the result once ready. The camera is changed in
 * poll's own thread, never by the reading thread.
 */
#include "cli/model_file_watch.h"

#include <sys/stat.h>

#include <chrono>

modelFileWatch::modelFileWatch(std::string path, camera& cam, fileModel* model)
    : path_(std::move(path)), cam_(cam), model_(model), seen_(stampOf(path_)) {}

modelFileWatch::~modelFileWatch() {
    if (reading_.valid()) reading_.wait();
}

modelFileWatch::fileStamp modelFileWatch::stampOf(const std::string& path) {
    fileStamp s;
    struct stat st {};
    // A file that cannot be examined gives the default stamp, so its disappearance and its return
    // both count as changes.
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.size = static_cast<long long>(st.st_size);
    s.inode = st.st_ino;
    return s;
}

// The old model must outlive the new one's making, which takes it as input, and the replacing of
// the camera's pointers; hence owned_ is assigned last.
void modelFileWatch::putInPlace(const modelFileLoad& load) {
    std::unique_ptr<fileModel> next = reloadedModel(load, *model_);
    fileModel* old = model_;
    for (brdf*& m : cam_.addedModels)
        if (m == old) m = next.get();
    if (cam_.currentModel == old) cam_.currentModel = next.get();
    if (cam_.display.compare == old) cam_.display.compare = next.get();
    model_ = next.get();
    owned_ = std::move(next);  // the model before, if this watch made it, goes with it
}

bool modelFileWatch::poll() {
    if (reading_.valid()) {
        if (reading_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        // get empties the future, so the next poll goes back to watching the stamp.
        const modelFileLoad load = reading_.get();
        const std::string before = error_;
        if (load) {
            putInPlace(load);
            error_.clear();
            return true;
        }
        error_ = load.error;
        return error_ != before;
    }
    const fileStamp now = stampOf(path_);
    if (now == seen_) return false;
    // Recorded before the read starts, so a change made during it still differs at a later poll.
    seen_ = now;
    // A rewrite in progress may be read half written; its end changes the stamp again and is
    // read then.
    reading_ = std::async(std::launch::async, [path = path_] { return loadModelFile(path); });
    return false;
}
