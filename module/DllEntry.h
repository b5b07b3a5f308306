// The module's entry points: the loader's DLL entry and the four exports of a COM server. In the
// native build there is no loader: tests call DllMain themselves to stand for load and unload.
#pragma once
#include "platform/System.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
