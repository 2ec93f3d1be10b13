// The base of every module: turns the host's entries into virtual operations, owns the pin
// table and the installed process routine, and carries the status-following behaviour.
//
// What a module writes and what the framework does for it:
//  - A module is one subclass. Its constructor takes (callback, hostHandle) and hands them to this
//    constructor before anything else; it sends no request, since the instance has not started.
//  - It overrides describePin and start (always), and whatever else it needs; it offers
//    `static void fillModuleInfo(ModuleInfoRecord&)`, and one NALTO_MODULE_LIBRARY line
//    (ModuleEntry.h) makes the library's two exports.
//  - The framework builds the pin table and routes the host's calls; it never installs one of the
//    module's routines. The instance runs emptyRoutine until the module's own start calls
//    setProcessRoutine.
//  - Real time: process routines, event handling (receiveEvent, pinStatusChanged, midiReceived)
//    and everything they call never allocate, lock, log, throw or make a system call. Memory is
//    taken only when the instance is made and in start. `modhost validate` catches allocations,
//    locks and system calls there.
//
// Contexts in brackets: [dispatcher] a call of the dispatcher entry, [event] a call of the event
// entry, [process] a call of the process routine. The host never overlaps two calls into one
// instance; events come between process calls, ahead of the samples they belong to.
#pragma once

#include <cstdint>

#include "nalto/HostEvent.h"
#include "nalto/HostRequest.h"
#include "nalto/ModuleInstanceRecord.h"
#include "nalto/PinDescription.h"
#include "nalto/PinLink.h"
#include "nalto/PinRow.h"

namespace nalto {

class ModuleCore {
 public:
  // [makeModule] Clears and fills the instance record, installs emptyRoutine, sets the sample
  // rate to 44100 and the block size to 1024. Sends no request.
  ModuleCore(HostCallback callback, void* hostHandle);
  // [dispatcher: DispatchStop, after stop] Releases the pin table. A module's own destructor
  // runs first and releases only what the module itself took.
  virtual ~ModuleCore();
  ModuleCore(const ModuleCore&) = delete;
  ModuleCore& operator=(const ModuleCore&) = delete;

  ModuleInstanceRecord* instanceRecord() { return &record_; }

  // Virtual operations, in slot order. Each says what the framework's default does and whether
  // an override calls it.

  // [event, real time] A pin's status arrived: `link.status()` shows it, a one-off status only
  // during this call. Default: nothing; an override need not call it. A module that follows one
  // input's status calls followStatus here and does nothing else.
  virtual void pinStatusChanged(PinLink& link);

  // [event, real time] Default: EventPinStatus goes to the link of pin `argument` (statusArrived,
  // then pinStatusChanged), and is dropped when that pin was not set up; EventMidi goes to
  // midiReceived; EventRunRoutine runs the RunRoutine at `argument` on this object; other types
  // are ignored. Modules do not override it: midiReceived and pinStatusChanged are their hooks.
  // An override hands every event it does not consume to the default, or statuses and MIDI stop
  // arriving.
  virtual void receiveEvent(const HostEvent& event);

  // [dispatcher] Default: each opcode to its operation (DispatchOpcode.h); DispatchStop runs stop,
  // then destroys and frees this object and answers 1. An override hands every opcode it does not
  // answer to the default, and touches nothing of the object once the default has taken
  // DispatchStop.
  virtual int32_t dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt);

  // [dispatcher: DispatchStart, once per instance] Default: builds the pin table. It asks the host
  // for its pin count (HostGetPinCount), then describePin for 0, 1, ... and sets up one PinLink
  // per host pin; it installs no routine. Every module overrides start and calls the default once.
  // Order inside a module's start:
  //  - Before the default returns there is no pin: pin() answers null and sendStatus, sendMidi and
  //    a HeldOutput's set send nothing. Whatever reports on a pin comes after the default.
  //  - Installing the first routine (setProcessRoutine) and resetting the module's own state need
  //    no pin and may come on either side; the host only sees HostProcessRoutineChanged before or
  //    after HostGetPinCount. The three modules differ here, and nothing depends on it.
  //  - Pin variables are the host's: start never resets them.
  virtual void start();

