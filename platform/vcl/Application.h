// The application object: owner of the forms and data modules, carrier of
// the integer tag (the selected company), and its form-creation service.
// Also the root of a resource (TCreatable): published methods and the event
// bindings that name them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"

namespace vcl {

// A component that can be the root of a resource (a form, a data module):
// it publishes methods by name, keeps the resource's event bindings, and
// runs a creation step once it is fully constructed.
//
// Constructors publish methods and declare bindings; AfterConstruction
// resolves every binding against the methods published by then, so an
// entry a derived class published under a base method's name takes the
// base's events. A derived handler calls the base one explicitly.
class RRHH_API TCreatable : public TComponent {
  public:
    explicit TCreatable(TComponent* owner);
    ~TCreatable() override;

    // Resolves the bindings. Classes with a creation event fire it after
    // calling this.
    virtual void AfterConstruction();

    // Publishes `handler` as the method `name`, replacing a method of the
    // same name (case-insensitive).
    template <class Sig>
    void PublishMethod(rtl::StringView name, std::function<Sig> handler) {
        PublishAny(name, std::any(std::move(handler)));
    }
    // Publishes a member function of `object`, e.g.
    // PublishMethod(u"FormCreate", this, &TMyForm::FormCreate).
    template <class Obj, class... Args>
    void PublishMethod(rtl::StringView name, Obj* object, void (Obj::*method)(Args...)) {
        PublishMethod(name, std::function<void(Args...)>([object, method](Args... args) {
                          (object->*method)(std::forward<Args>(args)...);
                      }));
    }

    // The published method `name` as handler type F, empty when absent or
    // of another type.
    template <class F>
    F MethodAddress(rtl::StringView name) const {
        const std::any* m = FindMethod(name);
        if (m == nullptr || m->type() != typeid(F)) {
            return F();
        }
        return std::any_cast<F>(*m);
    }
    // The published method `name`, nullptr when absent.
    const std::any* FindMethod(rtl::StringView name) const;

    // Binds `component`'s event `eventName` to the published method
    // `methodName`. A later binding of the same event replaces an earlier
    // one. Bindings made after construction resolve at once. Resolution
    // fails with an error naming the event and the method when the event
    // or the method does not exist or their types differ.
    void BindEvent(TComponent* component, rtl::StringView eventName, rtl::StringView methodName);
    bool BindingsResolved() const;

  private:
    struct Resource;
    void PublishAny(rtl::StringView name, std::any handler);
    void Resolve(TComponent* component, rtl::StringView eventName,
                 rtl::StringView methodName) const;
    Resource& resource();

    std::unique_ptr<Resource> resource_;  // only roots need one
};

class RRHH_API TApplication : public TComponent {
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
RRHH_API TApplication& Application();

}  // namespace vcl
