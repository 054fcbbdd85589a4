/*
 * Carries the host code's calls into the page's JavaScript. The EM_JS stubs at the top hold the
 * script, and the functions in the namespace below turn strings and bools into the pointers and
 * ints those stubs take. Opening a box or a menu returns a token at once, which PageHost then
 * polls with Answer between calls of Wait. Wait alone is asynchronous; the other calls return as
 * soon as their script has run.
 */
#include "hosts/web/page_bridge.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, host_schedule, (), { Module.lienzoHost.schedule(); });
EM_ASYNC_JS(void, host_wait, (int ms), { await Module.lienzoHost.wait(ms); });
EM_JS(int, host_open_box, (const char* text, const char* title, int style), {
  return Module.lienzoHost.openBox(UTF8ToString(text), UTF8ToString(title), style);
});
// The items must be well-formed JSON, since JSON.parse throws on anything else; PageHost escapes
// the captions for this.
EM_JS(int, host_open_menu, (const char* caption, const char* items), {
  return Module.lienzoHost.openMenu(UTF8ToString(caption), JSON.parse(UTF8ToString(items)));
});
EM_JS(int, host_answer, (int token), { return Module.lienzoHost.answer(token); });
// The page gets a view of the module's memory, not a copy, so the pixels hold only until the
// caller reuses its buffer. The buffer must have four bytes per pixel: 2 x 3 pixels take 24.
EM_JS(void, host_paint, (const uint8_t* rgba, int width, int height), {
  Module.lienzoHost.paint(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
EM_JS(int, host_request_extent, (int width, int height), {
  return Module.lienzoHost.requestExtent(width, height) ? 1 : 0;
});
EM_JS(void, host_failure, (int number, const char* description, const char* source), {
  Module.lienzoHost.failure(number, UTF8ToString(description), UTF8ToString(source));
});
EM_JS(void, host_call_done, (int id, int number, const char* description, const char* value,
                             int hasValue), {
  Module.lienzoHost.callDone(id, number, UTF8ToString(description),
                             hasValue ? UTF8ToString(value) : undefined);
});
EM_JS(void, host_shown, (const char* path), { Module.lienzoHost.shown(UTF8ToString(path)); });
EM_JS(void, host_transformed, (const char* name, int width, int height), {
  Module.lienzoHost.transformed(UTF8ToString(name), width, height);
});
// Goes to an optional hook on Module itself, so without one the report is dropped.
EM_JS(void, host_progress, (int upload, double bytes, double total), {
  if (Module.lienzoProgress) Module.lienzoProgress(upload ? "upload" : "download", bytes, total);
});
EM_JS(void, host_uploaded, (int status, const char* contentType, double bytes), {
  Module.lienzoHost.uploaded(status, UTF8ToString(contentType), bytes);
});
// clang-format on

namespace lienzo::web::page {

void Schedule() {
  host_schedule();
}

void Wait(int ms) {
  host_wait(ms);
}

int OpenBox(const std::string& text, const std::string& title, int32_t style) {
  return host_open_box(text.c_str(), title.c_str(), style);
}

int OpenMenu(const std::string& caption, const std::string& itemsJson) {
  return host_open_menu(caption.c_str(), itemsJson.c_str());
}

int Answer(int token) {
  return host_answer(token);
}

void Paint(const uint8_t* rgba, int width, int height) {
  host_paint(rgba, width, height);
}

bool RequestExtent(int width, int height) {
  return host_request_extent(width, height) != 0;
}

void Failure(int32_t number, const std::string& description, const std::string& source) {
  host_failure(number, description.c_str(), source.c_str());
}

// A null `value` and an empty one both cross as "", so the flag tells them apart: null reaches the
// page as undefined, an empty string as "".
void CallDone(int id, int32_t number, const std::string& description, const std::string* value) {
  host_call_done(id, number, description.c_str(), value ? value->c_str() : "", value ? 1 : 0);
}

void Shown(const std::string& path) {
  host_shown(path.c_str());
}

void Transformed(const std::string& name, int width, int height) {
  host_transformed(name.c_str(), width, height);
}

void Progress(bool upload, double bytes, double total) {
  host_progress(upload ? 1 : 0, bytes, total);
}

void Uploaded(int32_t status, const std::string& contentType, double bytes) {
  host_uploaded(status, contentType.c_str(), bytes);
}

}  // namespace lienzo::web::page
