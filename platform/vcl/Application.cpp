/*
 * Lets a component publish handlers by name and wires them to the events of other components by
 * name. Until AfterConstruction runs, BindEvent only records its request in a Resource created on
 * first use. AfterConstruction then passes each recorded binding to Resolve, which finds the event
 * and the method and joins them. From then on BindEvent goes straight to Resolve.
 */
#include "platform/vcl/Application.h"

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vcl {

struct TCreatable::Resource {
    struct Method {
        rtl::String name;
        std::any handler;
    };
    struct Binding {
        TComponent* component;
        rtl::String event;
        rtl::String method;
    };
    std::vector<Method> methods;
    std::vector<Binding> bindings;
    bool resolved = false;
};

TCreatable::TCreatable(TComponent* owner) : TComponent(owner) {}

// Defined here because unique_ptr can only delete a Resource whose full type is known.
TCreatable::~TCreatable() = default;

TCreatable::Resource& TCreatable::resource() {
    if (!resource_) {
        resource_ = std::make_unique<Resource>();
    }
    return *resource_;
}

// The existing slot is reused, so names stay unique under SameText: publishing "formcreate" after
// "FormCreate" swaps the handler and keeps the first spelling.
void TCreatable::PublishAny(rtl::StringView name, std::any handler) {
    auto& methods = resource().methods;
    for (auto& m : methods) {
        if (rtl::SameText(m.name, name)) {
            m.handler = std::move(handler);
            return;
        }
    }
    methods.push_back({rtl::String(name), std::move(handler)});
}

// The result points into the methods vector, so publishing another method may invalidate it.
const std::any* TCreatable::FindMethod(rtl::StringView name) const {
    if (!resource_) {
        return nullptr;
    }
    for (const auto& m : resource_->methods) {
        if (rtl::SameText(m.name, name)) {
            return &m.handler;
        }
    }
    return nullptr;
}

void TCreatable::BindEvent(TComponent* component, rtl::StringView eventName,
                           rtl::StringView methodName) {
    if (component == nullptr) {
        throw rtl::Exception(u"No se puede enlazar " + rtl::String(eventName) +
                             u" de un componente inexistente");
    }
    Resource& r = resource();
    if (r.resolved) {
        Resolve(component, eventName, methodName);
        return;
    }
    // One pending binding is kept per component and event, so a replaced method name is never
    // looked up and need not exist.
    for (auto& b : r.bindings) {
        if (b.component == component && rtl::SameText(b.event, eventName)) {
            b.method = rtl::String(methodName);
            return;
        }
    }
    r.bindings.push_back({component, rtl::String(eventName), rtl::String(methodName)});
}

bool TCreatable::BindingsResolved() const {
    return resource_ && resource_->resolved;
}

void TCreatable::Resolve(TComponent* component, rtl::StringView eventName,
                         rtl::StringView methodName) const {
    const rtl::String where =
        (component->Name().empty() ? rtl::String(u"(unnamed)") : component->Name()) + u"." +
        rtl::String(eventName);
    TEventRef event = component->FindEvent(eventName);
    if (!event) {
        throw rtl::Exception(u"El evento " + where + u" no existe");
    }
    const std::any* method = FindMethod(methodName);
    if (method == nullptr) {
        throw rtl::Exception(u"El método '" + rtl::String(methodName) + u"' para " + where +
                             u" no está publicado");
    }
    if (!event.Assign(*method)) {
        throw rtl::Exception(u"El método '" + rtl::String(methodName) + u"' no corresponde a " +
                             where);
    }
}

void TCreatable::AfterConstruction() {
    Resource& r = resource();
    if (r.resolved) {
        return;
    }
    // Set before the loop so that a BindEvent made while bindings resolve takes the direct route
    // and does not grow the vector being iterated.
    r.resolved = true;
    for (const auto& b : r.bindings) {
        Resolve(b.component, b.event, b.method);
    }
    r.bindings.clear();
}

// Built on the first call and destroyed at process exit, which also frees the components it still
// owns.
TApplication& Application() {
    static TApplication application;
    return application;
}

}  // namespace vcl
