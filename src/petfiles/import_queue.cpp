#include <deque>
#include <mutex>

#include "petfiles/import.h"

namespace petfiles {

namespace {

struct ImportRequest {
    shell::App app;
    std::string path;
    std::optional<shell::PhysicalPosition> position;
};

// Background imports wait here and one worker takes them in order, so a drop of thousands of
// files never starts thousands of threads (nor holds thousands of files in memory at once).
// The worker exists only while requests wait; nobody waits for it, not even the program's end.
class ImportQueue {
  public:
    void push(ImportRequest request) {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(request));
            if (worker_running_)
                return;
            worker_running_ = true;
        }
        shell::start_worker_thread([this] { serve(); });
    }

  private:
    void serve() {
        for (;;) {
            std::optional<ImportRequest> next;
            {
                std::lock_guard lock(mutex_);
                if (waiting_.empty()) {
                    worker_running_ = false;
                    return;
                }
                next.emplace(std::move(waiting_.front()));
                waiting_.pop_front();
            }
            import_pet_file_thread(std::move(*next));
        }
    }

    // Runs one import with what the request owns, then releases it.
    static void import_pet_file_thread(ImportRequest request) {
        import_pet_file(request.app, request.path, request.position);
    }

    std::mutex mutex_;
    std::deque<ImportRequest> waiting_;
    bool worker_running_ = false;
};

ImportQueue& import_queue() {
    // Never destroyed: the worker may still run while the process ends.
    static ImportQueue* queue = new ImportQueue;
    return *queue;
}

}  // namespace

void import_pet_file_in_background(const shell::App& app, std::string path,
                                   std::optional<shell::PhysicalPosition> position) {
    import_queue().push(ImportRequest{app.clone_application_handle(), std::move(path), position});
}

}  // namespace petfiles
