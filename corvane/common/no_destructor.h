// NoDestructor<T>: a process-wide object built on first use and never
// destroyed, so that no global constructor or destructor runs and exit
// order never matters.
//
//   const Registry& Get() {
//     static NoDestructor<Registry> registry;
//     return *registry;
//   }
//
// Thread contract: that of T. As a function-local static it is built once
// even when threads race to the first use (the language guarantees it);
// NoDestructor itself adds no lock.
#ifndef CORVANE_COMMON_NO_DESTRUCTOR_H_
#define CORVANE_COMMON_NO_DESTRUCTOR_H_

#include <new>
#include <utility>

namespace corvane {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T& operator*() { return *get(); }
  T* operator->() { return get(); }
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T& operator*() const { return *get(); }
  const T* operator->() const { return get(); }
  const T* get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace corvane

#endif  // CORVANE_COMMON_NO_DESTRUCTOR_H_
