# Cross-builds the 32-bit Windows program with mingw-w64 (Debian's g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Doubles in SSE2 registers, not the x87's 80 bits: totals must round to double after every
# addition, exactly as on x86-64, or real totals could differ in their last digit.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
