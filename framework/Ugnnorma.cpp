/*
 * Defines the storage for the shared login values; the strings start empty.
 */
#include "framework/Ugnnorma.h"

rtl::String gStParSrv;
rtl::String gStParUsu;
rtl::String gStParPas;
rtl::String gStParEmp;
rtl::String gStParHpv;
rtl::String gStAliasCnx;
rtl::String gStProtocolo;
rtl::String gStServerGUID;
rtl::String gStServerName;
rtl::String gStServerGUIDNet;
rtl::String gStServerNameNet;
rtl::String gStPublicKeyToken;
rtl::String gStVersionCliente;
rtl::String gStFechaCliente;
rtl::String gStCodiUsua;
rtl::WideString gStNombProg;
// Null until a list is assigned, so readers must test it first.
rtl::StringList* gSlParams = nullptr;
