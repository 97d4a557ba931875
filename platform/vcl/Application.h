// The application object: owner of the forms and data modules, carrier of
// the integer tag (the selected company), and its form-creation service.
#pragma once

#include <cstdint>
#include <new>

#include "vcl/Component.h"

namespace vcl {

// A component that runs a creation step once it is fully constructed: the
// forms' and data modules' create event.
class TCreatable : public TComponent {
public:
    using TComponent::TComponent;
    virtual void AfterConstruction() {}
};

class TApplication : public TComponent {
public:
    TApplication() : TComponent(nullptr) {}

    // Creates an instance of T owned by the application. The reference is
    // stored before the object is constructed, so code run during
    // construction already sees it; it is cleared again when construction
    // or the creation step fails, and the error goes on to the caller.
    template <class T>
    void CreateForm(T*& reference) {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        T* instance = nullptr;
        try {
            instance = new (memory) T(this);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        try {
            instance->AfterConstruction();
        } catch (...) {
            reference = nullptr;
            delete instance;
            throw;
        }
    }
};

// The one application object of the process, shared by host and module.
TApplication& Application();

}  // namespace vcl