  // [dispatcher: DispatchStop] Default: nothing; an override need not call it. The object is
  // destroyed right after; the host makes no further call into the instance.
  virtual void stop();

  // Nothing in the system calls it. Default: nothing.
  virtual void reservedHook(int32_t first, int32_t second);

  // [dispatcher] Default: stores the value that sampleRate and blockSize answer. An override that
  // still wants those answers calls the default. The block size is what settling lasts.
  virtual void setSampleRate(float samplesPerSecond);
  virtual void setBlockSize(int32_t samples);

  // [any call] Default: the stored value (44100 and 1024 until the host sets one).
  virtual float sampleRate();
  virtual int32_t blockSize();

  // [dispatcher, and the default start] Every module overrides it and does not call the default,
  // which answers false. For each index of one of its pins it fills the description and answers
  // true (describePinFromTable, PinRow.h); for every other index, negative ones included, it
  // answers false and writes nothing. It depends on no state: the host may ask before start.
  virtual bool describePin(int32_t index, PinDescription& description);

  // Nothing in the system calls them. Default: false.
  virtual bool reservedQueryA(int32_t value);
  virtual bool reservedQueryB(int32_t value);

  // [dispatcher: DispatchWake] Default: nothing; an override need not call it.
  virtual void wake();

  // [event, real time] An EventMidi: its clock, packed message and extra value. Default: nothing,
  // so a module without this override drops MIDI; an override need not call it.
  virtual void midiReceived(int32_t clock, int32_t message, int16_t extra);

  // [dispatcher: DispatchNotice] value, index, pointer, in that order. Default: nothing.
  virtual void hostNotice(int32_t value, int32_t index, void* pointer);

  // Services for modules. None of them allocates; all may run on the real-time path.

  // [any call] Sends one HostRequest for this instance; answers the host's answer, or 0 when the
  // host gave no callback.
  intptr_t callHost(int32_t request, int32_t index, int32_t value, void* pointer, float opt);
  // [any call] HostGetSampleClock: in a process call, the clock of the sample at `offset`; what a
  // module sends for sample `offset + i` carries that clock plus i.
  int32_t sampleClock();
  // [any call] The clock of the sample `samples` after the current one, wrapping like the host's.
  int32_t sampleClockAfter(int32_t samples);

  // [any call] The set-up link of a host pin, or null before start, for an index outside the
  // table and for a link that was never set up. Every send goes through here, so modules need no
  // checks.
  PinLink* pin(int32_t index);
  // [any call] HostSetPinStatus / HostSendMidi for the pin, stamped with `clock`; nothing is sent
  // for a pin that pin() does not give.
  void sendStatus(int32_t pinIndex, int32_t clock, int32_t status);
  void sendMidi(int32_t pinIndex, int32_t clock, int32_t message);

  // [any call] Puts `routine` into the record and then tells the host (HostProcessRoutineChanged),
  // only when it differs from the installed one; null stands for emptyRoutine. The host calls the
  // new routine from its next process call on; a routine that replaces itself finishes its call.
  void setProcessRoutine(ProcessEntry routine);
  ProcessEntry processRoutine() const { return currentRoutine_; }

  // [dispatcher] Clears all 32 bytes of the description, then answers describePin for it. The
  // default start asks through here; the host's own DispatchDescribePin does not clear.
  bool fetchDescription(int32_t index, PinDescription& description);

  // routine<&Module::process>: the entry of a member process routine, callable by the host as
  // (object, offset, count), for setProcessRoutine. `process(offset, count)` writes each output at
  // offset .. offset + count - 1 and nowhere else, and reads inputs there only.
  template <auto Routine>
  static void NALTO_CALL routine(void* object, int32_t offset, int32_t count) {
    (owning<Routine>(object).*Routine)(offset, count);
  }

