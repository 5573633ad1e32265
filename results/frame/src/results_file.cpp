#include "results_file.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include <vexa/win/regular_file.h>
#include <vexa/win/replacing_file.h>
#include <vexa/win/windows1252.h>

#include "byte_fields.h"
#include "model_definition.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

constexpr int16_t kOtherKindFirst = 3800, kOtherKindLast = 3998;
constexpr int16_t kVersion35First = 3001, kVersion35Last = 3999;
constexpr int32_t kGraphLimit = 1000;
constexpr int16_t kOverlayLimit = 10;
constexpr int32_t kSimulationLimit = 10000;
// Far above what the limits on graphs, simulations and lists let a results file hold.
constexpr std::uintmax_t kLargestResultsFile = std::uintmax_t(256) << 20;
// The smallest a stored item can take: its texts' NULs and its numbers.
constexpr std::size_t kTargetBytes = 10 * (8 + 4);
constexpr std::size_t kSmallestOutput = 8 + 2 + 8 + 2 + 4 + kTargetBytes;
constexpr std::size_t kSmallestInput = 5 + 8 + 2 + 4 + kTargetBytes;
constexpr std::size_t kSmallestInputFunction = 1 + 4 + 25 * 3 + 12 + 2 + 2 + 4 + 2 + 1 + 4;
constexpr std::size_t kSmallestRange = 2 + 2 + 1;
constexpr std::size_t kSmallestSheetTab = 1 + 4 + 50 * (4 + 24 + 1);
// A window-state block shorter than this is not read: the window state on show stays.
constexpr std::size_t kSmallestWindowState = 10;

// How a field of the current layout stands in a version-3.5 file: a Long there held as an Integer, or a
// value read and dropped.
enum class In35 { Integer, Dropped };

// Fields of one graph record, pass by pass: i Integer, l Long, f Single, d Double, s text; O the record's
// overlay count (an Integer), P the drawn points (set count, points per set, then X and Y Singles), V the
// overlay entries of pass 5.
constexpr std::string_view kGraphPasses[] = {
    "liliiifffffiiOiiiiiiilllllliilll"
    "iiiiiiiiisiifssfffffssssP",
    "iffff",
    "illillillillillillillillillill",
    "diiiffif",
    "fddiiiislii"
    "iiiiiiV"
    "iiiiiii"
    "ffiiiiiissi",
};
constexpr std::string_view kOverlayEntry = "iliiiili";
// Version-3.5 files: indexes, counts and the simulation as Integers, three Integers per overlay entry, and
// no passes 4 and 5.
constexpr std::string_view kGraphPasses35[] = {
    "iiiiii"
    "fffff"
    "iiO"
    "iiiiiii"
    "i"
    "lllll"
    "ii"
    "iii"
    "iiiiiiiiisiifssfffffssssP",
    "iffff",
    "iiiiiiiiiiiiiiiiiiiiiiiiiiiiii",
};

// The results on show as a file holds them: read into this first, so that a damaged file changes nothing.
struct FileImage {
  RunSettings settings;
  DisplayDefaults defaults;
  ResultLists lists;
  StoredResultsState stored;
  int16_t resultsAvailable = 0;
  int32_t ResultsStamp = 0, SimulationCount = 0, IterationCount = 0;
  int16_t headValue1 = 0;
};

