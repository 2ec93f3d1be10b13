// modhost as people run it: the program itself on the project's module libraries, each test in
// a folder of its own. Names and messages, what events.csv and midi-out.mid hold, and renders that
// are interrupted, left behind or would write more than a disk should take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nalto::modhost {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int lineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

struct Said {
  int status;
  std::string output;  // standard output and error together
};

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::path(testing::TempDir()) /
        ("modhost-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // modhost with the given arguments (quoted already), run in the test's folder.
  Said modhost(const std::string& arguments) const {
    const fs::path said = folder_ / "said.txt";
    const std::string command = "cd " + quoted(folder_.string()) + " && " + quoted(NALTO_MODHOST) +
                                " " + arguments + " >" + quoted(said.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contents(said)};
  }

  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name) << text;
    return folder_ / name;
  }

  // A patch for Nalto Pacer that names it by its library.
  std::string pacerPatch(const std::string& rest) const {
    return R"({"module": ")" + std::string(NALTO_PACER_LIBRARY) + "\", " + rest + "}";
  }

  fs::path folder_;
};

TEST_F(CommandLine, ABareFileNameIsTheFileInTheCurrentFolder) {
  fs::copy_file(NALTO_PACER_LIBRARY, folder_ / "MyPacer.sem");
  const Said info = modhost("info MyPacer.sem");
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Nalto Pacer"), std::string::npos) << info.output;
}

TEST_F(CommandLine, ValidateOfAFileThatIsNoLibrarySaysSoInOneLine) {
  write("Module.sem", "just some text\n");
  const Said said = modhost("validate Module.sem");
  EXPECT_EQ(said.status, 2);
  EXPECT_EQ(said.output, "modhost: Module.sem is no module library (not an ELF file)\n");
}

TEST_F(CommandLine, SaysItsVersion) {
  const Said said = modhost("--version");
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.output, "modhost " NALTO_VERSION "\n");
}

TEST_F(CommandLine, InfoSaysWhatEachPinDoes) {
  const Said text = modhost(std::string("info ") + quoted(NALTO_STEPGATE_LIBRARY));
  EXPECT_NE(text.output.find("\"Output\"  out  stream\n       The current step's voltage"),
            std::string::npos)
      << text.output;
  const Said json = modhost(std::string("info --json ") + quoted(NALTO_STEPGATE_LIBRARY));
  EXPECT_NE(json.output.find("\"does\": \"The step voltages: while a step plays"),
            std::string::npos)
      << json.output;
}

// Each unclear patch or folder is refused in one line that names the file, the JSON path and
// what is expected there.
TEST_F(CommandLine, RefusesUnclearInputInOneLine) {
  const std::string pacer = NALTO_PACER_LIBRARY;
  const std::string arpline = NALTO_ARPLINE_LIBRARY;
  fs::create_directories(folder_ / "folder.json");
  const struct {
    const char* name;
    std::string patch;   // written to `name`, unless it is the folder
    std::string output;  // the -o argument
    std::string message;
  } cases[] = {
      {"twice.json",
       pacerPatch(R"("length": 100, "lists": {"Pulse Divide": "4", "Pulse Divide": "2"})"), "out",
       "twice.json: lists.Pulse Divide: given twice in one object; each key may appear once"},
      {"twice-in-list.json",
       R"({"module": ")" + arpline + R"(", "midi": [{"at": 0, "noteOn": 60}, {"at": 0, "at": 5}]})",
       "out", "twice-in-list.json: midi[1].at: given twice in one object"},
      {"fraction.json", pacerPatch(R"("length": 100.5)"), "out",
       "fraction.json: length: a sample count must be whole, not 100.5"},
      {"folder.json", "", "out", "folder.json: is a folder; give a patch file (.json)"},
      {"list.json", R"([{"length": 100}])", "out",
       "list.json: a patch is one JSON object, {\"length\": ..., ...}, not a list"},
      {"wire.json",
       R"({"length": 100, "rack": [{"name": "c", "module": ")" + pacer +
           R"("}, {"name": "s", "module": "Nalto Stepgate"}],
           "wires": [{"from": "c.Pulse Out", "to": ["s", "Input"]}]})",
       "out",
       "wire.json: wires[0].from: must be a pair [instance, pin], such as [\"clock\", \"Pulse "
       "Out\"], not a text"},
      {"fine.json", pacerPatch(R"("length": 100)"), "",
       "-o names the folder for the results, such as -o out; it is empty"},
  };
  for (const auto& c : cases) {
    if (!c.patch.empty()) write(c.name, c.patch);
    const Said said = modhost("render " + std::string(c.name) + " -o " + quoted(c.output));
    EXPECT_EQ(said.status, 2) << c.name;
    EXPECT_EQ(said.output.rfind("modhost: " + c.message, 0), 0u) << said.output;
    EXPECT_EQ(lineCount(said.output), 1) << said.output;
  }
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

