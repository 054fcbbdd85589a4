#pragma once
// The page's side of the module, as the host code calls it: each function is
// one call of the element's host interface (Module.lienzoHost in
// lienzo-control.js). None of them throws into the module: the element
// catches what its own code throws and answers with a safe default.
#include <cstdint>
#include <string>

namespace lienzo::web::page {

// Something was posted to the run time's queue.
void Schedule();
// Back to the browser until the page wakes the module, or for at most `ms`
// milliseconds (-1: until woken). The module is suspended meanwhile.
void Wait(int ms);
// Opens a message box or a popup menu; the answer comes later by token.
int OpenBox(const std::string& text, const std::string& title, int32_t style);
int OpenMenu(const std::string& caption, const std::string& itemsJson);
// The answer for `token`: 0 while it is still open.
int Answer(int token);
void Paint(const uint8_t* rgba, int width, int height);
bool RequestExtent(int width, int height);
void Failure(int32_t number, const std::string& description, const std::string& source);
// A call of the page ends: number 0 with its value (when it has one), or its
// failure.
void CallDone(int id, int32_t number, const std::string& description, const std::string* value);
// A picture is shown from `path` (the page learns its natural size itself).
void Shown(const std::string& path);
// A transform ran: its name as rotate takes it, the control's size after it.
void Transformed(const std::string& name, int width, int height);
// A transfer moved: `upload` for a request body going out, else a download.
void Progress(bool upload, double bytes, double total);
// An upload's reply arrived.
void Uploaded(int32_t status, const std::string& contentType, double bytes);

}  // namespace lienzo::web::page
