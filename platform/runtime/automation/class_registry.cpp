/*
 * Keeps the registered classes in a vector and creates objects from them. Register keeps
 * identifiers and names unique, so a lookup can stop at its first match. Both CreateObject
 * overloads copy the entry out with Find and pass it to CreateFromClass, which turns a factory's
 * failures into run-time errors.
 */
#include "platform/runtime/automation/class_registry.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/core/error.h"
#include "platform/runtime/automation/ole_control.h"
#include "platform/runtime/automation/type_library.h"

namespace lienzo::rt {

namespace {

[[noreturn]] void CantCreate() {
  Raise(err::kCantCreateObject);
}

}  // namespace

ClassRegistry& ClassRegistry::Instance() {
  // Built on the first call, so code that runs during static initialization can already register
  // classes.
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::Register(ClassInfo info) {
  if (info.progId.empty() || info.clsid.isNull() || !info.factory)
    Raise(err::kInvalidCall, "A class needs a name, an identifier and a factory");
  for (const auto& c : classes_) {
    // Only a different class blocks a name; the same identifier may come back with its old name or
    // a new one and then replaces its entry. The checks precede the first change, so a refused
    // call leaves the registry as it was.
    if (c.clsid != info.clsid && NamesEqual(c.progId, info.progId))
      Raise(err::kInvalidCall, "The name " + info.progId + " belongs to another class");
  }
  const auto it = std::find_if(classes_.begin(), classes_.end(),
                               [&](const ClassInfo& c) { return c.clsid == info.clsid; });
  if (it != classes_.end())
    *it = std::move(info);
  else
    classes_.push_back(std::move(info));
}

bool ClassRegistry::Unregister(const Guid& clsid) {
  const auto it = std::find_if(classes_.begin(), classes_.end(),
                               [&](const ClassInfo& c) { return c.clsid == clsid; });
  if (it == classes_.end()) return false;
  classes_.erase(it);
  return true;
}

std::optional<ClassInfo> ClassRegistry::Find(std::string_view progId) const {
  for (const auto& c : classes_) {
    if (NamesEqual(c.progId, progId)) return c;
  }
  return std::nullopt;
}

std::optional<ClassInfo> ClassRegistry::Find(const Guid& clsid) const {
  for (const auto& c : classes_) {
    if (c.clsid == clsid) return c;
  }
  return std::nullopt;
}

std::unique_ptr<OleControl> CreateFromClass(const ClassInfo& info) {
  if (!info.factory) CantCreate();
  std::unique_ptr<OleControl> object;
  try {
    object = info.factory();
  } catch (const Error&) {
    // Must come before the catch-all, which would replace the factory's own error number with 429.
    throw;
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  } catch (...) {
    CantCreate();
  }
  // A factory can also fail without throwing, by returning null; callers therefore never receive
  // an empty pointer.
  if (!object) CantCreate();
  return object;
}

std::unique_ptr<OleControl> ClassRegistry::CreateObject(std::string_view progId) const {
  // A copy, so a factory that changes the registration cannot pull the
  // class out from under its own call.
  const auto info = Find(progId);
  if (!info) CantCreate();
  return CreateFromClass(*info);
}

std::unique_ptr<OleControl> ClassRegistry::CreateObject(const Guid& clsid) const {
  const auto info = Find(clsid);
  if (!info) CantCreate();
  return CreateFromClass(*info);
}

std::unique_ptr<OleControl> CreateObject(std::string_view progId) {
  return ClassRegistry::Instance().CreateObject(progId);
}

}  // namespace lienzo::rt
