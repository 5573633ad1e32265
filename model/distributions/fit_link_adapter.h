// The spreadsheet side of fit links over the host's automation object: its open workbooks, the hidden links
// sheet made, read, written and removed, and ranges resolved on a sheet with their external addresses and
// cell values.
#pragma once

#include <memory>

#include <vexa/automation/dispatch.h>

#include "fit_links.h"

namespace vxkmodel {

class ExcelLinkWorkbook : public LinkWorkbook {
 public:
  explicit ExcelLinkWorkbook(std::shared_ptr<vexa::automation::Dispatch> application)
      : application_(std::move(application)) {}
  const std::shared_ptr<vexa::automation::Dispatch>& Application() const { return application_; }

  std::vector<std::string> Workbooks() override;
  bool HasSheet(const std::string& book, const std::string& sheet) override;
  bool AddHiddenSheet(const std::string& book, const std::string& sheet) override;
  bool DeleteSheet(const std::string& book, const std::string& sheet) override;
  std::string Formula(const std::string& book, const std::string& sheet, int32_t row, int32_t column) override;
  void SetFormula(const std::string& book, const std::string& sheet, int32_t row, int32_t column,
                  const std::string& formula) override;
  // The rows below move up one; the host's ranges have no row deletion, so the used cells of the first two
  // columns are moved (the links sheet uses no others).
  void DeleteRow(const std::string& book, const std::string& sheet, int32_t row) override;
  // A reference on the sheet (the workbook's first sheet when none is named); at most 100,000 cells are read.
  std::optional<Range> Resolve(const std::string& book, const std::string& sheet, const std::string& reference) override;

 private:
  std::shared_ptr<vexa::automation::Dispatch> Sheet(const std::string& book, const std::string& sheet);
  std::shared_ptr<vexa::automation::Dispatch> Cell(const std::string& book, const std::string& sheet, int32_t row,
                                                   int32_t column);

  std::shared_ptr<vexa::automation::Dispatch> application_;
};

}  // namespace vxkmodel
