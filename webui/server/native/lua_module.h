// The entry point of a native Lua module, the one symbol a module exports:
// the modules are built with hidden visibility, and the interpreter finds
// luaopen_<name> by name when it loads one.
#pragma once

#define LUCI_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
