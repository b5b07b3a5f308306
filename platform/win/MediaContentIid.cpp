// The SDK declares IID_IAMMediaContent but no import library defines it. Here the SDK's own
// header defines it: its dependencies come in first as declarations only, so that the
// definitions made here are those of qnetwork.h alone.
#include <windows.h>
#include <ole2.h>
#include <strmif.h>

#include <initguid.h>
#include <qnetwork.h>
