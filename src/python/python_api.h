// The one way this face includes the interpreter's C API, so every file sees the same settings.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
