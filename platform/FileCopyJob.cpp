/*
 * Runs an AtomicFile::Copy on a worker thread of its own and shares a State with the job through a
 * shared_ptr, so either side may go first. The worker steps the copy until it ends or cutShort is
 * set, then stores the result and sets ended under the mutex. One process-wide CopyWorkers holds
 * every thread: it joins ended workers at the next start and, at the process's end, cuts all
 * copies short before joining them.
 */
#include "platform/FileCopyJob.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {

struct FileCopyJob::State {
  std::atomic<bool> cutShort{false};
  std::atomic<bool> ended{false};
  // Written before ended is stored with release; readers load ended with acquire first, so they
  // see it whole.
  FileResult result;  // the worker's until ended, then read-only
  std::mutex mutex;
  std::condition_variable endedNotice;
};

namespace {

using JobState = FileCopyJob::State;

void EndCopyJob(JobState& state, FileResult result) {
  std::lock_guard lock(state.mutex);
  state.result = std::move(result);
  state.ended.store(true, std::memory_order_release);
  state.endedNotice.notify_all();
}

void RunCopyJob(const std::shared_ptr<JobState>& state, const std::string& source, const std::string& target) {
  FileResult result;
  try {
    // The copy's temporary file goes with it when it has not ended.
    AtomicFile::Copy copy(source, target);
    while (!copy.step()) {
      // Checked only between pieces, so a stop waits at most one step; leaving the loop destroys
      // the unfinished copy.
      if (state->cutShort.load(std::memory_order_relaxed)) break;
    }
    if (copy.ended()) {
      result = copy.result();
    } else {
      result = FileResult{false, "Cannot write file \"" + target + "\": the copy was cut short",
                          "Cannot write file \"%1\": the copy was cut short", {target}, 0};
    }
  } catch (const std::exception& e) {
    result = FileResult{false, "Cannot write file \"" + target + "\": " + e.what(), "Cannot write file \"%1\": %2",
                        {target, e.what()}, 0};
  }
  EndCopyJob(*state, std::move(result));
}

// Every worker started, joined once its copy has ended (at the next start) or at the process's
// end, when the copies still under way are cut short first.
class CopyWorkers {
 public:
  ~CopyWorkers() {
    std::vector<Worker> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(workers_);
    }
    // Every flag is set before any join, so the workers stop side by side rather than one after
    // another.
    for (Worker& w : all) w.state->cutShort.store(true);
    for (Worker& w : all) w.thread.join();
  }

  void start(const std::shared_ptr<JobState>& state, std::string source, std::string target) {
    std::lock_guard lock(mutex_);
    // Only ended workers are joined here, so start never waits on a copy.
    std::erase_if(workers_, [](Worker& w) {
      if (!w.state->ended.load(std::memory_order_acquire)) return false;
      w.thread.join();  // past its copy: it only returns
      return true;
    });
    workers_.push_back(Worker{std::thread(RunCopyJob, state, std::move(source), std::move(target)), state});
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<JobState> state;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

CopyWorkers& TheCopyWorkers() {
  static CopyWorkers workers;
  return workers;
}

}  // namespace

FileCopyJob::FileCopyJob(std::string source, std::string target) : state_(std::make_shared<State>()) {
  TheCopyWorkers().start(state_, std::move(source), std::move(target));
}

// Does not wait: the worker's own shared_ptr keeps State alive until it returns.
FileCopyJob::~FileCopyJob() { state_->cutShort.store(true); }

bool FileCopyJob::ended() const { return state_->ended.load(std::memory_order_acquire); }

const FileResult& FileCopyJob::result() const {
  static const FileResult kUnderWay;
  return ended() ? state_->result : kUnderWay;
}

void FileCopyJob::wait() const {
  std::unique_lock lock(state_->mutex);
  // ended is set under this mutex in EndCopyJob, so the notice cannot slip in between the check
  // and the wait.
  state_->endedNotice.wait(lock, [this] { return state_->ended.load(std::memory_order_acquire); });
}

}  // namespace platform
