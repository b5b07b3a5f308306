#include "module/DllEntry.h"

#include "module/ClassTable.h"
#include "module/ModuleSupport.h"
#include "module/RealMediaSignature.h"

// Load and unload in the order a module start-up object would give them: the configuration is
// read (through the entry's initialisation function) before any entry point can be called.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    switch (dwReason) {
        case DLL_PROCESS_ATTACH:
            ModuleProcessAttach(hInstance, ClassTable());
            break;
        case DLL_PROCESS_DETACH:
            ModuleProcessDetach(ClassTable());
            break;
        default:
            break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return ModuleGetClassObject(ClassTable(), rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}

STDAPI DllRegisterServer() {
    RegisterRealMediaSignature();
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
    UnregisterRealMediaSignature();
    return AMovieDllRegisterServer2(FALSE);
}