// Writes fields; shares the field walks below with Reader.
class Writer {
 public:
  template <typename T>
  void num(const T& value) {
    out.put(value);
  }
  template <typename T>
  void num(const T& value, In35) {
    out.put(value);
  }
  void text(const std::string& value) { out.putText(value); }
  void scenarioText(const std::string& value) { out.putText(value); }
  template <typename T>
  void reserved(int n) {
    for (int i = 0; i < n; ++i) out.put(T{});
  }
  void reservedText(int n) {
    for (int i = 0; i < n; ++i) out.putText("");
  }
  // A list indexed from `base`; its count as a field of type Count.
  template <typename Count, typename List>
  void count(List& list, std::size_t, std::size_t base, bool = false) {
    out.put(static_cast<Count>(list.size() - base));
  }
  int32_t simulations(FileImage&, int32_t count) { return count; }
  void pair(const std::vector<ListTargetPair>& pairs, int32_t simulation) {
    const auto at = static_cast<std::size_t>(simulation);
    const ListTargetPair pair = at < pairs.size() ? pairs[at] : missingPair;
    out.put(pair.lowPercent);
    out.put(pair.highPercent);
  }
  // A time text: empty, or type 8 with a two-byte length and the characters.
  void variant(const std::string& value) {
    if (value.empty()) {
      out.put(int16_t{0});
      return;
    }
    const std::string bytes = vexa::win::utf8ToWindows1252(value);
    out.put(int16_t{8});
    out.put(static_cast<int16_t>(std::min<std::size_t>(bytes.size(), INT16_MAX)));
    out.putBytes(std::string_view(bytes).substr(0, INT16_MAX));
  }

  FieldWriter out;
  // What a record without targets for a simulation shows, as a reader takes it.
  ListTargetPair missingPair;
};

class Reader {
 public:
  // Older files hold the scenario texts bare: as many characters as the program's own texts have.
  Reader(std::string_view bytes, bool terminatedScenarioTexts, bool version35 = false)
      : in(bytes), terminatedScenarioTexts_(terminatedScenarioTexts), version35_(version35) {}

  template <typename T>
  void num(T& value) {
    in.get(value);
  }
  template <typename T>
  void num(T& value, In35 rule) {
    if (!version35_) return num(value);
    if (rule == In35::Dropped) {
      T ignored{};
      in.get(ignored);
      return;
    }
    int16_t narrow = 0;
    if (in.get(narrow)) value = narrow;
  }
  void text(std::string& value) { in.getText(value); }
  void scenarioText(std::string& value) {
    if (terminatedScenarioTexts_) return text(value);
    std::string raw;
    if (in.getBytes(vexa::win::utf8ToWindows1252(value).size(), raw)) value = vexa::win::windows1252ToUtf8(raw);
  }
  template <typename T>
  void reserved(int n) {
    for (int i = 0; i < n; ++i) {
      T ignored{};
      in.get(ignored);
    }
  }
  void reservedText(int n) {
    std::string ignored;
    for (int i = 0; i < n; ++i) in.getText(ignored);
  }
  // A count the rest of the file cannot hold is damage, not a reason to allocate.
  // `narrowIn35`: the count is an Integer in version-3.5 files.
  template <typename Count, typename List>
  void count(List& list, std::size_t smallest, std::size_t base, bool narrowIn35 = false) {
    Count n = -1;
    if (version35_ && narrowIn35) {
      int16_t narrow = -1;
      if (in.get(narrow)) n = narrow;
    } else {
      in.get(n);
    }
    if (in.failed() || n < 0 || static_cast<int64_t>(n) > kVariableLimit ||
        static_cast<std::size_t>(n) * smallest > in.remaining()) {
      in.fail();
      n = 0;
    }
    list.assign(static_cast<std::size_t>(n) + base, {});
  }
  // The simulations whose list-target pairs follow: 0 when the file cannot hold them.
  int32_t simulations(FileImage& image, int32_t count) {
    const std::size_t records = image.lists.outputs.size() + image.lists.inputs.size() - 2;
    if (in.failed() || count < 0 || count > kSimulationLimit ||
        static_cast<std::size_t>(count) * records * 2 * sizeof(double) > in.remaining()) {
      in.fail();
      return 0;
    }
    const auto size = static_cast<std::size_t>(count) + 1;
    for (auto& output : image.lists.outputs) output.SimPairs.resize(size);
    for (auto& input : image.lists.inputs) input.SimPairs.resize(size);
    return count;
  }
  void pair(std::vector<ListTargetPair>& pairs, int32_t simulation) {
    if (in.failed()) return;
    auto& pair = pairs.at(static_cast<std::size_t>(simulation));
    in.get(pair.lowPercent);
    in.get(pair.highPercent);
  }
  void variant(std::string& value) {
    int16_t type = -1;
    if (!in.get(type) || type == 0) {
      if (type == 0) value.clear();
      return;
    }
    int16_t length = -1;
    std::string raw;
    if (type != 8 || !in.get(length) || length < 0) {
      in.fail();
      return;
    }
    if (in.getBytes(static_cast<std::size_t>(length), raw)) value = vexa::win::windows1252ToUtf8(raw);
  }

