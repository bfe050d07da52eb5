// The umbrella header of the object foundation library.
#pragma once
#include "ondrel/runtime/objc.h"
#include "ondrel/runtime/KRObject.h"
#include "ondrel/runtime/KRZone.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRPage.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/strings/KRString.h"
#include "ondrel/data/KRData.h"
#include "ondrel/data/KRPosixFileDescriptor.h"