TEST_F(CommandLine, RefusesOutputsCsvPastAGigabyteUnlessAsked) {
  write("long.json", pacerPatch(R"("length": "10800s")"));
  const Said said = modhost("render long.json -o out");
  EXPECT_EQ(said.status, 2);
  EXPECT_EQ(said.output.rfind("modhost: long.json: outputs.csv would hold a row for each of "
                              "518400000 samples, about 19",
                              0),
            0u)
      << said.output;
  EXPECT_NE(said.output.find(" GB; for only the changes add \"csv\": \"changes\" to the patch or "
                             "give --csv changes, or give --force to write it all\n"),
            std::string::npos)
      << said.output;
  EXPECT_FALSE(fs::exists(folder_ / "out"));
  EXPECT_FALSE(fs::exists(folder_ / ".out.rendering-1"));
}

TEST_F(CommandLine, ARenderRemovesWorkFoldersLeftBehindForItsTargetAndSaysSo) {
  write("short.json", pacerPatch(R"("length": 100)"));
  fs::create_directories(folder_ / ".out.rendering-3");
  write(".out.rendering-3/outputs.csv", "sample,seconds\n0,0\n");
  fs::create_directories(folder_ / ".other.rendering-1");  // another target's: it may be running
  const Said said = modhost("render short.json -o out");
  EXPECT_EQ(said.status, 0) << said.output;
  EXPECT_NE(said.output.find("modhost: removed " + (folder_ / ".out.rendering-3").string() +
                             ", left by a render that did not finish\n"),
            std::string::npos)
      << said.output;
  EXPECT_FALSE(fs::exists(folder_ / ".out.rendering-3"));
  EXPECT_TRUE(fs::exists(folder_ / ".other.rendering-1"));
  EXPECT_TRUE(fs::exists(folder_ / "out" / "events.csv"));
}

