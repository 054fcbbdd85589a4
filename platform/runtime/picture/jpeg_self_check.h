#pragma once
// The answer of a self-check that holds one of our JPEG readers against the
// codec on an embedded file: found the first time it is asked, under a lock,
// and kept. Tests can make the check fail, as it would after a codec update,
// and have it asked again. Each check keeps its own answer.
#include <mutex>

namespace lienzo::rt::picture {

class SelfCheckAnswer {
 public:
  // Whether ours agrees with the codec. The first time, `check(broken)`
  // decides (`broken`: tests asked for one of our results to be changed
  // before the comparison) and, when it does not agree, `differs()` says so.
  template <typename Check, typename Differs>
  bool Agrees(Check check, Differs differs) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (answer_ == Answer::kUnknown) {
      answer_ = check(broken_) ? Answer::kAgrees : Answer::kDiffers;
      if (answer_ == Answer::kDiffers) differs();
    }
    return answer_ == Answer::kAgrees;
  }

  // Sets whether the check is made to fail (tests only) and forgets the
  // answer; returns the setting before.
  bool Break(bool fail) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool previous = broken_;
    broken_ = fail;
    answer_ = Answer::kUnknown;
    return previous;
  }

 private:
  enum class Answer { kUnknown, kAgrees, kDiffers };
  std::mutex mutex_;
  bool broken_ = false;
  Answer answer_ = Answer::kUnknown;
};

}  // namespace lienzo::rt::picture
