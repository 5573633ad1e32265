// A fit tab's data set: the text of its data grid (samples, or the points of a density or cumulative curve,
// in rows 1 to 100,000), how the grid is read (kind, discrete domain, counted pairs, normalisation,
// filtering), the settings of the data generator, the link of the data to a worksheet range, and the
// fitting library's input set built from the grid. Edits are noticed by the frame's one-second poll, which
// acts one quiet tick after the last edit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QPointer>
#include <vexa/ui/grid.h>

#include "error_codes.h"
#include "fit_links.h"

namespace vxkmodel {

class Distribution;
class FitTab;
class RecordReader;
class RecordWriter;

inline constexpr int32_t kMaxDataRows = 100000;

enum DataType : int32_t { kSamples = 0, kDensityCurve = 1, kCumulativeCurve = 2 };
enum FilterMode : int32_t { kNoFilter = 0, kFilterRange = 1, kFilterStdDevs = 2 };

// The settings of a data set that the options dialog edits and the defaults file keeps.
struct InputDataSettings {
  int32_t dataType = kSamples;
  bool discrete = false;
  bool normalizeDensityCurve = true;
  bool discreteDataInCountedFormat = false;
  int32_t filterMode = kNoFilter;
  double filterMin = 1.01e300, filterMax = 1.01e300;
  double filterStdDevs = 1.0;
  bool AutoRefit = false;
};

class InputData {
 public:
  explicit InputData(FitTab& parent);
  ~InputData();
  InputData(const InputData&) = delete;
  InputData& operator=(const InputData&) = delete;

  InputDataSettings settings;
  int32_t GenerateNumPoints = 100;
  bool GenerateUseFixedSeed = true;
  int32_t GenerateFixedSeed = 1;
  std::unique_ptr<Distribution> GenerateDistribution;
  ExcelLink Link;

  int32_t dataType() const { return settings.dataType; }
  void setDataType(int32_t type);
  bool IsDiscrete() const { return settings.discrete && settings.dataType == kSamples; }
  bool IsBlank() const { return DataRowCount() == 0; }
  // Continuous samples whose every value is a whole number (data that may well be meant as discrete).
  bool SamplesAreWholeNumbers() const;
  int NumDataColumns() const;
  // The last row holding data (0 when none).
  int32_t DataRowCount() const;
  vexa::ui::Grid* Spread() const { return grid_.data(); }
  bool spreadShown() const { return spreadShown_; }

  // With `updateIfNecessary` and a changed grid, the input set is built again first.
  int32_t fitInputPtr(bool updateIfNecessary = false);
  ErrorCode BuildStatus() const { return buildStatus_; }

  void Clear();
  // Program data into the grid: samples one value a row, curves (x, y) pairs.
  ErrorCode SetData(int32_t typeOfData, const std::vector<double>& values, bool showWarning, bool showFullPrecision);
  ErrorCode GenerateData(Distribution* dist, int32_t numPoints, int32_t seed);
  ErrorCode Sort();
  // 0 cut, 1 copy, 2 paste, 3 clear.
  ErrorCode DoEditOperation(int operation);
  void TimerEvent();
  // A cell of the grid being edited keeps what was typed and leaves edit mode; the grid's events run.
  void EndCellEdit();
  void ResizeControls(bool resizeSpreadsheetColumns);
  // Reads a text file into the grid (first field, and the second for two columns).
  ErrorCode ImportDataFromTextFile(const std::filesystem::path& path);
  // Links the data to a worksheet range (empty: removes the link) and lays the grid out for it.
  ErrorCode SetLink(const std::string& range);
  // The spreadsheet's word that the linked range was calculated: with the link's counter and another
  // checksum the data are marked changed.
  void RecalcEvent(int32_t counter, double checksum);
  // Copies the linked range into the grid; `changed` tells whether the grid's text changed.
  ErrorCode RefreshLinkedData(bool* changed = nullptr);

  // The grid's text of rows 1..rows and columns 1..columns: TAB between cells, CR-LF after each row.
  std::string BlockText(int32_t rows, int32_t columns) const;
  void SetBlockText(const std::string& text, int32_t firstRow, int32_t column);

  // A loaded tab's folder; `saved` are the separators its project was saved with (the current ones when
  // the project did not record them): the data cells are written again in the user's separators.
  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode InitFromDisk(const std::filesystem::path& folder, const std::string& savedDecimal,
                         const std::string& savedThousands);
  // Exchanges the separators of the data cells: the saved thousands separator through a placeholder, so
  // that swapped separators do not collide.
  void RepairLocale(const std::string& savedDecimal, const std::string& savedThousands);
  ErrorCode SaveToDisk(const std::filesystem::path& folder);
  void MarkDataChanged();
  void ClearDataChanged();
  ErrorCode BuildFitInput();
  void ReleaseFitInput(bool final);
  void ConfigureSpread();
  void ShowSpread();
  void HideSpread();
  ErrorCode LoadDefaults();
  ErrorCode SaveDefaults() const;
  void Terminate();
  bool gridChanged() const { return gridChanged_; }
  bool dataChangePending() const { return dataChangePending_; }
  FitTab& Parent() { return parent_; }

  // Fields 1 to 9 of the data file, and for the tab's own file also the generator's.
  void WriteSettings(RecordWriter& file, bool defaultsOnly) const;
  ErrorCode ReadSettings(RecordReader& file, bool defaultsOnly);

 private:
  FitTab& parent_;
  QPointer<vexa::ui::Grid> grid_;  // the frame's, which may go first when the program ends
  QMetaObject::Connection edits_;
  int32_t fitInputPtr_ = 0;
  ErrorCode buildStatus_ = 0;
  bool gridChanged_ = false;
  bool dataChangePending_ = false;
  bool spreadShown_ = false;
};

}  // namespace vxkmodel
