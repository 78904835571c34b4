#pragma once

#include <QtGlobal>

// The same export macro as the library's entry point, so the kit's classes can be
// used from the tests and the program.
#ifndef FOLVAN_APP_EXPORT
#if defined(FOLVAN_APP_BUILD)
#define FOLVAN_APP_EXPORT Q_DECL_EXPORT
#else
#define FOLVAN_APP_EXPORT Q_DECL_IMPORT
#endif
#endif
