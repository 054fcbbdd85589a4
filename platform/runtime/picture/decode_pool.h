#pragma once
// The picture loader's worker threads, for the few decoders that can split a
// large picture's work (a JPEG's entropy data and its rows in bands).
//
// The control is single-threaded: every call into it, every notification and
// every drawing call happens on the host's UI thread. These workers are the
// loader's own: a load hands them pieces of one decode and joins them before
// it returns, so nothing of theirs outlives the call and nothing they touch is
// seen by any other code meanwhile. They are started the first time a picture
// is large enough to gain, sized to the machine's cores, and capped by the
// host (CreateOptions::decodeThreads, the CLI's --threads). Where threads are
// not available (the web build without them), every decode runs on the
// caller's thread.
#include <cstdint>
#include <functional>

namespace lienzo::rt::picture {

// The most threads a decode may use, the caller's included: the machine's
// cores, or fewer when the host set a cap (0 takes the cores); at least 1.
int32_t DecodeThreads();
// The host's cap for the process (0: none). The pool is one for the
// process, so the last cap set holds for every control in it.
void SetDecodeThreadCap(int32_t threads);

// Runs body(0) .. body(count - 1) at the same time, body(0) on the calling
// thread and the others on the pool's threads, and returns when every one
// has returned. `count` is at most DecodeThreads(). The bodies must not
// throw; they share work through their own atomics and locks. One run at a
// time: a second caller waits for the first to finish.
void RunTogether(int32_t count, const std::function<void(int32_t)>& body);

}  // namespace lienzo::rt::picture
