#pragma once
// What liblienzo.so exports. The module is built with hidden visibility:
// only the embedding API of include/lienzo/ (the types and functions marked
// LIENZO_API) and the four module entry points are visible to its users;
// everything else stays inside.
#if defined(__GNUC__) || defined(__clang__)
#define LIENZO_API __attribute__((visibility("default")))
#else
#define LIENZO_API
#endif
