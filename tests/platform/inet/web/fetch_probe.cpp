// A page-side probe of InetCtrl on the browser's fetch, for the browser tests:
// starts one request and records what the control would see of it, the
// StateChanged values in order and the body as GetChunk hands it out.
//
//   probe_limits(maxBody, lowSpeedLimit, lowSpeedSeconds)
//                                   the next probe's bounds (0: the defaults)
//   probe_start(url, method, body)  0, or the error number Execute raised
//   probe_pump()                    delivers the run time's queue; 1 once done
//   probe_result()                  {"states":[...],"chunks":[...],"code":N,...}
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lienzo/message_loop.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"

namespace {

struct Probe {
  lienzo::inet::InetCtrl inet;
  std::vector<int> states;
  std::vector<size_t> chunks;
  int secondExecute = 0;
  bool done = false;
  std::string result;
};

struct Limits {
  int64_t maxBody = 0;
  int32_t lowSpeedLimit = 0;
  int32_t lowSpeedSeconds = 0;
} limits;

std::unique_ptr<Probe>& TheProbe() {
  static std::unique_ptr<Probe> probe;
  return probe;
}

std::string List(const auto& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out + "]";
}

// A JSON string literal.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void probe_limits(double maxBody, int lowSpeedLimit, int lowSpeedSeconds) {
  limits.maxBody = static_cast<int64_t>(maxBody);
  limits.lowSpeedLimit = lowSpeedLimit;
  limits.lowSpeedSeconds = lowSpeedSeconds;
}

EMSCRIPTEN_KEEPALIVE int probe_start(const char* url, const char* method, const char* body) {
  auto probe = std::make_unique<Probe>();
  Probe* p = probe.get();
  if (limits.maxBody > 0) p->inet.SetMaxBodySize(limits.maxBody);
  if (limits.lowSpeedLimit > 0) {
    p->inet.SetLowSpeedLimit(limits.lowSpeedLimit);
    p->inet.SetLowSpeedTime(std::chrono::seconds(limits.lowSpeedSeconds));
  }
  p->inet.OnStateChanged([p](int16_t state) {
    p->states.push_back(state);
    if (state != 11 && state != 12) return;
    if (state == 12) {
      for (;;) {
        const lienzo::rt::Variant chunk = p->inet.GetChunk(1024, lienzo::inet::ChunkKind::Bytes);
        if (chunk.isEmpty() || chunk.bytes().empty()) break;
        p->chunks.push_back(chunk.bytes().size());
      }
    }
    p->result = "{\"states\":" + List(p->states) + ",\"chunks\":" + List(p->chunks) +
                ",\"code\":" + std::to_string(p->inet.ResponseCode()) +
                ",\"info\":" + Quoted(p->inet.ResponseInfo()) +
                ",\"second\":" + std::to_string(p->secondExecute) + "}";
    p->done = true;
  });
  TheProbe() = std::move(probe);
  try {
    p->inet.Execute(std::string(url), method, body);
  } catch (const lienzo::rt::Error& e) {
    return e.number();
  }
  // A second request while this one runs is refused and changes nothing.
  try {
    p->inet.Execute(std::string(url), "GET");
  } catch (const lienzo::rt::Error& e) {
    p->secondExecute = e.number();
  }
  return 0;
}

EMSCRIPTEN_KEEPALIVE int probe_pump() {
  lienzo::rt::MessageLoop::Current().DeliverQueued();
  return TheProbe() && TheProbe()->done ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* probe_result() {
  return TheProbe() ? TheProbe()->result.c_str() : "";
}

}  // extern "C"
