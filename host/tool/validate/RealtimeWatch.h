/* Counts what a module does on the real-time path that it must not: heap allocation, locks and
   system calls made while the stand-in host's real-time section is open (inside process calls
   and events). The watchers live in the modhost executable, which exports them so that module
   libraries loaded into the process call them instead of the C library's own. */
#ifndef NALTO_MODHOST_REALTIME_WATCH_H
#define NALTO_MODHOST_REALTIME_WATCH_H

#ifdef __cplusplus
extern "C" {
#endif

enum NaltoMisuseKind { NaltoMisuseAllocation = 0, NaltoMisuseLock = 1, NaltoMisuseSystemCall = 2 };
enum { NaltoMisuseKinds = 3 };

typedef struct NaltoMisuse {
  long long count[NaltoMisuseKinds];   /* calls counted since the last reset, by kind */
  const char* first[NaltoMisuseKinds]; /* the first function of each kind called, or null */
} NaltoMisuse;

NaltoMisuse naltoRealtimeMisuse(void);
void naltoResetRealtimeMisuse(void);

/* Makes the watchers see a just-loaded library's calls. Windows: points the library's imports of
   the C runtime's and KERNEL32's functions at them. Linux: nothing to do, as the executable's own
   definitions stand in for the C library's in every library it loads. */
void naltoWatchLibrary(void* libraryHandle);

/* Defined by the host side: whether a real-time section is open right now. */
int naltoRealtimeSectionOpen(void);

#ifdef __cplusplus
}
#endif

#endif