  FieldReader in;

 private:
  bool terminatedScenarioTexts_;
  bool version35_;
};

template <typename Io, typename Target>
void Targets(Io& io, Target& record) {
  for (int n = 1; n < kTargetCount; ++n) {
    io.num(record.TargetValue[n]);
    io.num(record.TargetPercent[n]);
  }
}

template <typename Io, typename Image>
void Head(Io& io, Image& m) {
  auto& s = m.stored;
  auto& d = m.defaults;
  auto& r = m.settings;
  auto& l = m.lists;
  io.num(s.varyRangeHigh);
  io.num(s.varyRangeLow);
  io.num(s.varySteps);
  io.num(s.varyStepMode);
  for (auto& value : s.whatIfInts) io.num(value);
  io.num(s.whatIfValues[0]);
  io.num(s.whatIfValues[1]);
  for (auto* text : {&d.ScenarioText1, &d.ScenarioText2, &d.ScenarioText3}) io.scenarioText(*text);
  io.template reserved<int16_t>(2);
  for (auto& value : s.whatIfSwitches) io.num(value);
  io.template reserved<int16_t>(3);
  for (std::size_t k = 2; k < 6; ++k) io.num(s.whatIfValues[k]);
  io.template reserved<int16_t>(4);
  io.num(d.SensitivityGraphType);
  io.num(s.displayInt1);
  io.num(s.displayInt2);
  io.template reserved<int16_t>(4);
  for (auto* value :
       {&d.DefaultBins, &d.DefaultGraphType, &d.DefaultHistogramStyle, &d.reserved1, &d.DefaultCumulativeStyle})
    io.num(*value);
  io.num(d.GraphColour[0]);
  io.num(d.GraphColour[1], In35::Dropped);
  io.num(d.GraphColour[2]);
  io.num(d.GraphColour[3]);
  io.template reserved<int16_t>(2);
  io.num(r.Simulations, In35::Integer);
  io.num(r.Iterations);
  io.num(m.SimulationCount, In35::Integer);
  io.num(m.IterationCount);
  for (auto* value : {&r.SamplingType, &r.Seed, &r.RecalcMode, &r.PauseOnError, &r.UpdateDisplay, &r.RunMacro})
    io.num(*value);
  io.text(s.runTimeText);
  io.num(r.runWord);
  io.template reserved<int16_t>(2);
  io.num(s.runInts[0]);
  io.num(s.runInts[1]);
  io.num(r.CollectInputSamples);
  io.num(s.runInts[2]);
  io.num(s.runInts[3]);
  io.num(r.MacroTiming);
  io.text(r.MacroName);
  io.num(s.listBySimulation);
  io.template reserved<int16_t>(3);
  io.num(m.ResultsStamp);
  io.num(m.resultsAvailable);
  io.template count<int32_t>(l.outputs, kSmallestOutput, 1, true);
  io.template count<int32_t>(l.inputFunctions, kSmallestInputFunction, 1);
  io.template count<int32_t>(l.inputs, kSmallestInput, 1);
  io.num(m.headValue1);
  io.template reserved<int16_t>(2);
  io.template reserved<uint32_t>(3);
  io.template reserved<int16_t>(1);
  io.num(s.headValue);
  io.template count<int16_t>(l.RangeMemberLists, kSmallestRange, 1);
  for (std::size_t i = 1; i < l.RangeMemberLists.size(); ++i) {
    io.reservedText(2);
    io.template reserved<int16_t>(1);
    io.text(l.RangeMemberLists[i]);
  }
  for (std::size_t i = 1; i < l.inputFunctions.size(); ++i) {
    auto& f = l.inputFunctions[i];
    io.text(f.functionText);
    io.num(f.cellCount);
    io.template reserved<int16_t>(1);
    for (std::size_t k = 0; k < f.cellTexts.size(); ++k) {
      io.text(f.cellTexts[k]);
      io.num(f.cellFlags[k]);
    }
    for (auto* value : {&f.theoMin, &f.theoMean, &f.theoMax}) io.num(*value);
    io.text(f.inputCell);
    io.text(f.projectField3);
    io.num(f.occurrenceCount);
    for (auto* text : {&f.workbookFile, &f.projectFile, &f.formulaText, &f.inputName}) io.text(*text);
    io.num(f.functionMode);
    io.text(f.correlationText);
    for (auto& flag : f.correlationFlags) io.num(flag);
  }
  for (std::size_t i = 1; i < l.inputs.size(); ++i) {
    auto& in = l.inputs[i];
    for (auto* text : {&in.FunctionText, &in.Cell, &in.dateFlagText, &in.WorkbookName, &in.Name}) io.text(*text);
    io.num(in.FilterMinimum);
    io.num(in.FilterMaximum);
    io.num(in.FilterType);
    io.num(in.ValueCount);
    Targets(io, in);
  }
  for (std::size_t i = 1; i < l.outputs.size(); ++i) {
    auto& o = l.outputs[i];
    for (auto* text : {&o.Cell, &o.Description, &o.WorkbookName, &o.Name, &o.unusedText}) io.text(*text);
    io.num(o.RangeNumber);
    io.num(o.FilterMinimum);
    io.num(o.FilterMaximum);
    io.num(o.FilterType);
    io.num(o.ValueCount);
    for (std::size_t k = 1; k <= 3; ++k) io.text(o.ScenarioText[k]);
    Targets(io, o);
  }
}

