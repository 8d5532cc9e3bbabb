#pragma once
// Owning pointer for COM interfaces: released once when it goes.
#include <unknwn.h>

#include "platform/Handle.h"

namespace platform::win32 {

template <typename T>
struct ReleaseCom {
    void operator()(T* p) const { p->Release(); }
};
template <typename T>
using ComPtr = Unique<T*, ReleaseCom<T>>;

// The interface `T` of `object`, or empty.
template <typename T, typename From>
ComPtr<T> QueryCom(From* object) {
    void* raw = nullptr;
    if (!object || FAILED(object->QueryInterface(__uuidof(T), &raw))) return ComPtr<T>();
    return ComPtr<T>(static_cast<T*>(raw));
}

}  // namespace platform::win32
