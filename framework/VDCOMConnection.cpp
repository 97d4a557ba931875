/*
 * Opens the application server connection with either parameters set explicitly or the global
 * login values, and reports failures as EConnectionError with the password masked.
 */
#include "framework/VDCOMConnection.h"

#include "framework/Ugnnorma.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The text with every occurrence of the secret masked.
rtl::String WithoutSecret(rtl::String text, const rtl::String& secret) {
    // An empty secret would match at every position and the loop would never end.
    if (secret.empty()) {
        return text;
    }
    // Resumes after the three-character mask, so a secret of "*" is not found again inside it.
    for (size_t at = text.find(secret); at != rtl::String::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), u"***");
    }
    return text;
}

}  // namespace

VDCOMConnection::VDCOMConnection(vcl::TComponent* owner) : db::TCustomRemoteServer(owner) {}

void VDCOMConnection::SetConnectionParams(const db::ConnectionParams& params) {
    params_ = params;
    explicitParams_ = true;
}

std::unique_ptr<db::AppServer> VDCOMConnection::DoConnect() {
    // Without explicit parameters the globals are read at each connect, so a later login is picked
    // up.
    if (!explicitParams_) {
        params_.protocol = gStProtocolo;
        params_.server = gStParSrv;
        params_.user = gStParUsu;
        params_.password = gStParPas;
    }
    const rtl::String what = u"No se pudo conectar con el servidor de aplicaciones '" +
                             serverName_ + u"' " + serverGUID_;
    try {
        return db::CreateRemoteServer(serverGUID_, serverName_, params_);
    } catch (const rtl::Exception& e) {
        // Masks the finished message, because the underlying error may quote the password.
        throw rtl::EConnectionError(WithoutSecret(what + u": " + e.Message(), params_.password));
    } catch (const std::exception& e) {
        throw rtl::EConnectionError(
            WithoutSecret(what + u": " + rtl::FromUtf8(e.what()), params_.password));
    }
}

rtl::Variant VDCOMConnection::CallMethod(rtl::StringView name, std::span<rtl::Variant*> args) {
    return GetServer().Invoke(name, args);
}
