#pragma once
// The classes this process can create, by programmatic name or class
// identifier. Registration lives in memory only: nothing is written to a file
// or read from the environment.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/guid.h"

namespace lienzo::rt {

class OleControl;

// OLE misc status bits a control registers (how a container must treat it).
inline constexpr uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1;       // redraw, not rescale, on resize
inline constexpr uint32_t OLEMISC_CANTLINKINSIDE = 0x10;         // no links to parts of it
inline constexpr uint32_t OLEMISC_INSIDEOUT = 0x80;              // active in place without a click
inline constexpr uint32_t OLEMISC_ACTIVATEWHENVISIBLE = 0x100;   // active whenever shown
inline constexpr uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;  // site before properties

using ControlFactory = std::function<std::unique_ptr<OleControl>()>;

struct ClassInfo {
  std::string progId;  // "Library.Class"; matched without regard to letter case
  Guid clsid;
  uint32_t miscStatus = 0;
  ControlFactory factory;
};

// Counts the objects of this module that are alive, so the module knows when
// it may be unloaded. A created object holds one as a member; copying the
// object counts the copy too.
class ObjectCounter {
 public:
  ObjectCounter() noexcept { live_.fetch_add(1, std::memory_order_relaxed); }
  ObjectCounter(const ObjectCounter&) noexcept : ObjectCounter() {}
  ObjectCounter& operator=(const ObjectCounter&) noexcept { return *this; }
  ~ObjectCounter() { live_.fetch_sub(1, std::memory_order_relaxed); }

  static int64_t Live() noexcept { return live_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<int64_t> live_{0};
};

class ClassRegistry {
 public:
  // The process's registry, used by the module entry points and CreateObject.
  static ClassRegistry& Instance();

  // Adds the class, or replaces the registration of the same class
  // identifier. Error 5 when the name is empty, the identifier null, the
  // factory missing, or the name already taken by another class.
  void Register(ClassInfo info);
  // False when the class was not registered.
  bool Unregister(const Guid& clsid);

  std::optional<ClassInfo> Find(std::string_view progId) const;
  std::optional<ClassInfo> Find(const Guid& clsid) const;
  size_t size() const { return classes_.size(); }

  // A new object of the class. Error 429 for a class not registered or a
  // factory that gives nothing; a run-time error of the factory passes on.
  std::unique_ptr<OleControl> CreateObject(std::string_view progId) const;
  std::unique_ptr<OleControl> CreateObject(const Guid& clsid) const;

 private:
  std::vector<ClassInfo> classes_;
};

// Runs a class's factory with the failures CreateObject reports.
std::unique_ptr<OleControl> CreateFromClass(const ClassInfo& info);

// ClassRegistry::Instance().CreateObject(progId).
std::unique_ptr<OleControl> CreateObject(std::string_view progId);

}  // namespace lienzo::rt
