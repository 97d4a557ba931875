// The host framework's process-wide login values, shared by the host program
// and every module it loads. Written by a module's load entry, read by the
// framework's forms and connection.
#pragma once

#include "rtl/String.h"
#include "rtl/StringList.h"

extern rtl::String gStParSrv;     // server: SQLite file or PostgreSQL URI
extern rtl::String gStParUsu;     // login user
extern rtl::String gStParPas;     // login password; never logged or shown
extern rtl::String gStParEmp;     // company selected at start
extern rtl::String gStParHpv;     // extra-parameter string
extern rtl::String gStAliasCnx;   // connection alias
extern rtl::String gStProtocolo;  // "sqlite" (default) or "postgresql"
extern rtl::String gStServerGUID;
extern rtl::String gStServerName;
extern rtl::String gStServerGUIDNet;
extern rtl::String gStServerNameNet;
extern rtl::String gStPublicKeyToken;
extern rtl::String gStVersionCliente;
extern rtl::String gStFechaCliente;
extern rtl::String gStCodiUsua;      // current user's code
extern rtl::WideString gStNombProg;  // running program's name
// The extra-parameter items; replaced (not reused) by each parse.
extern rtl::StringList* gSlParams;
