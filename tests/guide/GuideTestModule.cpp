// A small module whose pin texts the guide's tests choose at build time (NALTO_GUIDE_LEVEL_NAME,
// NALTO_GUIDE_LEVEL_DEFAULT, NALTO_GUIDE_SHAPE_LIST), so that two builds differ only in what a
// changed pin table would change. It describes its pins and does nothing else.
#include "nalto/ModuleCore.h"
#include "nalto/ModuleEntry.h"
#include "nalto/PinRow.h"

namespace {

enum Pin : int32_t { Level, Shape, Out, PinCount };

}  // namespace

class GuideTestModule : public nalto::ModuleCore {
 public:
  GuideTestModule(HostCallback callback, void* hostHandle) : ModuleCore(callback, hostHandle) {}

  static void fillModuleInfo(ModuleInfoRecord& info) {
    info.name = "Nalto Guide Test";
    info.identifier = "Nalto Guide Test";
    info.aboutText = "Nalto Guide Test\nA module for the user guide's tests";
  }

  bool describePin(int32_t index, PinDescription& description) override {
    return nalto::describePinFromTable(kPins, index, *this, description);
  }

 private:
  static const nalto::PinRow<GuideTestModule> kPins[PinCount];

  float* levelBuffer = nullptr;
  float* outBuffer = nullptr;
  int16_t shape = 2;
};

using Rows = nalto::PinRows<GuideTestModule>;

const nalto::PinRow<GuideTestModule> GuideTestModule::kPins[PinCount] = {
    Rows::streamIn(NALTO_GUIDE_LEVEL_NAME, NALTO_GUIDE_LEVEL_DEFAULT,
                   &nalto::pinVariable<&GuideTestModule::levelBuffer>),
    Rows::listIn("Shape", "2", NALTO_GUIDE_SHAPE_LIST,
                 &nalto::pinVariable<&GuideTestModule::shape>),
    Rows::streamOut("Out", &nalto::pinVariable<&GuideTestModule::outBuffer>),
};

NALTO_MODULE_LIBRARY(GuideTestModule)
