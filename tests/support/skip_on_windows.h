// Skips a test in the Windows test binary, saying why: for behaviour that needs a program or
// library only the Linux build has (qpdf, pdftotext, python3, libxml2).
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