// The window-state block up to its graph flags, whose count the file does not hold.
template <typename Io, typename Image>
void WindowStateToGraphFlags(Io& io, Image& m) {
  auto& r = m.settings;
  auto& s = m.stored;
  auto& l = m.lists;
  io.num(r.monitorConvergence);
  io.num(r.convergenceInterval);
  io.num(r.autoStop);
  io.num(r.convergencePercent);
  io.num(s.stateInt1);
  for (auto& value : s.stateValues) io.num(value);
  for (std::size_t i = 1; i < l.inputs.size(); ++i) {
    io.num(l.inputs[i].colourRow);
    io.num(l.inputs[i].windowStateLong);
  }
  for (auto& value : s.inputSelection) io.num(value);
}

// The graph flags, as many as `graphFlags` of the image is sized for by the caller.
template <typename Io, typename Image>
void GraphFlags(Io& io, Image& m) {
  for (auto& value : m.stored.graphFlags) io.num(value);
}

// The rest of the window-state block after the graph flags, and the sheet tabs. Version-3.5 files end
// after field 15 of the window state.
template <typename Io, typename Image>
void WindowStateAfterGraphFlags(Io& io, Image& m, bool version35 = false) {
  auto& s = m.stored;
  auto& l = m.lists;
  for (std::size_t i = 1; i < l.inputFunctions.size(); ++i) {
    auto& f = l.inputFunctions[i];
    io.num(f.stateFlag);
    for (auto& text : f.stateTexts) io.text(text);
  }
  for (std::size_t i = 1; i < l.inputs.size(); ++i) io.num(l.inputs[i].isDate);
  for (std::size_t i = 1; i < l.outputs.size(); ++i) {
    io.num(l.outputs[i].isDate);
    io.text(l.outputs[i].RangeName);
  }
  for (std::size_t i = 1; i < l.inputs.size(); ++i) io.num(l.inputs[i].samplePlacingErrors);
  io.num(s.stateInt2);
  if (version35) return;
  const int32_t simulations = io.simulations(m, m.SimulationCount);
  for (int32_t sim = 1; sim <= simulations; ++sim)
    for (std::size_t i = 1; i < l.outputs.size(); ++i) io.pair(l.outputs[i].SimPairs, sim);
  for (int32_t sim = 1; sim <= simulations; ++sim)
    for (std::size_t i = 1; i < l.inputs.size(); ++i) io.pair(l.inputs[i].SimPairs, sim);
  for (std::size_t i = 1; i < l.outputs.size(); ++i) {
    io.text(l.outputs[i].SheetName);
    io.num(l.outputs[i].PositionInRange);
  }
  for (std::size_t i = 1; i < l.inputs.size(); ++i) io.text(l.inputs[i].SheetName);
  io.variant(s.runStartTime);
  io.variant(s.runEndTime);
  io.template count<int16_t>(s.sheetTabs, kSmallestSheetTab, 0);
  io.num(s.currentTab);
  for (auto& tab : s.sheetTabs) io.text(tab.caption);
  for (auto& tab : s.sheetTabs) {
    io.num(tab.value);
    for (auto& slot : tab.windows) {
      io.num(slot.kind);
      io.num(slot.flags);
      for (auto& value : slot.values) io.num(value);
      io.text(slot.caption);
    }
  }
}

