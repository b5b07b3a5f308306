// The one header through which the rest of the tree sees COM, DirectShow and Windows.
// On Windows it is the SDK that mingw-w64 ships; elsewhere our own declarations of the same
// names, types, member orders and method orders, so every other file compiles unchanged on both.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <evcode.h>
#include <oleauto.h>
#include <qnetwork.h>
#else
#include "platform/native/com.h"
#include "platform/native/dshow.h"
#include "platform/native/automation.h"
#include "platform/native/mediacontent.h"
#endif