  // [process] Installed by followStatus, never by a module: runs the main routine with the same
  // offset and count, takes count from the countdown, and asks the host to idle (HostGoIdle) once
  // the countdown is at or below 0 - in that call and in every later one, until a status change
  // installs a routine again. A module may name a `bool settled(int32_t count)` member as
  // MayIdle, asked with the call's count once the countdown has run out: while it answers false,
  // the call does not ask, and the module settles on. The host holds an idle module's outputs at
  // their last samples, so a module whose last sample is not yet the one to hold answers false
  // there (and announces the change still to come, setting the countdown again); that member may
  // also install a routine again.
  template <auto Routine, auto Countdown, auto MayIdle = nullptr>
  static void NALTO_CALL settleThenIdle(void* object, int32_t offset, int32_t count) {
    auto& module = owning<Routine>(object);
    (module.*Routine)(offset, count);
    module.*Countdown = samplesLeft(module.*Countdown, count);
    if (module.*Countdown > 0) return;
    if constexpr (MayIdle != nullptr) {
      if (!(module.*MayIdle)(count)) return;
    }
    module.callHost(HostGoIdle, 0, 0, nullptr, 0.0f);
  }

  // The routine of a freshly made instance: does nothing.
  static void NALTO_CALL emptyRoutine(void* object, int32_t offset, int32_t count);

 protected:
  // [event, real time] The whole of pinStatusChanged for a module whose outputs follow one input:
  // followStatus<&Module::process, &Module::settleCountdown>(inputPin, outputPin). Whichever pin
  // changed, it looks at `inputPin` only:
  //
  //   input status   input value now (valueNow)   output status sent   routine installed
  //   2 or more      not asked                    the input's status   routine<Routine>
  //   below 2        0.0, -0.0 or not a number    1 (StatusOneOff)     settleThenIdle
  //   below 2        any other value              the input's status   settleThenIdle
  //
  // So a running input keeps the module running; a static input at a value gives a static output;
  // a one-off input, or a static one at 0.0, gives a one-off output. The status goes to
  // `outputPin` stamped with sampleClock(). Settling sets `Countdown` to blockSize() and lasts one
  // block size: the host is asked to idle at the end of the process call in which the samples
  // processed since the change reach it (the first call, if the block size is 0 or less). Every
  // status change starts that count again. Does nothing when either pin was not set up.
  // A second output pin, when given, gets the same status at the same clock, after the first.
  template <auto Routine, auto Countdown, auto MayIdle = nullptr>
  void followStatus(int32_t inputPin, int32_t outputPin, int32_t secondOutputPin = -1) {
    auto& module = static_cast<typename detail::MemberOf<decltype(Routine)>::Owner&>(*this);
    followStatus(inputPin, outputPin, secondOutputPin, &routine<Routine>,
                 &settleThenIdle<Routine, Countdown, MayIdle>, module.*Countdown);
  }

 private:
  template <auto Routine>
  static auto& owning(void* object) {
    using Module = typename detail::MemberOf<decltype(Routine)>::Owner;
    return static_cast<Module&>(*static_cast<ModuleCore*>(object));
  }

  void followStatus(int32_t inputPin, int32_t outputPin, int32_t secondOutputPin,
                    ProcessEntry mainRoutine, ProcessEntry settlingRoutine,
                    int32_t& settleCountdown);
  static int32_t samplesLeft(int32_t countdown, int32_t count);
  void buildPinTable();

  static int32_t NALTO_CALL dispatcherEntry(ModuleInstanceRecord* record, int32_t opcode,
                                            int32_t index, int32_t value, void* pointer, float opt);
  static void NALTO_CALL eventEntry(void* object, const HostEvent* event);

  HostCallback hostCallback_;    // every request goes through it; may be null
  ModuleInstanceRecord record_;  // what the host drives; its address is the instance
  float rate_ = 44100.0f;        // samples per second
  int32_t blockLength_ = 1024;   // samples
  PinLink* pins_ = nullptr;      // owned table of pinCount_ links, made by start
  int32_t pinCount_ = 0;         // links in the table
  ProcessEntry currentRoutine_ = &emptyRoutine;  // the entry in record_.processRoutine
};

}  // namespace nalto
