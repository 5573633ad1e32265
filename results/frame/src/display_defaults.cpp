/*
 * Turns a DisplayDefaults into the bytes of the defaults file and back, and loads or replaces that
 * file. Encoding and decoding walk the same two field visitors, with the first scenario text ahead
 * of them and two recoded flags between them. Decoding works on the caller's values, so what the
 * bytes do not supply stays as passed in, and then repairs ranges or resets most graph settings
 * when the first text is empty.
 */
#include "display_defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>

#include <vexa/win/replacing_file.h>

#include "byte_fields.h"

namespace vxkrslts {
namespace {

constexpr int16_t kStoredOn = 1;
constexpr int16_t kStoredOff = 2;

// Every field of the file, in order, through one visitor: the writer and the reader cannot disagree.
template <typename Visitor>
void VisitFields(DisplayDefaults& d, Visitor&& field) {
  // Order and field types are the file format: moving a field or changing its width shifts
  // everything after it. The first scenario text is left out because the decoder must see it
  // before it reads on.
  field(d.ScenarioText2);
  field(d.ScenarioText3);
  field(d.DefaultBins);
  field(d.DefaultGraphType);
  field(d.DefaultHistogramStyle);
  field(d.reserved1);
  field(d.DefaultCumulativeStyle);
  for (int32_t& colour : d.GraphColour) field(colour);
  field(d.DefaultXTicks);
  field(d.DefaultYTicks);
  field(d.SummaryInnerUpper);
  field(d.SummaryInnerLower);
  field(d.SummaryInnerKind);
  field(d.SummaryOuterUpper);
  field(d.SummaryOuterLower);
  field(d.SummaryOuterKind);
  field(d.TornadoSetting1);
  field(d.TornadoSetting2);
  field(d.reserved2);
  field(d.DelimiterLeftPercent);
  field(d.DelimiterRightPercent);
}

// Separate from VisitFields because the two recoded flags lie between them; both directions must
// keep that sequence.
template <typename Visitor>
void VisitFieldsAfterCodedFlags(DisplayDefaults& d, Visitor&& field) {
  field(d.DelimiterValueStep);
  field(d.DelimiterPercentStep);
  field(d.DelimiterStepMode);
  field(d.DelimiterValueStep2);
  // Thirteen two-byte flags in file order; the pointer type rejects a field of another width at
  // compile time.
  for (int16_t* flag : {&d.AutoBins, &d.AutoScaleX, &d.AutoScaleY, &d.AutoMinimum, &d.AutoMaximum,
                        &d.MainTitleFontStyle, &d.AxisTitleFontStyle, &d.AutoMainTitle, &d.ShowYScaleLabel,
                        &d.ShowXScaleLabel, &d.GridLinesY, &d.GridLinesX, &d.reserved3})
    field(*flag);
  field(d.MainTitle);
  field(d.XAxisTitle);
  field(d.YAxisTitle);
}

struct Put {
  FieldWriter& out;
  void operator()(const std::string& text) const { out.putText(text); }
  template <typename T>
  void operator()(T value) const {
    out.put(value);
  }
};

struct Get {
  FieldReader& in;
  // The result can be ignored: after a failed read the reader refuses all later ones, so the
  // remaining fields keep their values.
  void operator()(std::string& text) const { in.getText(text); }
  template <typename T>
  void operator()(T& value) const {
    in.get(value);
  }
};

// The low bound is excluded and the high one included: for 0 to 100, 0 fails and 100 passes. NaN
// fails both comparisons and so gets repaired too.
bool InRange(float value, float low, float high) { return value > low && value <= high; }

// Fields 4 to 13 and 25 to 45 as built in (the reserved field 45 as 1).
void ResetStoredGraphDefaults(DisplayDefaults& d) {
  const DisplayDefaults builtIn;
  d.ScenarioText1 = builtIn.ScenarioText1;
  d.ScenarioText2 = builtIn.ScenarioText2;
  d.ScenarioText3 = builtIn.ScenarioText3;
  d.DefaultBins = builtIn.DefaultBins;
  d.DefaultGraphType = builtIn.DefaultGraphType;
  d.DefaultHistogramStyle = builtIn.DefaultHistogramStyle;
  d.reserved1 = builtIn.reserved1;
  d.DefaultCumulativeStyle = builtIn.DefaultCumulativeStyle;
  d.GraphColour = builtIn.GraphColour;
  d.DelimiterLeftPercent = builtIn.DelimiterLeftPercent;
  d.DelimiterRightPercent = builtIn.DelimiterRightPercent;
  d.ShowMeans = builtIn.ShowMeans;
  d.DelimiterDisplay = builtIn.DelimiterDisplay;
  d.DelimiterValueStep = builtIn.DelimiterValueStep;
  d.DelimiterPercentStep = builtIn.DelimiterPercentStep;
  d.DelimiterStepMode = builtIn.DelimiterStepMode;
  d.DelimiterValueStep2 = builtIn.DelimiterValueStep2;
  d.AutoBins = d.AutoScaleX = d.AutoScaleY = d.AutoMinimum = d.AutoMaximum = -1;
  d.MainTitleFontStyle = d.AxisTitleFontStyle = 0;
  d.AutoMainTitle = d.ShowYScaleLabel = d.ShowXScaleLabel = -1;
  d.GridLinesY = d.GridLinesX = 0;
  d.reserved3 = 1;
  // Not among the stored fields, so only this reset touches it here.
  d.GraphColour6 = builtIn.GraphColour6;
}

}  // namespace

std::string EncodeDisplayDefaults(const DisplayDefaults& defaults) {
  // The visitors take a mutable reference because the reader shares them, hence the copy.
  DisplayDefaults d = defaults;
  FieldWriter out;
  out.putText(d.ScenarioText1);
  VisitFields(d, Put{out});
  out.put<int16_t>(d.ShowMeans != 0 ? kStoredOn : kStoredOff);
  out.put<int16_t>(d.DelimiterDisplay != 0 ? kStoredOn : kStoredOff);
  VisitFieldsAfterCodedFlags(d, Put{out});
  return out.bytes();
}

void DecodeDisplayDefaults(std::string_view bytes, DisplayDefaults& d) {
  FieldReader in(bytes);
  in.getText(d.ScenarioText1);
  // A file of a single NUL yields an empty text and leads to the reset below. A file of no bytes
  // fails the read instead, so the caller's text stays and decides.
  if (!d.ScenarioText1.empty()) {
    VisitFields(d, Get{in});
    int16_t showMeans = 0;
    int16_t delimiterDisplay = 0;
    // Any code but 2 counts as on, even 0. On is -1 here but 1 for the next flag; a flag cut off
    // by the file's end is left alone.
    if (in.get(showMeans)) d.ShowMeans = showMeans == kStoredOff ? 0 : -1;
    if (in.get(delimiterDisplay)) d.DelimiterDisplay = delimiterDisplay == kStoredOff ? 0 : 1;
    VisitFieldsAfterCodedFlags(d, Get{in});
    // A first colour above 15 discards the whole set, not just that entry.
    if (d.GraphColour[0] > 15) d.GraphColour = DisplayDefaults().GraphColour;
    if (!InRange(d.DelimiterLeftPercent, 0, 100)) d.DelimiterLeftPercent = 5;
    if (!InRange(d.DelimiterRightPercent, 0, 100)) d.DelimiterRightPercent = 95;
    if (!InRange(d.DelimiterValueStep, 0, 1000)) d.DelimiterValueStep = 10;
    if (!InRange(d.DelimiterPercentStep, 0, 100)) d.DelimiterPercentStep = 1;
    if (d.DelimiterStepMode < 1 || d.DelimiterStepMode > 2) d.DelimiterStepMode = 1;
    if (!InRange(d.DelimiterValueStep2, 0, 1000)) d.DelimiterValueStep2 = 10;
  }
  if (d.ScenarioText1.empty()) ResetStoredGraphDefaults(d);
  // Not stored in the file, so it is set on each decode, whichever branch ran.
  d.SensitivityGraphType = 3;
}

void LoadDisplayDefaults(const std::filesystem::path& file, DisplayDefaults& defaults) {
  // Opening for reading and writing creates an empty file when there is none.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  std::ifstream in(file, std::ios::binary);
  // If the file cannot be opened, this is empty and decoding goes on from the caller's values.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DecodeDisplayDefaults(bytes, defaults);
}

bool WriteDisplayDefaults(const std::filesystem::path& file, const DisplayDefaults& defaults) {
  // Encoded in full before the file is touched.
  const std::string bytes = EncodeDisplayDefaults(defaults);
  return vexa::win::replaceFileContent(file, bytes);
}

}  // namespace vxkrslts