// Ctrl-C, SIGTERM or a closed terminal in the middle of a long render: the work folder goes,
// nothing is left.
TEST_F(CommandLine, AnInterruptedRenderRemovesItsWorkFolder) {
  write("hour.json", pacerPatch(R"("length": "3600s", "csv": "changes")"));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string modhostPath = NALTO_MODHOST;
    const std::string patch = (folder_ / "hour.json").string();
    const std::string out = (folder_ / "out").string();
    std::vector<char*> arguments = {
        const_cast<char*>(modhostPath.c_str()), const_cast<char*>("render"),
        const_cast<char*>(patch.c_str()),       const_cast<char*>("-o"),
        const_cast<char*>(out.c_str()),         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "said.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    ASSERT_EQ(
        posix_spawn(&child, modhostPath.c_str(), &actions, nullptr, arguments.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const fs::path work = folder_ / ".out.rendering-1";
    for (int wait = 0; wait < 6000 && !fs::exists(work / "events.csv") &&
                       !fs::exists(work / "output-changes.csv");
         ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(work)) << "the render never began";
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(contents(folder_ / "said.txt").find("the unfinished render was removed"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(out));
  }
}

// A "steps" signal moves like a knob: each step reaches the module as a one-off status, which
// wakes it. Here Stepgate idles with "Input" held high until "Reset" steps to 0 and must let go
// of its step.
TEST_F(CommandLine, AStepsSignalWakesAnIdleModuleAtEachStep) {
  write("reset.json", R"({"module": ")" + std::string(NALTO_STEPGATE_LIBRARY) + R"(",
      "length": 4000, "csv": "changes",
      "streams": {"Input": 1, "1": 0.7, "Reset": {"steps": [[0, 10], [2000, 0]]}}})");
  const Said said = modhost("render reset.json -o out");
  ASSERT_EQ(said.status, 0) << said.output;
  const std::string events = contents(folder_ / "out" / "events.csv");
  EXPECT_NE(events.find(",in,18,\"Reset\",status,1,"), std::string::npos) << events;
  EXPECT_NE(events.find("2000,0.0416666667,host,-1,\"\",wake,"), std::string::npos) << events;
  const std::string changes = contents(folder_ / "out" / "output-changes.csv");
  EXPECT_NE(changes.find("2000,0.0416666667,19,\"Output\",0\n"), std::string::npos) << changes;
}

// A length that is no whole number of blocks: the last block plays whole, but nothing past the
// length is recorded. Arpline's gate rises every 1000 samples; the one at 6000 lies past the end.
TEST_F(CommandLine, NothingPastTheLengthIsRecorded) {
  write("arp.json", R"({"module": ")" + std::string(NALTO_ARPLINE_LIBRARY) + R"(",
      "length": 5990, "blockSize": 512, "lists": {"On/Off": "On"},
      "streams": {"Gate": {"pulses": {"period": 1000, "duty": 0.5}}},
      "midi": [{"at": 0, "noteOn": 60}]})");
  const Said said = modhost("render arp.json -o out");
  ASSERT_EQ(said.status, 0) << said.output;
  std::istringstream events(contents(folder_ / "out" / "events.csv"));
  std::string row;
  std::getline(events, row);
  int64_t last = 0;
  while (std::getline(events, row)) last = std::max<int64_t>(last, std::stoll(row));
  EXPECT_LT(last, 5990);
  const std::string midi = contents(folder_ / "out" / "midi-out.mid");
  int midiNotesOn = 0;
  for (size_t at = 0; at + 2 < midi.size(); ++at)
    midiNotesOn += static_cast<uint8_t>(midi[at]) == 0x90 && midi[at + 1] == 60 && midi[at + 2] > 0;
  EXPECT_EQ(midiNotesOn, 6) << "gate rises at 0, 1000, ... 5000";
}

// The host's own changes are rows of events.csv where they took effect: the block start after
// the sample asked for.
TEST_F(CommandLine, EventsListTheHostsOwnChanges) {
  write("tempo.json", pacerPatch(R"("length": 4096, "blockSize": 1024, "csv": "changes",
      "host": {"tempo": [[0, 120], [1500, 90]], "transport": [[2048, true]]})"));
  const Said said = modhost("render tempo.json -o out");
  ASSERT_EQ(said.status, 0) << said.output;
  const std::string events = contents(folder_ / "out" / "events.csv");
  for (const char* row :
       {"0,0,host,-1,\"\",tempo,120,\"120 bpm\"\n", "0,0,host,-1,\"\",transport,0,\"stopped\"\n",
        "0,0,host,-1,\"\",song position,0,\"song position 0 beats\"\n",
        "2048,0.0426666667,host,-1,\"\",tempo,90,\"90 bpm (asked for at sample 1500, read at the "
        "next block start)\"\n",
        "2048,0.0426666667,host,-1,\"\",transport,1,\"running\"\n"})
    EXPECT_NE(events.find(row), std::string::npos) << row << "\nnot in\n" << events;
}

}  // namespace
}  // namespace nalto::modhost
