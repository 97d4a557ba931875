// The host framework's process-wide login values, shared by the host program
// and every module it loads. Written by a module's load entry, read by the
// framework's forms and connection.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/StringList.h"

extern RRHH_API rtl::String gStParSrv;     // server: SQLite file or PostgreSQL URI
extern RRHH_API rtl::String gStParUsu;     // login user
extern RRHH_API rtl::String gStParPas;     // login password; never logged or shown
extern RRHH_API rtl::String gStParEmp;     // company selected at start
extern RRHH_API rtl::String gStParHpv;     // extra-parameter string
extern RRHH_API rtl::String gStAliasCnx;   // connection alias
extern RRHH_API rtl::String gStProtocolo;  // "sqlite" (default) or "postgresql"
extern RRHH_API rtl::String gStServerGUID;
extern RRHH_API rtl::String gStServerName;
extern RRHH_API rtl::String gStServerGUIDNet;
extern RRHH_API rtl::String gStServerNameNet;
extern RRHH_API rtl::String gStPublicKeyToken;
extern RRHH_API rtl::String gStVersionCliente;
extern RRHH_API rtl::String gStFechaCliente;
extern RRHH_API rtl::String gStCodiUsua;      // current user's code
extern RRHH_API rtl::WideString gStNombProg;  // running program's name
// The extra-parameter items; replaced (not reused) by each parse.
extern RRHH_API rtl::StringList* gSlParams;
