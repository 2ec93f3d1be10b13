/* Requests a module sends to the host, and the callback that carries them. */
#ifndef NALTO_HOST_REQUEST_H
#define NALTO_HOST_REQUEST_H

#include <stdint.h>

#include "nalto/CallingConvention.h"

struct ModuleInstanceRecord;

/* index / value / pointer of each request; the last argument, opt, is 0 in every request. Then
   who sends it: "framework" requests are made by ModuleCore and PinLink on the module's behalf,
   the others by a module's own code through callHost. */
typedef enum HostRequest {
  HostSetPinStatus = 0,          /* pin index / new PinStatus / sample clock of the change;
                                    sendStatus, by followStatus (framework) or by a module */
  HostGetSampleClock = 3,        /* 0 / 0 / 0 -> the clock of the sample the host has reached;
                                    sampleClock (framework) */
  HostSendMidi = 4,              /* pin index / packed message / sample clock of the message;
                                    sendMidi, called by a module */
  HostGetPinBuffer = 7,          /* pin index / 0 / 0 -> address of the pin's float buffer; the
                                    framework's start, for a stream pin without a variable */
  HostGetBlockStartClock = 8,    /* pin index / 0 / 0 -> clock of the buffer's first element;
                                    valueNow (framework) */
  HostGetTimeInfo = 9,           /* 0 / TimeInfoWantedFields / 0 -> HostTimeInfo address or 0;
                                    a module */
  HostGoIdle = 10,               /* 0 / 0 / 0; the module may be idled; settleThenIdle
                                    (framework) */
  HostStartupQuery = 11,         /* 0 / 0 / address of a 100-byte scratch area of the module;
                                    a module's start */
  HostGetPinCount = 14,          /* 0 / 0 / 0 -> the host's pin count; 0 or less means none;
                                    the framework's start */
  HostProcessRoutineChanged = 22 /* 0 / 0 / 0; the record's processRoutine was replaced;
                                    setProcessRoutine (framework), which a module calls */
} HostRequest;

enum { HostStartupScratchBytes = 100 }; /* size of the HostStartupQuery scratch area */

/* [any call into the instance; the host answers synchronously] The answer is an address for
   HostGetPinBuffer and HostGetTimeInfo, a signed 32-bit number otherwise. `pointer` is an
   address, or a sample clock for HostSetPinStatus and HostSendMidi. */
typedef intptr_t(NALTO_CALL* HostCallback)(struct ModuleInstanceRecord* record, int32_t request,
                                           int32_t index, int32_t value, void* pointer, float opt);

#endif
