#pragma once
// Owners of libcurl's handles. Each is move-only: a copy would free twice.
#include <curl/curl.h>

#include <memory>

namespace lienzo::inet {

struct CurlMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct CurlEasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// A header list that grows by Append; libcurl's list is singly linked and
// returns a new head on every append, which this keeps straight.
class CurlSlist {
 public:
  CurlSlist() = default;
  // False when libcurl could not allocate the entry (the list is unchanged).
  bool Append(const char* line) {
    curl_slist* head = curl_slist_append(list_.get(), line);
    if (!head) return false;
    list_.release();
    list_.reset(head);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  std::unique_ptr<curl_slist, CurlSlistDeleter> list_;
};

}  // namespace lienzo::inet
