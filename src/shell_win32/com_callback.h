#pragma once
// The web view reports events and answers to its callback interfaces, one COM
// interface per event; this makes any of them from a function. The interface
// identifier is given, since this compiler's headers attach none to the types.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velmoran::shell_win32 {
namespace detail {

template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;

  class Object final : public Interface {
   public:
    Object(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = --references_;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    const IID iid_;
    Function function_;
    std::atomic<ULONG> references_{1};
  };
};

}  // namespace detail

// A new callback object holding one reference, which the caller releases once it
// has handed the object to the web view (which keeps its own).
template <typename Interface>
Interface* make_callback(const IID& iid, typename detail::InvokeOf<decltype(&Interface::Invoke)>::Function function) {
  return new typename detail::InvokeOf<decltype(&Interface::Invoke)>::Object(iid, std::move(function));
}

// Owns one reference to a COM object.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* taken) : object_(taken) {}
  ~ComRef() { reset(); }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(object_, other.object_);
    return *this;
  }
  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For a call that hands out a reference: the old one is let go first.
  Interface** put() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  Interface* object_ = nullptr;
};

// The same object under another of its interfaces, or an empty reference.
template <typename Wanted, typename Interface>
ComRef<Wanted> query(Interface* object, const IID& iid) {
  ComRef<Wanted> wanted;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(wanted.put()));
  return wanted;
}

}  // namespace velmoran::shell_win32
