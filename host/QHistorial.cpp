#include "host/QHistorial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "vcl/Input.h"

namespace {

rtl::String DosCifras(int value) {
    return (value < 10 ? u"0" : u"") + rtl::IntToStr(value);
}

rtl::String FechaHora(const rtl::DateTime& when) {
    int year, month, day, hour, minute, second, msec;
    when.ToParts(year, month, day, hour, minute, second, msec);
    return DosCifras(day) + u"/" + DosCifras(month) + u"/" + rtl::IntToStr(year) + u" " +
           DosCifras(hour) + u":" + DosCifras(minute) + u":" + DosCifras(second);
}

std::string CampoCsv(const rtl::Variant& value, THistorial::Tipo tipo) {
    if (value.IsEmpty()) {
        return {};
    }
    switch (tipo) {
        case THistorial::Tipo::Numero:
            return rtl::ToUtf8(rtl::FloatToStrRoundTrip(value.AsDouble()));
        case THistorial::Tipo::FechaHora:
            // To the second: what a spreadsheet reads as a date and time.
            return value.AsDateTime().ToIso().substr(0, 19);
        case THistorial::Tipo::Texto:
            break;
    }
    const std::string text = rtl::ToUtf8(rtl::TrimRight(value.AsString()));
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

rtl::String THistorial::Texto(size_t fila, size_t columna) const {
    const rtl::Variant& value = filas.at(fila).at(columna);
    if (value.IsEmpty()) {
        return {};
    }
    switch (columnas.at(columna).tipo) {
        case Tipo::Numero:
            return rtl::FloatToStr(value.AsDouble());
        case Tipo::FechaHora:
            return FechaHora(value.AsDateTime());
        case Tipo::Texto:
            break;
    }
    return rtl::TrimRight(value.AsString());
}

std::string THistorial::Csv() const {
    std::string out;
    for (size_t c = 0; c < columnas.size(); ++c) {
        out += c > 0 ? "," : "";
        out += CampoCsv(columnas[c].nombre, Tipo::Texto);
    }
    out += "\r\n";
    for (const auto& fila : filas) {
        for (size_t c = 0; c < columnas.size(); ++c) {
            out += c > 0 ? "," : "";
            out += c < fila.size() ? CampoCsv(fila[c], columnas[c].tipo) : std::string();
        }
        out += "\r\n";
    }
    return out;
}

TQHistorial::TQHistorial(vcl::TComponent* owner) : vcl::TComponent(owner) {}

std::function<void(const THistorial&)>& TQHistorial::Visor() {
    static std::function<void(const THistorial&)> visor;
    return visor;
}

void TQHistorial::Mostrar() {
    if (!OnRegistro) {
        throw rtl::Exception(u"Esta ventana no lleva historial de cambios");
    }
    const THistorial historial = OnRegistro();
    if (Visor()) {
        vcl::WaitingForUser();
        Visor()(historial);
    }
}

void TQHistorial::EscribirCsv(const std::string& path) {
    if (!OnEmpresa) {
        throw rtl::Exception(u"Esta ventana no lleva historial de cambios");
    }
    EscribirArchivo(path, OnEmpresa().Csv());
}

void EscribirArchivo(const std::string& path, const std::string& content) {
    auto falla = [&path](int error) {
        return rtl::Exception(u"No se pudo escribir el archivo " + rtl::FromUtf8(path) + u": " +
                              rtl::FromUtf8(std::strerror(error)));
    };
    if (path.empty()) {
        throw rtl::Exception(u"No se indicó el archivo que se debe escribir");
    }
    std::string temporal = path + ".XXXXXX";
    const int fd = mkostemp(temporal.data(), O_CLOEXEC);
    if (fd < 0) {
        throw falla(errno);
    }
    size_t escritos = 0;
    int error = 0;
    while (escritos < content.size()) {
        const ssize_t n = write(fd, content.data() + escritos, content.size() - escritos);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        escritos += static_cast<size_t>(n);
    }
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    // The file keeps the permissions a new file gets, not mkstemp's 0600.
    const mode_t mascara = umask(0);
    umask(mascara);
    if (error == 0 && fchmod(fd, 0666 & ~mascara) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporal.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporal.c_str());
        throw falla(error);
    }
}
