/*
 * Saves and loads window positions and curve definitions as plain sequences of fields without
 * tags. Each reader must therefore take the fields in exactly the order in which its writer puts
 * them, and a field added to one side needs its twin on the other. Single-precision values travel
 * as the bits of a 32-bit integer.
 */
#include "window_file.h"

#include <QWidget>

#include <bit>
#include <cstdint>

#include "binary_record.h"
#include "curve_definition.h"
#include "internationalization.h"
#include "project.h"

namespace vxkmodel {

void WriteSingle(RecordWriter& file, float value) { file.I32(std::bit_cast<int32_t>(value)); }

float ReadSingle(RecordReader& file) { return std::bit_cast<float>(file.I32()); }

void WriteWindowPosition(RecordWriter& file, const QWidget& form) {
  const QRect place = form.geometry();
  // Pixels are stored times 15, so a left edge at 100 is written as 1500.
  for (int value : {place.x(), place.y(), place.width(), place.height()}) WriteSingle(file, static_cast<float>(value * 15));
}

void ReadWindowPosition(RecordReader& file, QWidget& form) {
  float values[4];
  for (float& value : values) value = ReadSingle(file);
  // A width or height below 15 would be less than one pixel; the form then keeps its present
  // place.
  if (file.failed() || values[2] < 15 || values[3] < 15) return;
  form.setGeometry(static_cast<int>(values[0] / 15), static_cast<int>(values[1] / 15), static_cast<int>(values[2] / 15),
                   static_cast<int>(values[3] / 15));
}

ErrorCode WriteCurveDefinition(RecordWriter& file, const CurveDefinition& curve) {
  file.I32(curve.SourceType);
  // The decimal separator in force goes ahead of the distribution because ReadFromFile needs it on
  // loading.
  file.String(Separators().DecimalSeparator);
  if (const ErrorCode code = curve.dist->WriteToFile(file); code != 0) return code;
  file.I32(curve.ReferencedTab ? curve.ReferencedTab->UniqueID() : 0);
  file.I32(curve.PreferredFitStat);
  file.String(curve.FitResultName);
  file.Bool(curve.UseCurrentData);
  return 0;
}

ErrorCode ReadCurveDefinition(RecordReader& file, CurveDefinition& curve, Project& project) {
  curve.SourceType = file.I32();
  const std::string separator = file.String();
  if (const ErrorCode code = curve.dist->ReadFromFile(file, separator); code != 0) return code;
  const int32_t tabId = file.I32();
  curve.ReferencedTab = nullptr;
  // The tab is found by its ID, so the project's tabs must exist before this runs; 0 or an unknown
  // ID leaves no tab.
  for (int i = 1; i <= project.Tabs().Count(); ++i)
    if (PTab* tab = project.Tabs().Item(i); tab && tabId != 0 && tab->UniqueID() == tabId) curve.ReferencedTab = tab;
  curve.PreferredFitStat = file.I32();
  curve.FitResultName = file.String();
  curve.UseCurrentData = file.Bool();
  if (file.failed()) return errors::ReadError;
  if (curve.SourceType != kSourceFunction && curve.SourceType != kSourceInputData && curve.SourceType != kSourceFitResults &&
      curve.SourceType != kSourceNone)
    return errors::ReadError;
  // An unknown statistic falls back to kChiSq, while an unknown source type rejects the record.
  if (curve.PreferredFitStat < kChiSq || curve.PreferredFitStat > kByName) curve.PreferredFitStat = kChiSq;
  return 0;
}

}  // namespace vxkmodel
