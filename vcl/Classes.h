// The class library's core unit: objects, events, lists, strings, streams, threads.
// Each area lives in its own header; this one gathers them.
#pragma once
#include "SysUtils.h"
#if __has_include("Object.h")
#include "Object.h"
#endif
#if __has_include("Events.h")
#include "Events.h"
#endif
#if __has_include("Lists.h")
#include "Lists.h"
#endif
#if __has_include("StringList.h")
#include "StringList.h"
#endif
#if __has_include("Streams.h")
#include "Streams.h"
#endif
#if __has_include("Threads.h")
#include "Threads.h"
#endif
#if __has_include("Components.h")
#include "Components.h"
#endif