// Walks one pass's fields: reads them when `in` is given, else writes zeros for a blank record.
void GraphFields(std::string_view fields, FieldReader* in, FieldWriter* out, int16_t& overlays) {
  for (const char kind : fields) {
    switch (kind) {
      case 'i':
      case 'O': {
        int16_t value = 0;
        if (in != nullptr)
          in->get(value);
        else
          out->put(value);
        if (kind == 'O') {
          if (in != nullptr && (value < 0 || value > kOverlayLimit)) in->fail();
          overlays = value;
        }
        break;
      }
      case 'l':
      case 'f':
        if (in != nullptr)
          in->skip(4);
        else
          out->put(int32_t{0});
        break;
      case 'd':
        if (in != nullptr)
          in->skip(8);
        else
          out->put(double{0});
        break;
      case 's': {
        std::string ignored;
        if (in != nullptr)
          in->getText(ignored);
        else
          out->putText("");
        break;
      }
      case 'P': {
        int16_t sets = 0, points = 0;
        if (in == nullptr) {
          out->put(sets);
          out->put(points);
        } else if (!in->get(sets) || !in->get(points) || sets < 0 || points < 0 ||
                   !in->skip(std::size_t(sets) * std::size_t(points) * 2 * sizeof(float))) {
          in->fail();
        }
        break;
      }
      case 'V':
        for (int16_t k = 0; k < overlays; ++k) GraphFields(kOverlayEntry, in, out, overlays);
        break;
    }
  }
}

// A graph block of one blank record, for results without graph definitions of their own.
std::string BlankGraphBlock() {
  FieldWriter out;
  out.put(int32_t{0});
  int16_t overlays = 0;
  for (std::string_view pass : kGraphPasses) GraphFields(pass, nullptr, &out, overlays);
  return out.bytes();
}

// Passes over a graph block: its records' count (graphCount + 1), or nothing when it is damaged.
template <typename GraphCount>
std::optional<int32_t> PassGraphBlock(FieldReader& in, std::span<const std::string_view> passes) {
  GraphCount graphCount = -1;
  if (!in.get(graphCount) || graphCount < 0 || graphCount > kGraphLimit) return std::nullopt;
  std::vector<int16_t> overlays(static_cast<std::size_t>(graphCount) + 1);
  for (std::string_view pass : passes)
    for (auto& count : overlays) GraphFields(pass, &in, nullptr, count);
  if (in.failed()) return std::nullopt;
  return static_cast<int32_t>(graphCount) + 1;
}

std::optional<int32_t> PassGraphBlock(FieldReader& in) { return PassGraphBlock<int32_t>(in, kGraphPasses); }

// Settings out of range take their defaults, as each is read.
void CorrectHead(FileImage& m) {
  if (m.defaults.GraphColour[0] > 15) m.defaults.GraphColour = {15, 0, 15, 4, 15};
}

