/*
 * Hands tasks to threads and counts those not yet ended, so that an exit can wait for them.
 * ThreadPool wraps each posted task in one that lowers its counters afterwards, and its workers
 * take these from a TaskQueue until it is closed and empty. CountedThreads gives each task a
 * detached thread instead and shares its counter with them. Exceptions from tasks end in run_task,
 * so they neither stop a worker nor upset the counts.
 */
#include "platform/thread_pool.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace quarrow {

void TaskQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

std::optional<Task> TaskQueue::take() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
  // The wait ended with nothing queued, so the queue is closed. Tasks still queued at closing are
  // handed out first.
  if (tasks_.empty()) return std::nullopt;
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

void TaskQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Every waiting taker has to see the closing, not just one.
  wake_.notify_all();
}

void TaskQueue::run() {
  while (auto task = take()) run_task(*task);
}

void run_task(const Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::cerr << "a task failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "a task failed\n";
  }
}

ThreadPool::ThreadPool(unsigned threads) {
  // At least one worker, even for 0, or posted tasks would never run.
  for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
  queue_.close();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(Task task, ExitWait exit_wait) {
  const bool bounded = exit_wait == ExitWait::Bounded;
  {
    std::lock_guard lock(mutex_);
    // Counted before it is queued: a quick worker could otherwise finish first and take the
    // unsigned counter below zero.
    ++unfinished_;
    if (bounded) ++bounded_;
  }
  queue_.post([this, bounded, task = std::move(task)]() mutable {
    run_task(task);
    task = nullptr;  // what the task holds is released before it counts as finished
    std::lock_guard lock(mutex_);
    if (bounded) --bounded_;
    --unfinished_;
    idle_.notify_all();
  });
}

void ThreadPool::wait_idle() {
  std::unique_lock lock(mutex_);
  // A running task counts as unfinished, so a pool task that called this would wait for itself.
  idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void ThreadPool::wait_finish_tasks() {
  std::unique_lock lock(mutex_);
  // Equal counts mean that only `Bounded` tasks are left: with 5 unfinished and 2 bounded, three
  // more must end.
  idle_.wait(lock, [this] { return unfinished_ == bounded_; });
}

bool ThreadPool::wait_finish_tasks_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return unfinished_ == bounded_; });
}

bool ThreadPool::wait_idle_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return unfinished_ == 0; });
}

void ThreadPool::worker() {
  while (auto task = queue_.take()) run_task(*task);
}

// Made on first use. 8 hardware threads give 16 workers; an unknown count, reported as 0, gives 4.
ThreadPool& runtime_pool() {
  // Blocking work (zip, copies, child processes) runs here too, so keep more
  // threads than cores.
  static ThreadPool pool(std::max(4u, std::thread::hardware_concurrency() * 2));
  return pool;
}

CountedThreads::CountedThreads() : count_(std::make_shared<Count>()) {}

void CountedThreads::start(Task task) {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  auto finished = [](Count& count) {
    std::lock_guard lock(count.mutex);
    if (--count.running == 0) count.idle.notify_all();
  };
  try {
    // The thread holds its own share of the count and never uses `this`, so the CountedThreads
    // object may go first.
    std::thread([count = count_, task = std::move(task), finished]() mutable {
      run_task(task);
      task = nullptr;  // what the task holds is released before it counts as ended
      finished(*count);
    }).detach();
  } catch (...) {
    // No thread was made, so the count raised above is taken back before the exception goes on.
    finished(*count_);
    throw;
  }
}

bool CountedThreads::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(count_->mutex);
  return count_->idle.wait_until(lock, deadline, [this] { return count_->running == 0; });
}

}  // namespace quarrow
