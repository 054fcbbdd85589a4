#include "platform/runtime/picture/decode_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace lienzo::rt::picture {

namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

std::atomic<int32_t> cap = 0;

// The threads, started as runs first need them and kept for the process
// (joined at exit). Each waits for a run whose body index it serves.
class Pool {
 public:
  ~Pool() {
    if (!Ours()) {
      // Their handles belong to the parent's threads: nothing to join here.
      for (std::thread& t : threads_) t.detach();
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // A process forked from the one that started the threads has none of
  // them: there every body runs on the calling thread.
  bool Ours() const { return getpid() == owner_; }

  void Run(int32_t count, const std::function<void(int32_t)>& body) {
    const std::lock_guard<std::mutex> one(runMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    // Started lazily: a thread that cannot be made leaves its share to the
    // others (the bodies share work among themselves).
    while (static_cast<int32_t>(threads_.size()) < count - 1) {
      try {
        const auto index = static_cast<int32_t>(threads_.size()) + 1;
        threads_.emplace_back([this, index] { Serve(index); });
      } catch (...) {
        break;
      }
    }
    count = std::min(count, static_cast<int32_t>(threads_.size()) + 1);
    body_ = &body;
    count_ = count;
    running_ = count - 1;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    body(0);
    lock.lock();
    done_.wait(lock, [this] { return running_ == 0; });
    body_ = nullptr;
  }

 private:
  void Serve(int32_t index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (index >= count_) continue;
      const std::function<void(int32_t)>* body = body_;
      lock.unlock();
      (*body)(index);
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int32_t)>* body_ = nullptr;
  int32_t count_ = 0;
  int32_t running_ = 0;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  const pid_t owner_ = getpid();
};

}  // namespace

int32_t DecodeThreads() {
  if (!kThreads) return 1;
  static const int32_t cores =
      std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
  const int32_t c = cap.load();
  return c > 0 ? std::min(c, cores) : cores;
}

void SetDecodeThreadCap(int32_t threads) {
  cap.store(std::max(0, threads));
}

void RunTogether(int32_t count, const std::function<void(int32_t)>& body) {
  if (!kThreads || count <= 1) {
    for (int32_t i = 0; i < std::max(count, 1); ++i) body(i);
    return;
  }
  static Pool pool;
  if (!pool.Ours()) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return;
  }
  pool.Run(count, body);
}

}  // namespace lienzo::rt::picture