void CorrectWindowState(FileImage& m) {
  auto& r = m.settings;
  if (r.monitorConvergence != 0 && r.monitorConvergence != 1) r.monitorConvergence = 1;
  if (r.convergenceInterval < 50 || r.convergenceInterval > 1000) r.convergenceInterval = 100;
  if (r.autoStop != 0 && r.autoStop != 1) r.autoStop = 0;
  if (!(r.convergencePercent > 0 && r.convergencePercent <= 5)) r.convergencePercent = 1.5F;
  const int32_t inputs = static_cast<int32_t>(m.lists.inputs.size()) - 1;
  for (auto& input : m.stored.inputSelection)
    if (input <= 0 || input > inputs) input = 0;
  auto correct = [&](std::vector<ListTargetPair>& pairs) {
    for (std::size_t sim = 1; sim < pairs.size(); ++sim)
      if (!(pairs[sim].lowPercent > 0 && pairs[sim].lowPercent <= 100))
        pairs[sim] = {m.defaults.DelimiterLeftPercent, m.defaults.DelimiterRightPercent};
  };
  for (std::size_t i = 1; i < m.lists.outputs.size(); ++i) correct(m.lists.outputs[i].SimPairs);
  for (std::size_t i = 1; i < m.lists.inputs.size(); ++i) correct(m.lists.inputs[i].SimPairs);
}

// Whether the window state after `records` graph flags, read from where `from` stands into `scratch`,
// ends with the file. Only the bytes decide, so one scratch image serves every try.
bool ReadsToEndAfter(const Reader& from, std::size_t records, FileImage& scratch, bool version35) {
  Reader io = from;
  if (!io.in.skip(records * sizeof(int16_t))) return false;
  WindowStateAfterGraphFlags(io, scratch, version35);
  return !io.in.failed() && io.in.atEnd();
}

FileImage ImageOf(const ResultsProgram& p) {
  return {p.settings,     p.defaults,        p.lists,          p.stored,    p.resultsAvailable,
          p.ResultsStamp, p.SimulationCount, p.IterationCount, p.headValue1};
}

// The what-if vary settings of a file's window state go to the engine for the next what-if run.
void HandVaryDefaultsToEngine(const ResultsProgram& program) {
  const StoredResultsState& s = program.stored;
  const double change = std::fabs(static_cast<double>(s.varyRangeLow));
  RESULTS_ENGINE(program.engine, VXK_SetVaryDefaults, int16_t(0), -change, change, program.whatIfOptions[0],
                 s.varySteps, s.varyStepMode, program.whatIfDistribution.c_str());
  RESULTS_ENGINE(program.engine, VXK_VaryMultiGroupSize, int16_t(0), program.whatIfOptions[1]);
}

