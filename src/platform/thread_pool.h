#pragma once
// Task queues and the runtime's worker threads: asynchronous commands, the
// SQL facility's statements and the headless host's main loop all take their
// work from a TaskQueue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quarrow {

using Task = std::function<void()>;

// Tasks in the order they were posted, for one or more threads to take.
class TaskQueue {
 public:
  void post(Task task);
  // The next task, waiting for one; none once the queue is closed and empty.
  std::optional<Task> take();
  // Lets the takers finish what was posted, then hands them none.
  void close();
  // Runs the tasks on the calling thread until the queue is closed and empty.
  void run();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool closed_ = false;
};

// Runs a task; an exception that escapes it is written to standard error, so
// that the thread running it goes on with the next one.
void run_task(const Task& task);

// How long the exit waits for a task: `Finish` tasks (local work such as
// saves) always end first; `Bounded` tasks may wait on something outside the
// program (a keyring prompt, a remote server) and get only what is left of
// the exit's shared time limit.
enum class ExitWait { Finish, Bounded };

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();  // finishes queued work, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(Task task, ExitWait exit_wait = ExitWait::Finish);
  // Waits until every queued and running task has ended.
  void wait_idle();
  // Waits until every `Finish` task has ended.
  void wait_finish_tasks();
  // Waits until every `Finish` task has ended or `deadline` comes; true when none is left.
  bool wait_finish_tasks_until(std::chrono::steady_clock::time_point deadline);
  // Waits until every task has ended or `deadline` comes; true when none is left.
  bool wait_idle_until(std::chrono::steady_clock::time_point deadline);

 private:
  void worker();
  TaskQueue queue_;
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned unfinished_ = 0;  // every kind
  unsigned bounded_ = 0;     // of those, the `Bounded` ones
  std::vector<std::thread> threads_;
};

// The process-wide pool used for asynchronous commands.
ThreadPool& runtime_pool();

// Threads of their own for work that mostly waits (a turn, a network
// transfer), so that it holds no worker of the runtime pool. They are
// counted, so that the exit can wait for them a bounded time; the count
// outlives this object while one of them still runs.
class CountedThreads {
 public:
  CountedThreads();
  // Starts `task` on a new thread (run_task); throws std::system_error when no
  // thread can be made, counting nothing then.
  void start(Task task);
  // True when every thread started here has ended by `deadline`.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  struct Count {
    std::mutex mutex;
    std::condition_variable idle;
    unsigned running = 0;
  };
  std::shared_ptr<Count> count_;
};

}  // namespace quarrow
