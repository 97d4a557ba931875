/*
 * Gives the host its plain entry points. Both load functions copy their text arguments into one
 * LoginArgs and hand it to Load, which fills the global login and server values, frees what an
 * earlier load left, creates the forms and returns the main form's handle. The sizing calls act
 * through gFrmPrincipal and do nothing while it is null. Unloading frees the objects at once, or
 * after the running input event, with gCarga telling whether they are still the ones meant.
 */
#include "module/exports/VEdAzudu.h"

#include <array>

#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"

namespace {

constexpr char16_t kServerGUID[] = u"{3F1A9C27-8B4D-4E62-9A15-C07D2E9B6F48}";
constexpr char16_t kServerName[] = u"QNmUndie.QNmUndieDmr";
constexpr char16_t kServerGUIDNet[] = u"{7D52E0B9-4C18-4A7F-8E33-1B6F9A0C5D24}";
constexpr char16_t kServerNameNet[] = u"QNmUndieBD.QNmUndie";
constexpr char16_t kPublicKeyToken[] = u"a0b4e2c8d7f3b1e9";

// All eight fields have the same type, so a swapped pair in the braced lists of the two load
// functions would still compile: keep this order and theirs the same.
struct LoginArgs {
    rtl::String protocolo, alias, servidor, usuario, clave, empresa, parametros, versionFecha;
};

uint32_t Load(LoginArgs args) {
    gStParSrv = std::move(args.servidor);
    gStParUsu = std::move(args.usuario);
    gStParPas = std::move(args.clave);
    gStParEmp = std::move(args.empresa);
    gStParHpv = std::move(args.parametros);
    gStAliasCnx = std::move(args.alias);

    if (!rtl::Trim(gStParHpv).empty()) {
        SepararParametros(gStParHpv);
    }

    gStProtocolo = std::move(args.protocolo);

    gStServerGUID = kServerGUID;
    gStServerName = kServerName;
    gStServerGUIDNet = kServerGUIDNet;
    gStServerNameNet = kServerNameNet;
    gStPublicKeyToken = kPublicKeyToken;

    // Version, ';', date. Without a ';' it is all version; a second ';'
    // stays in the date.
    const rtl::String& vf = args.versionFecha;
    // substr(0, npos) takes the whole text, which covers the case without a separator.
    // "5.1;0203;x" gives version "5.1" and date "0203;x".
    const size_t sep = vf.find(u';');
    gStVersionCliente = vf.substr(0, sep);
    gStFechaCliente = sep == rtl::String::npos ? rtl::String() : vf.substr(sep + 1);

    // A load over a previous one that was never unloaded starts afresh.
    LiberarFormas();
    // The globals above are already filled when the constructors run, and gFrmPrincipal is set
    // only after all three objects exist.
    CrearFormas();
    gFrmPrincipal = FrmNmUndie;
    return gFrmPrincipal->Handle();
}

// The text is a constant of the module, so the caller must not free the pointer, nor use it once
// the library is unloaded.
const char16_t* Constant(const char16_t** valor, const char16_t* text) {
    if (valor != nullptr) {
        *valor = text;
    }
    return text;
}

void AssignWide(rtl::BSTR* valor, rtl::StringView text) {
    if (valor == nullptr) {
        return;
    }
    // `valor` must hold a wide string or null on entry, since its old content is released here.
    rtl::BSTR fresh = rtl::SysAllocString(text);
    rtl::SysFreeString(*valor);
    *valor = fresh;
}

}  // namespace

extern "C" {

uint32_t QOpLoadDll(int32_t /*reservado*/, rtl::BSTR protocolo, rtl::BSTR alias, rtl::BSTR servidor,
                    rtl::BSTR usuario, rtl::BSTR clave, rtl::BSTR empresa, rtl::BSTR parametros,
                    rtl::BSTR versionFecha) {
    auto s = [](rtl::BSTR b) { return rtl::String(rtl::BstrView(b)); };
    return Load({s(protocolo), s(alias), s(servidor), s(usuario), s(clave), s(empresa),
                 s(parametros), s(versionFecha)});
}

uint32_t QOpLoadDllW(int32_t /*reservado*/, const char16_t* protocolo, const char16_t* alias,
                     const char16_t* servidor, const char16_t* usuario, const char16_t* clave,
                     const char16_t* empresa, const char16_t* parametros,
                     const char16_t* versionFecha) {
    auto s = [](const char16_t* p) { return rtl::String(rtl::CStrView(p)); };
    return Load({s(protocolo), s(alias), s(servidor), s(usuario), s(clave), s(empresa),
                 s(parametros), s(versionFecha)});
}

void QOpUnLoadDll() {
    // Called from inside one of the module's events (a host's handler, or
    // its message box or preview while one of our handlers waits), the
    // objects go once that event is over: the code still running in them
    // must find them alive. A later load makes the pending unload void.
    static bool pendiente = false;
    if (!vcl::InputRunning()) {
        LiberarFormas();
        return;
    }
    if (pendiente) {
        return;
    }
    pendiente = true;
    // The load number is copied now and compared later: an unload asked for at load 3 frees
    // nothing if gCarga has reached 4 by then.
    vcl::WhenInputIsOver([carga = gCarga] {
        // Cleared first, so that a failure while freeing cannot leave the flag set.
        pendiente = false;
        if (carga == gCarga) {
            LiberarFormas();
        }
    });
}

void getServerGuidNet(rtl::BSTR* valor) {
    AssignWide(valor, kServerGUIDNet);
}
void getServerNameNet(rtl::BSTR* valor) {
    AssignWide(valor, kServerNameNet);
}
void getServerPublicT(rtl::BSTR* valor) {
    AssignWide(valor, kPublicKeyToken);
}

const char16_t* getServerGuidNetW(const char16_t** valor) {
    return Constant(valor, kServerGUIDNet);
}
const char16_t* getServerNameNetW(const char16_t** valor) {
    return Constant(valor, kServerNameNet);
}
const char16_t* getServerPublicTW(const char16_t** valor) {
    return Constant(valor, kPublicKeyToken);
}

void CambiarAltura(int32_t altura) {
    if (gFrmPrincipal != nullptr) {
        gFrmPrincipal->CambiarAltura(altura);
    }
}

void CambiarTamano(int32_t ancho, int32_t alto) {
    if (gFrmPrincipal != nullptr) {
        gFrmPrincipal->CambiarTamano(ancho, alto);
    }
}

void CambiarTamanoW(const char16_t* ancho, const char16_t* alto) {
    const int32_t w = rtl::StrToInt(rtl::CStrView(ancho));
    const int32_t h = rtl::StrToInt(rtl::CStrView(alto));
    CambiarTamano(w, h);
}
}