// Reads a file of the current layout or of version 3.5 into the program: a damaged file, or one that
// does not end where its last block does, changes nothing. `loadEngineData` runs for a version-3.5 file
// with results once the file has been read whole.
void ReadLayout(ResultsProgram& program, std::string_view bytes, const std::string& name, bool version35,
                const std::function<void()>& loadEngineData) {
  const auto damaged = [&] { return ResultsFileError(name + " is damaged"); };

  int16_t version = 0;
  FieldReader versionField(bytes);
  if (!versionField.get(version)) throw damaged();
  if (version35 && (version < kVersion35First || version > kVersion35Last))
    throw ResultsFileVersionError("Not a valid " + program.ProgramTitle + " 3.0 or higher datafile!");
  Reader io(bytes.substr(sizeof version), version >= kResultsFileVersion, version35);
  FileImage image = ImageOf(program);
  image.lists = ResultLists();
  Head(io, image);
  // The window state, written with every save, holds list targets per simulation: a count it cannot hold
  // would make a file that does not open again.
  if (io.in.failed() || image.SimulationCount < 0 || image.SimulationCount > kSimulationLimit) throw damaged();
  // The correlation matrix has a row for each correlated input function: an index past their number is
  // damage, and would size a matrix of its square.
  const auto functions = static_cast<int32_t>(image.lists.inputFunctions.size()) - 1;
  for (std::size_t i = 1; i < image.lists.inputFunctions.size(); ++i)
    if (image.lists.inputFunctions[i].correlationFlags[0] > functions) throw damaged();
  CorrectHead(image);

  const bool whatIfFile = version >= kOtherKindFirst && version <= kOtherKindLast;
  if (!whatIfFile) image.stored.fileVersion = version;
  int32_t graphCount = program.graphCount;
  std::optional<int32_t> records;
  if (image.resultsAvailable == 1 && version35) {
    // Graph definitions of that version are passed over: none comes back.
    if (!whatIfFile && !PassGraphBlock<int16_t>(io.in, kGraphPasses35)) throw damaged();
    image.stored.graphBlock.clear();
    if (!whatIfFile) graphCount = 0;
    records = graphCount + 1;
  } else if (image.resultsAvailable == 1) {
    // A what-if file's graph definitions are passed over, not taken.
    const std::size_t start = io.in.position();
    records = PassGraphBlock(io.in);
    if (!records) throw damaged();
    image.stored.graphBlock =
        whatIfFile ? std::string() : std::string(bytes.substr(sizeof version + start, io.in.position() - start));
    if (!whatIfFile) graphCount = *records - 1;
  } else {
    image.stored.graphBlock.clear();
  }
  if (whatIfFile) image.resultsAvailable = 0;

  bool windowStateRead = false;
  if (io.in.remaining() > 0) {
    if (io.in.remaining() < kSmallestWindowState) throw damaged();
    WindowStateToGraphFlags(io, image);
    // New files carry one flag per graph record of their block (one without a block). Older files carry
    // the writer's graph count, unknown without a block: take the count with which the rest of the file
    // reads exactly to its end.
    std::vector<std::size_t> counts;
    if (records)
      counts.push_back(static_cast<std::size_t>(*records));
    else if (version >= kResultsFileVersion)
      counts.push_back(1);
    else {
      counts.push_back(static_cast<std::size_t>(program.graphCount) + 1);
      for (std::size_t n = 1; n <= kGraphLimit + 1; ++n) counts.push_back(n);
    }
    // Each count is tried from where the flags begin, reading the window state before them once: tries
    // that read it again, with its flags, for each count took time in the square of the file's size.
    FileImage scratch = image;
    const auto fits =
        std::ranges::find_if(counts, [&](std::size_t n) { return ReadsToEndAfter(io, n, scratch, version35); });
    if (fits == counts.end()) throw damaged();
    image.stored.graphFlags.assign(*fits, 0);
    GraphFlags(io, image);
    WindowStateAfterGraphFlags(io, image, version35);
    CorrectWindowState(image);
    windowStateRead = true;
  }
  if (version35 && image.resultsAvailable == 1 && loadEngineData) loadEngineData();

  program.settings = image.settings;
  program.defaults = image.defaults;
  program.lists = std::move(image.lists);
  program.lists.OutputCount = static_cast<int32_t>(program.lists.outputs.size() - 1);
  program.lists.InputCount = static_cast<int32_t>(program.lists.inputs.size() - 1);
  program.lists.OutputRangeCount = static_cast<int16_t>(program.lists.RangeMemberLists.size() - 1);
  // The file keeps each record's sheet and workbook, not the flags drawn from them.
  NoteSheetsAndWorkbooks(program.lists);
  program.stored = std::move(image.stored);
  program.resultsAvailable = image.resultsAvailable;
  program.ResultsStamp = image.ResultsStamp;
  program.SimulationCount = image.SimulationCount;
  program.IterationCount = image.IterationCount;
  program.headValue1 = image.headValue1;
  program.graphCount = graphCount;
  // The summary list shows one row per simulation exactly when there are several.
  program.stored.listBySimulation = program.SimulationCount > 1 ? 1 : 0;
  if (windowStateRead) HandVaryDefaultsToEngine(program);
}

