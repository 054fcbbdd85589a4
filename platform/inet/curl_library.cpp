// libcurl, loaded the first time a transfer needs it rather than when the
// program starts. Linked the ordinary way, libcurl and the thirty libraries
// it brings (TLS, Kerberos, LDAP, SSH, IDN...) were mapped, relocated and
// initialised by every run, about 8 ms of the 16 ms a headless show of a local
// file takes before it reads anything; a program that never fetches now pays
// nothing for them.
//
// These are the entry points the transfer component calls, each forwarding to
// the library's own (found once, on first use). When the library cannot be
// loaded each reports the failure its callers already handle: a null handle,
// CURLE_FAILED_INIT, CURLM_INTERNAL_ERROR. A new curl call needs its line here.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

void* Library() {
  static void* const library = ::dlopen(LIENZO_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <typename Function>
Function* Find(const char* name) {
  void* const library = Library();
  return library != nullptr ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

// The library's own `name`, or null when it is not there.
#define LIENZO_CURL(name) static auto* const real = Find<decltype(::name)>(#name)

// The variadic setters and getters take one argument whose type the option's
// number tells (curl's own CURLOPTTYPE_* ranges): a long, a curl_off_t or a
// pointer (data, function or blob).
enum class ArgumentKind { kLong, kOffset, kPointer };

ArgumentKind KindOfOption(int option) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return ArgumentKind::kLong;
  if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) return ArgumentKind::kOffset;
  return ArgumentKind::kPointer;
}

// The last named parameter of curl's variadic calls is an enum, as in
// libcurl's own definitions; its values are ints on every ABI this builds for.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

constexpr const char* kNotLoaded =
    "The transfer library (" LIENZO_CURL_LIBRARY ") could not be loaded";

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  LIENZO_CURL(curl_global_init);
  return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  LIENZO_CURL(curl_easy_init);
  return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
  LIENZO_CURL(curl_easy_cleanup);
  if (real != nullptr) real(curl);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  LIENZO_CURL(curl_easy_setopt);
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc = CURLE_OK;
  switch (KindOfOption(option)) {
    case ArgumentKind::kLong:
      rc = real(curl, option, va_arg(args, long));
      break;
    case ArgumentKind::kOffset:
      rc = real(curl, option, va_arg(args, curl_off_t));
      break;
    case ArgumentKind::kPointer:
      rc = real(curl, option, va_arg(args, void*));
      break;
  }
  va_end(args);
  return rc;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  LIENZO_CURL(curl_easy_getinfo);
  if (real == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* const out = va_arg(args, void*);  // always where to put the answer
  va_end(args);
  return real(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
  LIENZO_CURL(curl_easy_strerror);
  return real != nullptr ? real(code) : kNotLoaded;
}

void curl_free(void* p) {
  LIENZO_CURL(curl_free);
  if (real != nullptr) real(p);
}

CURLM* curl_multi_init() {
  LIENZO_CURL(curl_multi_init);
  return real != nullptr ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  LIENZO_CURL(curl_multi_cleanup);
  return real != nullptr ? real(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  LIENZO_CURL(curl_multi_setopt);
  if (real == nullptr) return CURLM_INTERNAL_ERROR;
  va_list args;
  va_start(args, option);
  CURLMcode rc = CURLM_OK;
  switch (KindOfOption(option)) {
    case ArgumentKind::kLong:
      rc = real(multi, option, va_arg(args, long));
      break;
    case ArgumentKind::kOffset:
      rc = real(multi, option, va_arg(args, curl_off_t));
      break;
    case ArgumentKind::kPointer:
      rc = real(multi, option, va_arg(args, void*));
      break;
  }
  va_end(args);
  return rc;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
  LIENZO_CURL(curl_multi_add_handle);
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  LIENZO_CURL(curl_multi_remove_handle);
  return real != nullptr ? real(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t fd, int mask, int* running) {
  LIENZO_CURL(curl_multi_socket_action);
  return real != nullptr ? real(multi, fd, mask, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  LIENZO_CURL(curl_multi_info_read);
  if (real != nullptr) return real(multi, queued);
  *queued = 0;
  return nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
  LIENZO_CURL(curl_multi_strerror);
  return real != nullptr ? real(code) : kNotLoaded;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  LIENZO_CURL(curl_slist_append);
  return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  LIENZO_CURL(curl_slist_free_all);
  if (real != nullptr) real(list);
}

CURLU* curl_url() {
  LIENZO_CURL(curl_url);
  return real != nullptr ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  LIENZO_CURL(curl_url_cleanup);
  if (real != nullptr) real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  LIENZO_CURL(curl_url_get);
  return real != nullptr ? real(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  LIENZO_CURL(curl_url_set);
  return real != nullptr ? real(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

const char* curl_url_strerror(CURLUcode code) {
  LIENZO_CURL(curl_url_strerror);
  return real != nullptr ? real(code) : kNotLoaded;
}

}  // extern "C"
