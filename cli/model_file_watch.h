#ifndef LOBESCOPE_CLI_MODEL_FILE_WATCH_H
#define LOBESCOPE_CLI_MODEL_FILE_WATCH_H

#include <sys/types.h>

#include <future>
#include <memory>
#include <string>

#include "brdf/model_file.h"
#include "viewer/camera.h"

// Follows a model file that a viewer shows (as material A or B) while the viewer runs: when
// the file changes on disk, its new text is read and checked on a thread of its own, and the
// next poll after that puts the new model in place of the old one, in the model cycle and as
// the current model or B where the old one was, keeping the parameter values whose names the
// new file still declares, held inside their new range. A new text with an error leaves the
// old model in place and the error in the notice until the file is mended.
//
// poll does no more than a stat of the file and a look at the finished read, so the program
// that calls it (a GLUT timer, say) never waits on the file. The read itself never waits
// either: a FIFO or a device put in the file's place is refused at once (loadModelFile opens
// without blocking and reads only a regular file), so the thread always ends, a later change is
// read, and the destructor's wait for the thread is short. Nothing here knows a window.
class modelFileWatch {
  public:
    // model is the one cam shows from path now; the watch owns the models it puts in place.
    modelFileWatch(std::string path, camera& cam, fileModel* model);
    ~modelFileWatch();

    // True when the picture must be redrawn: a new model is in place, or the error changed.
    bool poll();

    fileModel* model() const { return model_; }
    // The error of the file's last text, or empty when it was good.
    const std::string& error() const { return error_; }

  private:
    struct fileStamp {
        bool exists = false;
        long long mtimeNs = 0;
        long long size = 0;
        ino_t inode = 0;
        bool operator==(const fileStamp& o) const {
            return exists == o.exists && mtimeNs == o.mtimeNs && size == o.size && inode == o.inode;
        }
    };
    static fileStamp stampOf(const std::string& path);
    void putInPlace(const modelFileLoad& load);

    std::string path_;
    camera& cam_;
    fileModel* model_;
    std::unique_ptr<fileModel> owned_;
    fileStamp seen_;
    std::future<modelFileLoad> reading_;
    std::string error_;
};

#endif