std::string FileBytes(const std::filesystem::path& file) {
  try {
    return vexa::win::readRegularFile(file, kLargestResultsFile);
  } catch (const std::system_error& error) {
    throw ResultsFileError("Can't open the results file: " + std::string(error.what()));
  }
}

}  // namespace

std::string ResultsFileBytes(const ResultsProgram& program) {
  FileImage image = ImageOf(program);
  // Settings that every reader replaces by its defaults (a run without convergence monitoring leaves an
  // interval of 0) are written as they will be read, so that a file read back is written again byte for byte.
  CorrectHead(image);
  CorrectWindowState(image);
  Writer io;
  io.missingPair = {image.defaults.DelimiterLeftPercent, image.defaults.DelimiterRightPercent};
  io.out.put(kResultsFileVersion);
  Head(io, image);
  std::size_t records = 1;
  if (image.resultsAvailable == 1) {
    const std::string block = image.stored.graphBlock.empty() ? BlankGraphBlock() : image.stored.graphBlock;
    FieldReader count(block);
    records = PassGraphBlock(count).value_or(1);
    io.out.putBytes(block);
  }
  // The flags are written for exactly the graph records of the block, so that a reader never guesses.
  image.stored.graphFlags.resize(records, 0);
  WindowStateToGraphFlags(io, image);
  GraphFlags(io, image);
  WindowStateAfterGraphFlags(io, image);
  return io.out.bytes();
}

void WriteResultsFile(const ResultsProgram& program, const std::filesystem::path& file) {
  if (!vexa::win::replaceFileContent(file, ResultsFileBytes(program), vexa::win::ReplacingFile::Permissions::Private,
                                     vexa::win::ReplacingFile::Links::WrittenThrough)) {
    // The system's reason (a full disk, no permission) is the part the user can act on.
    const int error = errno;
    throw ResultsFileError("Can't write the results file " + file.string() + ": " +
                           vexa::win::replaceFailureReason(file, error));
  }
}

void ReadResultsFile(ResultsProgram& program, const std::filesystem::path& file) {
  ReadResultsBytes(program, FileBytes(file), file.string());
}

void ReadResultsBytes(ResultsProgram& program, std::string_view bytes, const std::string& name) {
  ReadLayout(program, bytes, name, false, {});
}

void ReadVersion35Bytes(ResultsProgram& program, std::string_view bytes, const std::string& name,
                        const std::function<void()>& loadEngineData) {
  ReadLayout(program, bytes, name, true, loadEngineData);
}

void LoadVersion35File(ResultsProgram& program, const std::filesystem::path& file) {
  const std::string path = file.string();
  // The engine's data of the results lie beside the file, under its name ending in "SID".
  const std::string companion = CompanionFileName(file).string();
  ReadVersion35Bytes(program, FileBytes(file), path, [&] {
    RESULTS_ENGINE(program.engine, VXK_LoadReview, int16_t(0), program.EngineHandle, companion.c_str());
  });
}

std::filesystem::path CompanionFileName(const std::filesystem::path& file) {
  std::string name = file.string();
  name.resize(name.size() - std::min<std::size_t>(3, name.size()));
  return name + "SID";
}

std::filesystem::path WithFileExtension(const std::filesystem::path& chosen, std::string_view extension) {
  const std::string name = chosen.filename().string();
  auto upper = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
  };
  if (name.size() >= extension.size() &&
      upper(name.substr(name.size() - extension.size())) == upper(std::string(extension)))
    return chosen;
  std::filesystem::path result = chosen;
  return result.replace_extension(extension);
}

bool SaveResultsAs(const ResultsProgram& program, const std::filesystem::path& chosen,
                   const std::function<bool(const std::filesystem::path&)>& confirmOverwrite) {
  const std::filesystem::path file = WithFileExtension(chosen, ".SIM");
  // The overwrite question was answered for the chosen name only.
  if (file != chosen && std::filesystem::exists(file) && !confirmOverwrite(file)) return false;
  WriteResultsFile(program, file);
  return true;
}

}  // namespace vxkrslts
