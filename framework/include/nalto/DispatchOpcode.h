/* Operations the host asks for through an instance's dispatcher entry. */
#ifndef NALTO_DISPATCH_OPCODE_H
#define NALTO_DISPATCH_OPCODE_H

/* Arguments used -> answer; then what runs. The framework's dispatch (ModuleCore) turns each
   opcode into one virtual operation; what happens beyond that is the module's override. Every
   other opcode, negative ones included, does nothing and answers 0. */
typedef enum DispatchOpcode {
  DispatchStart = 0,         /* none -> 0; the module's start: its call of the framework's start
                                builds the pin table, and the module installs its first routine */
  DispatchStop = 1,          /* none -> 1; stop, then the framework destroys the instance: make
                                no further call */
  DispatchSetSampleRate = 2, /* opt (samples per second) -> 0; setSampleRate */
  DispatchSetBlockSize = 3,  /* value (samples) -> 0; setBlockSize */
  DispatchDescribePin = 6,   /* index, pointer (a PinDescription) -> 1 described, 0 not;
                                the module's describePin, into the host's record uncleared */
  DispatchWake = 8,          /* none -> 0; wake */
  DispatchNotice = 12        /* value, index, pointer -> 0; hostNotice */
} DispatchOpcode;

#endif
